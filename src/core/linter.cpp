// SPDX-License-Identifier: MIT
#include "core/linter.h"

#include <map>
#include <optional>

#include "core/diagram_geometry.h"
#include "core/error.h"
#include "core/segment_shapes.h"
#include "core/signal_state.h"
#include "core/table_layout.h"
#include "core/text.h"
#include "core/time_axis.h"

namespace pulsedex {
namespace {

// Names differing only in case or blanks are the usual typing slips behind a missing signal.
std::string LooseKey(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == ' ') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

class Linter {
 public:
  Linter(const Parameters& p, const DiagramTables& t, std::string_view separator, Canvas* measure)
      : p_(p), t_(t), separator_(separator), measure_(measure) {}

  std::vector<Finding> Run() {
    CheckParameters();
    IndexNames();
    CheckTimes();
    CheckSignals();
    CheckTimings();
    CheckComments();
    return std::move(findings_);
  }

 private:
  void Add(const char* table, int32_t row, int32_t column, const char* code, std::string message) {
    findings_.push_back({table, row, column, code, std::move(message)});
  }

  void CheckParameters() {
    if (!TryStrToFloat(p_.Scale, separator_)) {
      Add("Parameters", -1, 0, "scale-not-number",
          "Scale " + Quote(p_.Scale) + " is not a decimal number");
    }
    end_time_ = TryStrToInt(p_.DrawEndTime);
    if (!end_time_) {
      Add("Parameters", -1, 1, "end-time-not-integer",
          "DrawEndTime " + Quote(p_.DrawEndTime) + " is not an integer");
    }
    const auto step = TryStrToInt(p_.DrawStep);
    if (!step) {
      Add("Parameters", -1, 2, "step-not-integer",
          "DrawStep " + Quote(p_.DrawStep) + " is not an integer");
    } else if (*step <= 0) {
      Add("Parameters", -1, 2, "step-not-positive",
          "DrawStep " + p_.DrawStep + " is not positive: no ticks are drawn");
    }
  }

  void IndexNames() {
    const CellTable& s = t_.Signals;
    for (int32_t r = SignalsRow::kFirstSignal; r < s.RowCount(); ++r) {
      const std::string& name = s.Cell(SignalsCol::kName, r);
      if (name.empty()) continue;
      const auto [it, inserted] = first_row_.try_emplace(name, r);
      if (!inserted) {
        Add("Signals", r, SignalsCol::kName, "duplicate-name",
            "duplicate name " + Quote(name) + " (first in row " + IntToStr(it->second) +
                "): annotations and comments are placed at the first");
      }
      loose_.try_emplace(LooseKey(name), name);
      CheckNameFits(r, name);
    }
  }

  // A name is drawn ending just left of the time axis, so a wide one runs off the picture.
  void CheckNameFits(int32_t r, const std::string& name) {
    if (!measure_) return;
    measure_->SetFontName(kDiagramFontName);
    measure_->SetFontSize(kNameFontSize);
    const int32_t width = measure_->TextWidth(name);
    if (width <= kNameRight) return;
    Add("Signals", r, SignalsCol::kName, "name-cut",
        "name " + Quote(name) + " is " + IntToStr(width) + " pixels wide, the room left of the " +
            "time axis " + IntToStr(kNameRight) + ": the picture cuts it at its left edge");
  }

  void CheckTimes() {
    const CellTable& s = t_.Signals;
    std::optional<int32_t> previous;
    int32_t previous_col = 0;
    for (int32_t c = SignalsCol::kFirstState; c < s.ColCount(); ++c) {
      const std::string& text = s.Cell(c, SignalsRow::kTime);
      if (text.empty()) continue;
      const auto time = TryStrToInt(text);
      if (!time) {
        Add("Signals", SignalsRow::kTime, c, "time-not-integer",
            "time " + Quote(text) + " is not an integer");
        continue;
      }
      if (previous && *time <= *previous) {
        Add("Signals", SignalsRow::kTime, c, "time-not-increasing",
            "time " + text + " does not increase (column " + IntToStr(previous_col) + " has " +
                IntToStr(*previous) + ")");
      }
      previous = time;
      previous_col = c;
    }
  }

  void CheckSignals() {
    const CellTable& s = t_.Signals;
    std::vector<bool> column_reported(static_cast<size_t>(std::max(s.ColCount(), 0)), false);
    for (int32_t r = SignalsRow::kFirstSignal; r < s.RowCount(); ++r) {
      const std::string& name = s.Cell(SignalsCol::kName, r);
      const std::string& type = s.Cell(SignalsCol::kType, r);
      const bool bus = SignalTypeOf(type) == SignalType::kBus;
      bool has_states = false;
      const std::string* previous = nullptr;
      for (int32_t c = SignalsCol::kFirstState; c < s.ColCount(); ++c) {
        const std::string& state = s.Cell(c, r);
        if (IsBlankCell(state)) continue;
        has_states = true;
        // Where a stretch starts, as the drawing finds them.
        const bool starts = previous == nullptr || *previous != state;
        previous = &state;
        if (name.empty()) continue;
        if (bus && BusValueOfCell(state)) {
          if (starts) CheckValueFits(r, c, *BusValueOfCell(state));
        } else {
          CheckState(r, c, state);
        }
        if (s.Cell(c, SignalsRow::kTime).empty() && !column_reported[static_cast<size_t>(c)]) {
          column_reported[static_cast<size_t>(c)] = true;
          Add("Signals", r, c, "state-without-time", "a state stands in a column without a time");
        }
      }
      if (!has_states) continue;
      if (name.empty()) {
        Add("Signals", r, SignalsCol::kName, "row-without-name",
            "the row has states but no name: it is not drawn");
      } else if (!SignalTypeOf(type)) {
        Add("Signals", r, SignalsCol::kType, "type-empty",
            "signal " + Quote(name) + " has states but an empty type");
      } else if (FirstChar(type) == "М" || FirstChar(type) == "м") {
        Add("Signals", r, SignalsCol::kType, "type-cyrillic",
            "type " + Quote(type) + " begins with a Cyrillic letter: a bus needs the Latin M");
      }
    }
  }

  void CheckState(int32_t r, int32_t c, const std::string& state) {
    const std::string first = FirstChar(state);
    if (first.size() != state.size()) {
      Add("Signals", r, c, "value-in-single-signal",
          "value " + Quote(state) + " in a single signal: only " + Quote(first) +
              " is drawn (a value needs a bus, type M)");
    }
    if (StateOfLetter(first) != SignalState::kOther) return;
    std::string message = "state " + Quote(first) + " draws nothing";
    if (first.size() == 1 && first[0] >= 'a' && first[0] <= 'z') {
      const std::string upper(1, static_cast<char>(first[0] - 'a' + 'A'));
      if (StateOfLetter(upper) != SignalState::kOther) {
        message += " (states are upper case: " + Quote(upper) + ")";
      }
    }
    Add("Signals", r, c, "state-draws-nothing", message);
  }

  // A value's box runs from its column's time to the next different state's, or to
  // DrawEndTime. Times and a Scale that do not convert are reported elsewhere.
  void CheckValueFits(int32_t r, int32_t c, std::string_view value) {
    if (!measure_) return;
    const CellTable& s = t_.Signals;
    const std::string& state = s.Cell(c, r);
    int32_t end = c + 1;
    while (end < s.ColCount() && (IsBlankCell(s.Cell(end, r)) || s.Cell(end, r) == state)) ++end;
    const auto start_time = TryStrToInt(s.Cell(c, SignalsRow::kTime));
    const auto end_time =
        TryStrToInt(end < s.ColCount() ? s.Cell(end, SignalsRow::kTime) : p_.DrawEndTime);
    const auto scale = TryStrToFloat(p_.Scale, separator_);
    if (!start_time || !end_time || !scale) return;
    std::optional<SegmentGeometry> box;
    try {
      box.emplace(XOfProduct(TruncatedProduct(*scale, *start_time)),
                  XOfProduct(TruncatedProduct(*scale, *end_time)), SlopeHalfWidth(*scale), 0);
    } catch (const MathError&) {
      return;
    }
    measure_->SetFontName(kDiagramFontName);
    measure_->SetFontSize(kValueFontSize);
    const auto label = FitValueLabel(*measure_, *box, value);
    if (label && label->text == value) return;
    const int64_t room = std::max<int64_t>(int64_t{box->xe} - box->xs - 2 * int64_t{box->h}, 0);
    Add("Signals", r, c, "value-does-not-fit",
        "value " + Quote(value) + " is " + IntToStr(measure_->TextWidth(std::string(value))) +
            " pixels wide, its box has room for " + IntToStr(room) + " at Scale " + p_.Scale +
            ": " + (label ? "drawn as " + Quote(label->text) : std::string("not drawn")));
  }

  void CheckName(const char* table, int32_t row, int32_t column, const std::string& name,
                 const char* role) {
    if (first_row_.count(name) != 0) return;
    std::string message = role + std::string(" ") + Quote(name) + " names no signal";
    const auto it = loose_.find(LooseKey(name));
    if (it != loose_.end()) message += " (did you mean " + Quote(it->second) + "?)";
    Add(table, row, column, "name-unknown", message);
  }

  void CheckTime(const char* table, int32_t row, int32_t column, const std::string& text) {
    const auto time = TryStrToInt(text);
    if (!time) {
      Add(table, row, column, "time-not-integer",
          "time " + Quote(text) + " is not an integer: the build stops here");
    } else if (end_time_ && (*time < 0 || *time > *end_time_)) {
      Add(table, row, column, "time-outside-drawing",
          "time " + text + " lies outside 0 .. " + IntToStr(*end_time_) + " (DrawEndTime)");
    }
  }

  void CheckTimings() {
    const CellTable& t = t_.Timings;
    for (int32_t i = TimingsRow::kFirst; i < t.RowCount(); ++i) {
      const std::string& start = t.Cell(TimingsCol::kStartSignal, i);
      if (start.empty()) {
        for (int32_t c = TimingsCol::kStartSignal + 1; c < TimingsCol::kCount; ++c) {
          if (!t.Cell(c, i).empty()) {
            Add("Timings", i, TimingsCol::kStartSignal, "start-signal-empty",
                "the start signal is empty: the row is not drawn");
            break;
          }
        }
        continue;
      }
      const auto check_time = [&](int32_t col) { CheckTime("Timings", i, col, t.Cell(col, i)); };
      CheckName("Timings", i, TimingsCol::kStartSignal, start, "start signal");
      CheckName("Timings", i, TimingsCol::kEndSignal, t.Cell(TimingsCol::kEndSignal, i),
                "end signal");
      check_time(TimingsCol::kStartTime);
      check_time(TimingsCol::kEndTime);
    }
  }

  void CheckComments() {
    const CellTable& t = t_.Comments;
    for (int32_t i = CommentsRow::kFirst; i < t.RowCount(); ++i) {
      const std::string& time = t.Cell(CommentsCol::kTime, i);
      const std::string& signal = t.Cell(CommentsCol::kSignal, i);
      if (IsBlankCell(time)) {
        if (!signal.empty() || !t.Cell(CommentsCol::kText, i).empty()) {
          Add("Comments", i, CommentsCol::kTime, "time-empty",
              "the time is empty: the comment is not drawn");
        }
        continue;
      }
      CheckName("Comments", i, CommentsCol::kSignal, signal, "signal");
      CheckTime("Comments", i, CommentsCol::kTime, time);
    }
  }

  const Parameters& p_;
  const DiagramTables& t_;
  std::string_view separator_;
  Canvas* measure_;
  std::optional<int32_t> end_time_;
  std::map<std::string, int32_t> first_row_;
  std::map<std::string, std::string> loose_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> CheckDiagram(const Parameters& parameters, const DiagramTables& tables,
                                  std::string_view decimal_separator, Canvas* measure) {
  return Linter(parameters, tables, decimal_separator, measure).Run();
}

std::string FormatFinding(const Finding& f) {
  if (f.row < 0) return f.table + ": " + f.message;
  return f.table + " row " + IntToStr(f.row) + ", column " + IntToStr(f.column) + ": " + f.message;
}

}  // namespace pulsedex
