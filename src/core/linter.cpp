// SPDX-License-Identifier: MIT
#include "core/linter.h"

#include <algorithm>
#include <map>
#include <optional>

#include "core/diagram_geometry.h"
#include "core/diagram_model.h"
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
    // Only the blank itself is dropped and only ASCII letters are folded: "Clk 1" and "CLK1" both
    // give "clk1", while a Cyrillic letter keeps its case.
    if (c == ' ') continue;
    key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// Ticks found with more products or search steps than this take a second or more (some 15 ns
// each); fewer ticks than this never do.
constexpr int64_t kSlowTickWork = int64_t{1} << 26;
// The tick rows are judged on a picture as wide as the diagram's time axis and its right margin,
// and at least this wide: the window's surface and the tick labels reaching in beside it.
constexpr int64_t kNarrowestPicture = 1024;

std::string Quote(std::string_view text) { return "'" + std::string(text) + "'"; }

// Checks one diagram in a single pass. Each check appends to findings_ through Add and goes on, so
// one bad cell doesn't hide the next; the checks share end_time_ and loose_, which the earlier
// ones fill.
class Linter {
 public:
  Linter(const DiagramModel& model, Canvas* measure)
      : model_(model), p_(model.parameters()), t_(model.tables()), measure_(measure) {}

  // The order matters: CheckParameters sets end_time_, which CheckTime compares with, and
  // IndexNames fills loose_, which CheckName searches. The findings are moved out at the end, so
  // an instance is good for one run.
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
  // A row of -1 stands for a finding on a parameter, which has no table row; FormatFinding then
  // leaves the position out. `args` holds the changing parts of the message as separate strings.
  void Add(const char* table, int32_t row, int32_t column, const char* code, std::string message,
           std::vector<std::string> args = {}) {
    findings_.push_back({table, row, column, code, std::move(message), std::move(args)});
  }

  void CheckParameters() {
    if (!model_.Scale().ok()) {
      Add("Parameters", -1, 0, "scale-not-number",
          "Scale " + Quote(p_.Scale) + " is not a decimal number", {p_.Scale});
    }
    // Stays empty when the text is no integer; CheckTime then leaves out its range test and
    // CheckTickWork gives up.
    end_time_ = model_.DrawEndTime().value();
    if (!end_time_) {
      Add("Parameters", -1, 1, "end-time-not-integer",
          "DrawEndTime " + Quote(p_.DrawEndTime) + " is not an integer", {p_.DrawEndTime});
    }
    const auto& step = model_.DrawStep().value();
    if (!step) {
      Add("Parameters", -1, 2, "step-not-integer",
          "DrawStep " + Quote(p_.DrawStep) + " is not an integer", {p_.DrawStep});
    } else if (*step <= 0) {
      Add("Parameters", -1, 2, "step-not-positive",
          "DrawStep " + p_.DrawStep + " is not positive: no ticks are drawn", {p_.DrawStep});
    } else {
      // Only a positive step gets here, which CheckTickWork relies on, since it divides by it.
      CheckTickWork(*step);
    }
  }

  // The build finds the ticks that land on its surface without looking at the others where it
  // can; where it cannot (a vector picture millions of pixels wide, its ticks spread over
  // millions of wraps of the 32-bit x), it looks at up to every tick, 2^31 at the most.
  void CheckTickWork(int32_t step) {
    const std::optional<long double> scale = model_.Scale().value();
    if (!scale || !end_time_ || *end_time_ < 0) return;
    // The quotient bounds the ticks: an end time of 100 and a step of 20 give 5.
    const int64_t count = TicksWithX(*scale, step, *end_time_ / step);
    // A cheap way out before the search cost is worked out: this few ticks are never slow.
    if (count <= kSlowTickWork) return;
    int64_t width = kNarrowestPicture;
    try {
      // The end's x is widened to 64 bits before the margin is added, so an x close to 2^31 cannot
      // overflow the sum. A small or negative x leaves the width at 1024.
      width = std::max<int64_t>(
          width, int64_t{XOfProduct(TruncatedProduct(*scale, *end_time_))} + kRightMargin);
    } catch (const MathError&) {
      return;  // the build stops at the end's x
    }
    // The pixel range includes both ends, so a width of 1024 is searched as 0 .. 1023.
    const int64_t work = TickSearchCost(*scale, step, count, {0, width - 1});
    if (work <= kSlowTickWork) return;
    Add("Parameters", -1, 2, "slow-ticks",
        "DrawEndTime " + p_.DrawEndTime + " and DrawStep " + p_.DrawStep + " at Scale " + p_.Scale +
            " make " + IntToStr(count) + " ticks; finding those on a picture " + IntToStr(width) +
            " pixels wide takes about " + IntToStr(work) + " steps, more than " +
            IntToStr(kSlowTickWork) + ": the build may take seconds",
        {IntToStr(count), IntToStr(width), IntToStr(work), IntToStr(kSlowTickWork)});
  }

  void IndexNames() {
    for (const DiagramModel::Signal& signal : model_.Signals()) {
      if (!signal.drawn()) continue;
      // The result is used without a test, so the model must find the name of every drawn signal.
      // With one name in rows 2, 3 and 5, rows 3 and 5 are both reported against row 2.
      const int32_t first_row = model_.SignalNamed(signal.name)->row;
      if (first_row != signal.row) {
        Add("Signals", signal.row, SignalsCol::kName, "duplicate-name",
            "duplicate name " + Quote(signal.name) + " (first in row " + IntToStr(first_row) +
                "): annotations and comments are placed at the first",
            {std::string(signal.name), IntToStr(first_row)});
      }
      // The first spelling wins when several names share a key: after "CLK", a later "clk" changes
      // nothing, and "CLK" is what CheckName suggests.
      loose_.try_emplace(LooseKey(signal.name), signal.name);
      CheckNameFits(signal.row, signal.name);
    }
  }

  // A name is drawn ending just left of the time axis, so a wide one runs off the picture.
  void CheckNameFits(int32_t r, std::string_view name) {
    // Without a canvas to measure on, the width checks are left out and the others still run.
    if (!measure_) return;
    // Widths depend on the font, and CheckValueFits sets another size on the same canvas, so the
    // font is set anew before each measurement.
    measure_->SetFontName(kDiagramFontName);
    measure_->SetFontSize(kNameFontSize);
    const int32_t width = measure_->TextWidth(std::string(name));
    if (width <= kNameRight) return;
    Add("Signals", r, SignalsCol::kName, "name-cut",
        "name " + Quote(name) + " is " + IntToStr(width) + " pixels wide, the room left of the " +
            "time axis " + IntToStr(kNameRight) + ": the picture cuts it at its left edge",
        {std::string(name), IntToStr(width), IntToStr(kNameRight)});
  }

  void CheckTimes() {
    const CellTable& s = t_.Signals;
    std::optional<int32_t> previous;
    int32_t previous_col = 0;
    for (int32_t c = SignalsCol::kFirstState; c < s.ColCount(); ++c) {
      const IntReading reading = model_.ColumnTime(c);
      const std::string_view text = reading.text();
      // A column without a time is no fault here, and the next time is compared across it.
      // CheckSignals reports it if a state stands in it.
      if (text.empty()) continue;
      const auto& time = reading.value();
      if (!time) {
        Add("Signals", SignalsRow::kTime, c, "time-not-integer",
            "time " + Quote(text) + " is not an integer", {std::string(text)});
        // `previous` is kept, so the next readable time is compared with the last readable one.
        continue;
      }
      // Equal times are reported as well as falling ones.
      if (previous && *time <= *previous) {
        Add("Signals", SignalsRow::kTime, c, "time-not-increasing",
            "time " + std::string(text) + " does not increase (column " + IntToStr(previous_col) +
                " has " + IntToStr(*previous) + ")",
            {std::string(text), IntToStr(previous_col), IntToStr(*previous)});
      }
      // Moves on even after a report, so one slip isn't repeated for the rest of the row: in 0,
      // 20, 10, 15 only 10 is reported, since 15 is compared with 10.
      previous = time;
      previous_col = c;
    }
  }

  void CheckSignals() {
    const CellTable& s = t_.Signals;
    // One flag per column, so that a missing time is reported once and not again for each signal.
    // The max keeps a negative count from turning into a huge size.
    std::vector<bool> column_reported(static_cast<size_t>(std::max(s.ColCount(), 0)), false);
    for (const DiagramModel::Signal& signal : model_.Signals()) {
      const int32_t r = signal.row;
      const std::string_view name = signal.name;
      const std::string& type = s.Cell(SignalsCol::kType, r);
      bool has_states = false;
      // Walked beside the cells, so that a value is measured once, where its stretch starts.
      const auto stretches = model_.Stretches(signal);
      // For a signal that isn't drawn the walk starts at its end, so no cell counts as the start
      // of a stretch.
      auto next = signal.drawn() ? stretches.begin() : stretches.end();
      for (int32_t c = SignalsCol::kFirstState; c < s.ColCount(); ++c) {
        const std::string& state = s.Cell(c, r);
        if (IsBlankCell(state)) continue;
        has_states = true;
        // A row without a name gets a single finding after the loop instead of one for each of its
        // cells.
        if (name.empty()) continue;
        const bool starts = next != stretches.end() && next->start_column == c;
        // A bus cell that holds no bus value is judged as a state letter, just like a cell of a
        // single signal.
        if (signal.bus() && BusValueOfCell(state)) {
          if (starts) CheckValueFits(*next);
        } else {
          CheckState(r, c, state);
        }
        // Moves on only at a start column that holds a state, so the stretches must come in column
        // order and start in cells that aren't blank; otherwise the walk would stick and later
        // values go unmeasured.
        if (starts) ++next;
        if (s.Cell(c, SignalsRow::kTime).empty() && !column_reported[static_cast<size_t>(c)]) {
          column_reported[static_cast<size_t>(c)] = true;
          Add("Signals", r, c, "state-without-time", "a state stands in a column without a time");
        }
      }
      if (!has_states) continue;
      // At most one of these is reported per row, the missing name first, since nothing else about
      // the row matters until it is drawn.
      if (name.empty()) {
        Add("Signals", r, SignalsCol::kName, "row-without-name",
            "the row has states but no name: it is not drawn");
      } else if (!signal.type) {
        Add("Signals", r, SignalsCol::kType, "type-empty",
            "signal " + Quote(name) + " has states but an empty type", {std::string(name)});
      } else if (FirstChar(type) == "М" || FirstChar(type) == "м") {
        Add("Signals", r, SignalsCol::kType, "type-cyrillic",
            "type " + Quote(type) + " begins with a Cyrillic letter: a bus needs the Latin M",
            {type});
      }
    }
  }

  void CheckState(int32_t r, int32_t c, const std::string& state) {
    const std::string first = FirstChar(state);
    // Sizes are in bytes, but as `first` is the start of `state`, they differ exactly when
    // something follows the first character.
    if (first.size() != state.size()) {
      Add("Signals", r, c, "value-in-single-signal",
          "value " + Quote(state) + " in a single signal: only " + Quote(first) +
              " is drawn (a value needs a bus, type M)",
          {state, first});
    }
    if (StateOfLetter(first) != SignalState::kOther) return;
    std::string message = "state " + Quote(first) + " draws nothing";
    std::string hint;
    // Upper case is suggested only for an ASCII letter whose capital is itself a state; otherwise
    // `hint` stays empty but still takes its place in the arguments.
    if (first.size() == 1 && first[0] >= 'a' && first[0] <= 'z') {
      const std::string upper(1, static_cast<char>(first[0] - 'a' + 'A'));
      if (StateOfLetter(upper) != SignalState::kOther) {
        message += " (states are upper case: " + Quote(upper) + ")";
        hint = upper;
      }
    }
    Add("Signals", r, c, "state-draws-nothing", message, {first, hint});
  }

  // A value's box is its stretch. Times and a Scale that do not convert are reported elsewhere.
  void CheckValueFits(const DiagramModel::Stretch& stretch) {
    if (!measure_) return;
    const std::string_view value = *stretch.value;
    const std::optional<int32_t> start_time = model_.ColumnTime(stretch.start_column).value();
    const std::optional<int32_t> end_time = model_.ColumnTime(stretch.end_column).value();
    const std::optional<long double> scale = model_.Scale().value();
    if (!start_time || !end_time || !scale) return;
    // Held as an optional so that it can be built inside the try, where the products may overflow,
    // and still be used after it.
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
    // The label comes back unchanged when the value fits; a shortened text or no label at all is
    // what gets reported.
    if (label && label->text == value) return;
    // The room is the box less a slope's half-width on either side: from 40 to 100 with h = 4 it
    // is 60 - 8 = 52. It is computed in 64 bits, as the x values may lie far apart, and never
    // falls below 0.
    const int64_t room = std::max<int64_t>(int64_t{box->xe} - box->xs - 2 * int64_t{box->h}, 0);
    // A value of megabytes is measured and quoted only as far as the label could show it.
    const std::string_view part = MeasurablePart(*measure_, value, room);
    const std::string width = IntToStr(measure_->TextWidth(std::string(part)));
    const bool whole = part.size() == value.size();
    const std::string bytes = IntToStr(static_cast<int64_t>(value.size()));
    const std::string what = whole ? Quote(value) + " is " + width
                                   : Quote(std::string(part) + std::string(kEllipsis)) + " (" +
                                         bytes + " bytes) is over " + width;
    // The byte count is empty when the whole value is quoted. The last argument tells a drawn
    // label from none, which the label's text alone could not if it were empty.
    Add("Signals", stretch.row, stretch.start_column, "value-does-not-fit",
        "value " + what + " pixels wide, its box has room for " + IntToStr(room) + " at Scale " +
            p_.Scale + ": " + (label ? "drawn as " + Quote(label->text) : std::string("not drawn")),
        {std::string(part), whole ? std::string() : bytes, width, IntToStr(room), p_.Scale,
         label ? label->text : std::string(), label ? "1" : ""});
  }

  void CheckName(const char* table, int32_t row, int32_t column, std::string_view name,
                 const char* role) {
    // An empty name is reported without asking the model.
    if (!name.empty() && model_.SignalNamed(name)) return;
    std::string message = role + std::string(" ") + Quote(name) + " names no signal";
    std::string suggestion;
    // The exact name has failed by now, so a match here differs in case or blanks: "clk 1" leads
    // to a signal "CLK1".
    const auto it = loose_.find(LooseKey(name));
    if (it != loose_.end()) {
      message += " (did you mean " + Quote(it->second) + "?)";
      suggestion = it->second;
    }
    Add(table, row, column, "name-unknown", message, {std::string(name), suggestion});
  }

  void CheckTime(const char* table, int32_t row, int32_t column, const IntReading& reading) {
    const auto& time = reading.value();
    if (!time) {
      Add(table, row, column, "time-not-integer",
          "time " + Quote(reading.text()) + " is not an integer: the build stops here",
          {std::string(reading.text())});
    } else if (end_time_ && (*time < 0 || *time > *end_time_)) {
      Add(table, row, column, "time-outside-drawing",
          "time " + std::string(reading.text()) + " lies outside 0 .. " + IntToStr(*end_time_) +
              " (DrawEndTime)",
          {std::string(reading.text()), IntToStr(*end_time_)});
    }
  }

  // The drawn rows are the model's annotations; the others are checked for what was typed in vain.
  void CheckTimings() {
    const CellTable& t = t_.Timings;
    // The annotations are walked beside the rows, which needs them in ascending row order: one
    // passed over would never match again, and all rows after it would count as not drawn.
    auto next = model_.Annotations().begin();
    for (int32_t i = TimingsRow::kFirst; i < t.RowCount(); ++i) {
      if (next != model_.Annotations().end() && next->row == i) {
        const DiagramModel::Annotation& a = *next++;
        CheckName("Timings", i, TimingsCol::kStartSignal, a.start_signal, "start signal");
        CheckName("Timings", i, TimingsCol::kEndSignal, a.end_signal, "end signal");
        CheckTime("Timings", i, TimingsCol::kStartTime, a.start_time);
        CheckTime("Timings", i, TimingsCol::kEndTime, a.end_time);
        continue;
      }
      // This row is no annotation, so any text after the start signal was typed in vain. One
      // finding covers the row, and a row blank in these columns, such as the one kept at the end
      // of the table, passes silently.
      for (int32_t c = TimingsCol::kStartSignal + 1; c < TimingsCol::kCount; ++c) {
        if (!t.Cell(c, i).empty()) {
          Add("Timings", i, TimingsCol::kStartSignal, "start-signal-empty",
              "the start signal is empty: the row is not drawn");
          break;
        }
      }
    }
  }

  void CheckComments() {
    const CellTable& t = t_.Comments;
    // The same walk as in CheckTimings, with the same need for ascending rows.
    auto next = model_.Comments().begin();
    for (int32_t i = CommentsRow::kFirst; i < t.RowCount(); ++i) {
      if (next != model_.Comments().end() && next->row == i) {
        const DiagramModel::Comment& comment = *next++;
        CheckName("Comments", i, CommentsCol::kSignal, comment.signal, "signal");
        CheckTime("Comments", i, CommentsCol::kTime, comment.time);
        continue;
      }
      // A row with neither signal nor text passes silently.
      if (!t.Cell(CommentsCol::kSignal, i).empty() || !t.Cell(CommentsCol::kText, i).empty()) {
        Add("Comments", i, CommentsCol::kTime, "time-empty",
            "the time is empty: the comment is not drawn");
      }
    }
  }

  const DiagramModel& model_;
  const Parameters& p_;
  const DiagramTables& t_;
  // May be null, which turns off CheckNameFits and CheckValueFits.
  Canvas* measure_;
  std::optional<int32_t> end_time_;
  // From the LooseKey of each drawn signal's name to its first spelling in the table.
  std::map<std::string, std::string> loose_;
  std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> CheckDiagram(const DiagramModel& model, Canvas* measure) {
  return Linter(model, measure).Run();
}

std::vector<Finding> CheckDiagram(const Parameters& parameters, const DiagramTables& tables,
                                  std::string_view decimal_separator, Canvas* measure) {
  // The temporary model lives until the whole return expression is done, so the references the
  // Linter keeps into it hold while the checks run.
  return CheckDiagram(DiagramModel(tables, parameters, decimal_separator), measure);
}
std::string FormatFinding(const Finding& f) {
  // A parameter's finding shows only the table name; others read like "Signals row 3, column 2:
  // ...".
  if (f.row < 0) return f.table + ": " + f.message;
  return f.table + " row " + IntToStr(f.row) + ", column " + IntToStr(f.column) + ": " + f.message;
}

}  // namespace pulsedex
