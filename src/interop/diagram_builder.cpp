// SPDX-License-Identifier: MIT
#include "interop/diagram_builder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/diagram_geometry.h"
#include "core/encoding.h"
#include "core/segment_shapes.h"
#include "core/signal_state.h"
#include "core/table_layout.h"
#include "core/text.h"
#include "core/time_axis.h"

namespace pulsedex::interop {
namespace {

// Typing can only make valid UTF-8, and the data file keeps only that: a byte of the source file
// that starts no valid sequence is taken as Windows-1251, as the data file reader takes it, so
// what the import shows is what a save and a load give back.
std::string Typed(const std::string& text) { return DecodeUtf8Lenient(text); }

constexpr std::string_view kEllipsis = "\u2026";

// Text widths as the pictures measure them, or estimated where no canvas measures.
class TextMeasure {
 public:
  explicit TextMeasure(Canvas* canvas) : canvas_(canvas) {
    if (canvas_ != nullptr) canvas_->SetFontName(kDiagramFontName);
  }
  int32_t Width(int32_t points, const std::string& text) {
    if (canvas_ != nullptr) {
      canvas_->SetFontSize(points);
      return canvas_->TextWidth(text);
    }
    int64_t count = 0;
    for (size_t i = 0; i < text.size(); i += CodePointLength(text, i)) ++count;
    const int64_t pixel_height = (points * 96 + 36) / 72;
    return static_cast<int32_t>(
        std::min<int64_t>(count * (pixel_height / 2), std::numeric_limits<int32_t>::max()));
  }

 private:
  Canvas* canvas_;
};

// A name as a note quotes it: its last 40 characters at most, where its own part stands.
std::string Excerpt(const std::string& name) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < name.size(); i += CodePointLength(name, i)) starts.push_back(i);
  if (starts.size() <= 40) return Quoted(name);
  return Quoted(std::string(kEllipsis) + name.substr(starts[starts.size() - 39]));
}

std::vector<std::string> Components(const std::string& name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dot; (dot = name.find('.', start)) != std::string::npos; start = dot + 1) {
    parts.push_back(name.substr(start, dot - start));
  }
  parts.push_back(name.substr(start));
  return parts;
}

std::string Joined(const std::vector<std::string>& parts, size_t first) {
  std::string name;
  for (size_t i = first; i < parts.size(); ++i) name += (i > first ? "." : "") + parts[i];
  return name;
}

// Shortens names that run off the picture's left edge, keeping every name distinct.
class NameFitter {
 public:
  NameFitter(Canvas* canvas, const std::vector<std::string>& names)
      : measure_(canvas), taken_(names.begin(), names.end()) {
    // The scope components that every name with a scope starts with ("top." in a dump).
    std::optional<std::vector<std::string>> common;
    for (const std::string& name : names) {
      std::vector<std::string> parts = Components(name);
      if (parts.size() < 2) continue;
      parts.pop_back();
      if (!common) {
        common = std::move(parts);
        continue;
      }
      size_t same = 0;
      while (same < common->size() && same < parts.size() && (*common)[same] == parts[same]) {
        ++same;
      }
      common->resize(same);
    }
    if (common) common_scope_ = common->size();
  }

  bool Fits(const std::string& name) { return measure_.Width(kNameFontSize, name) <= kNameRight; }

  // A shorter name that fits and no other row has, or none.
  std::optional<std::string> Shorten(const std::string& name) {
    const std::vector<std::string> parts = Components(name);
    // Without the scope that all names share, when that still tells the row apart.
    std::string base = name;
    if (common_scope_ > 0 && parts.size() > common_scope_) {
      std::string tail = Joined(parts, common_scope_);
      if (!tail.empty() && taken_.count(tail) == 0) {
        base = std::move(tail);
        if (Fits(base)) return Take(name, base);
      }
    }
    // The scope components left before the variable's own part, cut to their first character.
    const std::vector<std::string> rest = Components(base);
    if (rest.size() > 1) {
      std::string initials;
      for (size_t i = 0; i + 1 < rest.size(); ++i) {
        initials += rest[i].substr(0, rest[i].empty() ? 0 : CodePointLength(rest[i], 0)) + ".";
      }
      initials += rest.back();
      if (taken_.count(initials) == 0) {
        if (Fits(initials)) return Take(name, initials);
        base = initials;
      }
    }
    return CutMiddle(name, base);
  }

 private:
  std::string Take(const std::string& old_name, std::string fitted) {
    taken_.erase(old_name);
    taken_.insert(fitted);
    return fitted;
  }

  // As many characters of the start and the end as fit around "…"; the end gets the larger half,
  // as the parts that tell rows apart (indices, suffixes) usually stand there.
  std::optional<std::string> CutMiddle(const std::string& name, const std::string& base) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < base.size(); i += CodePointLength(base, i)) starts.push_back(i);
    const size_t n = starts.size();
    const auto cut = [&](size_t head, size_t tail) {
      return base.substr(0, head < n ? starts[head] : base.size()) + std::string(kEllipsis) +
             base.substr(tail == 0 ? base.size() : starts[n - tail]);
    };
    const auto balanced = [&](size_t keep) { return cut(keep / 2, keep - keep / 2); };
    if (n < 2 || !Fits(balanced(1))) return std::nullopt;
    size_t lo = 1;  // fits
    size_t hi = n;  // the whole name, which does not
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      (Fits(balanced(mid)) ? lo : hi) = mid;
    }
    // Other splits of as many characters, then of fewer, for a name no other row has.
    for (size_t keep = lo; keep >= 1 && keep + 4 > lo; --keep) {
      for (size_t tail = keep - keep / 2, tries = 0; tries <= keep; ++tries) {
        const size_t t = (tail + tries) % (keep + 1);
        std::string candidate = cut(keep - t, t);
        if (taken_.count(candidate) == 0 && Fits(candidate)) return Take(name, candidate);
      }
    }
    return std::nullopt;
  }

  TextMeasure measure_;
  std::set<std::string> taken_;
  size_t common_scope_ = 0;
};

// Where a value's box lies in time, and how wide its text is.
struct ValueBox {
  int32_t start;
  int32_t end;
  int32_t width;
};

// As the drawing fits a value: between the box's slanted ends (see FitValueLabel).
bool BoxFits(const ValueBox& box, long double scale) {
  try {
    const int32_t xs = XOfProduct(TruncatedProduct(scale, box.start));
    const int32_t xe = XOfProduct(TruncatedProduct(scale, box.end));
    return int64_t{xe} - xs - 2 * int64_t{SlopeHalfWidth(scale)} >= box.width;
  } catch (const std::exception&) {
    return false;
  }
}

// The least scale at which the box might fit, from the edges' half-width: 3 pixels up to a scale
// of 2, about twice the scale beyond. None when no scale fits it (the edges take it all).
std::optional<double> LeastScaleFor(const ValueBox& box) {
  const double duration = static_cast<double>(box.end) - box.start;
  const double width = box.width;
  if (duration <= 4) return std::nullopt;
  const double low = (width + 7) / duration;
  if (low < 2) return low;
  return std::max(2.0, (width + 1) / (duration - 4));
}

}  // namespace

std::string BoundedName(std::string_view name, bool& cut) {
  if (name.size() <= kMaxNameBytes) return std::string(name);
  cut = true;
  size_t from = name.size() - kMaxNameBytes;
  while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
  return std::string(kEllipsis) + std::string(name.substr(from));
}

std::string BoundedValue(std::string_view value, bool& cut) {
  size_t end = 0;
  for (size_t count = 0; end < value.size() && count < kMaxValueChars; ++count) {
    end += CodePointLength(value, end);
  }
  if (end >= value.size()) return std::string(value);
  cut = true;
  return std::string(value.substr(0, end)) + std::string(kEllipsis);
}

std::vector<std::string> RowNames(const std::vector<SourceName>& source,
                                  const ImportOptions& options, Notes& notes) {
  std::vector<SourceName> typed;
  typed.reserve(source.size());
  for (const SourceName& n : source) typed.push_back({Typed(n.short_name), Typed(n.qualified)});
  std::vector<std::string> names = UniqueRowNames(typed);
  if (options.full_names) return names;
  NameFitter fitter(options.measure, names);
  std::vector<std::string> shortened;
  std::vector<std::string> still_cut;
  for (std::string& name : names) {
    if (fitter.Fits(name)) continue;
    if (auto fitted = fitter.Shorten(name)) {
      shortened.push_back(Excerpt(name) + " as " + Quoted(*fitted));
      name = std::move(*fitted);
    } else {
      still_cut.push_back(Excerpt(name));
    }
  }
  const auto listed = [](const std::vector<std::string>& items) {
    std::string list;
    for (size_t i = 0; i < items.size() && i < 3; ++i) list += (i ? ", " : "") + items[i];
    if (items.size() > 3) list += ", ...";
    return list;
  };
  const std::string room = " the " + std::to_string(kNameRight) + " pixels left of the time axis";
  if (!shortened.empty()) {
    notes.Add(std::to_string(shortened.size()) +
              (shortened.size() == 1 ? " name is" : " names are") + " shortened to fit" + room +
              ": " + listed(shortened) + " (import with full names to keep them)");
  }
  if (!still_cut.empty()) {
    notes.Add(std::to_string(still_cut.size()) +
              (still_cut.size() == 1 ? " name is" : " names are") + " wider than" + room +
              " and no shorter name tells them apart: " + listed(still_cut) +
              " (the picture cuts them at its left edge)");
  }
  return names;
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

void Notes::Add(std::string text) {
  if (seen_.insert(text).second) list_.push_back(std::move(text));
}

std::string BusValueLetters::Next() {
  last_was_zero_ = !last_was_zero_;
  return last_was_zero_ ? "0" : "1";
}

std::vector<std::string> UniqueRowNames(const std::vector<SourceName>& names) {
  std::map<std::string, int> count;
  for (const SourceName& n : names) ++count[n.short_name];
  std::set<std::string> used;
  std::vector<std::string> unique;
  unique.reserve(names.size());
  for (const SourceName& n : names) {
    const std::string& base = count[n.short_name] > 1 ? n.qualified : n.short_name;
    std::string name = base;
    for (int k = 2; used.count(name) != 0; ++k) name = base + " #" + std::to_string(k);
    used.insert(name);
    unique.push_back(std::move(name));
  }
  return unique;
}

void LayOutDiagram(DiagramTables& tables, const std::vector<int64_t>& times, size_t signal_count) {
  ResetTables(tables);
  CellTable& s = tables.Signals;
  TableWriter writer(tables);
  // One more column and row than filled: the growth column and row.
  s.SetColCount(static_cast<int32_t>(SignalsCol::kFirstState + times.size() + 1));
  s.SetRowCount(static_cast<int32_t>(SignalsRow::kFirstSignal + signal_count + 1));
  for (size_t i = 0; i < times.size(); ++i) {
    const auto col = static_cast<int32_t>(SignalsCol::kFirstState + i);
    SetSignalsText(writer, col, SignalsRow::kTime, IntToStr(times[i]));
  }
}

void SetSignal(DiagramTables& tables, size_t index, const std::string& name,
               const std::string& type) {
  const auto row = static_cast<int32_t>(SignalsRow::kFirstSignal + index);
  TableWriter writer(tables);
  SetSignalsText(writer, SignalsCol::kName, row, Typed(name));
  tables.Signals.SetCell(SignalsCol::kType, row, Typed(type));
}

void SetState(DiagramTables& tables, size_t index, size_t time_index, std::string state) {
  tables.Signals.SetCell(static_cast<int32_t>(SignalsCol::kFirstState + time_index),
                         static_cast<int32_t>(SignalsRow::kFirstSignal + index), Typed(state));
}

void AppendTiming(DiagramTables& tables, const std::string& start_signal, int64_t start_time,
                  const std::string& end_signal, int64_t end_time, const std::string& label) {
  CellTable& t = tables.Timings;
  const int32_t row = t.RowCount() - 1;  // the growth row takes the data, a new one follows
  t.SetCell(TimingsCol::kStartSignal, row, Typed(start_signal));
  t.SetCell(TimingsCol::kStartTime, row, IntToStr(start_time));
  t.SetCell(TimingsCol::kEndSignal, row, Typed(end_signal));
  t.SetCell(TimingsCol::kEndTime, row, IntToStr(end_time));
  t.SetCell(TimingsCol::kLabel, row, Typed(label));
  t.SetRowCount(row + 2);
}

void AppendComment(DiagramTables& tables, const std::string& signal, int64_t time,
                   const std::string& text) {
  CellTable& c = tables.Comments;
  const int32_t row = c.RowCount() - 1;
  c.SetCell(CommentsCol::kSignal, row, Typed(signal));
  c.SetCell(CommentsCol::kTime, row, IntToStr(time));
  c.SetCell(CommentsCol::kText, row, Typed(text));
  c.SetRowCount(row + 2);
}

double RoundNumber::Value() const { return mantissa * std::pow(10.0, exponent); }

std::string RoundNumber::Text(std::string_view decimal_separator) const {
  if (exponent >= 0) return std::to_string(mantissa) + std::string(exponent, '0');
  std::string text = "0";
  text += decimal_separator;
  text.append(static_cast<size_t>(-exponent - 1), '0');
  text += std::to_string(mantissa);
  return text;
}

namespace {
constexpr double kSlack = 1e-9;  // so that 0.2 * 100 counts as 20
}

RoundNumber RoundNumberAtLeast(double x) {
  const int e = static_cast<int>(std::floor(std::log10(x)));
  for (int m : {1, 2, 5}) {
    if (m * std::pow(10.0, e) >= x * (1 - kSlack)) return {m, e};
  }
  return {1, e + 1};
}

RoundNumber RoundNumberAtMost(double x) {
  const int e = static_cast<int>(std::floor(std::log10(x)));
  for (int m : {5, 2, 1}) {
    if (m * std::pow(10.0, e) <= x * (1 + kSlack)) return {m, e};
  }
  return {5, e - 1};
}

ReadableScale ChooseScale(int64_t end, int64_t min_gap, std::string_view decimal_separator) {
  ReadableScale result;
  if (end <= 0) {
    // A single instant: any scale draws it; keep the program's own defaults.
    result.scale = "2";
    result.step = "1";
    return result;
  }
  if (min_gap <= 0 || min_gap > end) min_gap = end;
  const auto span = static_cast<double>(end);
  RoundNumber scale = RoundNumberAtLeast(20.0 / static_cast<double>(min_gap));
  if (span * scale.Value() < 400) scale = RoundNumberAtLeast(400.0 / span);
  if (span * scale.Value() > kMaxPictureWidth) {
    scale = RoundNumberAtMost(kMaxPictureWidth / span);
    result.squeezed = true;
  }
  result.scale = scale.Text(decimal_separator);
  result.closest_px = static_cast<double>(min_gap) * scale.Value();

  result.step = TickStep(end, scale.Value());
  return result;
}

std::string TickStep(int64_t end, double scale) {
  // Tick labels are written at 7 points, about 6 pixels a digit; keep a gap between them.
  const double label_px = 6.0 * static_cast<double>(IntToStr(end).size()) + 12;
  const auto span = static_cast<double>(end);
  const RoundNumber step = RoundNumberAtLeast(std::max({span / 20, label_px / scale, 1.0}));
  return step.Text(".");  // an integer: exponent >= 0
}

bool FitScaleToValues(ImportResult& result, const ImportOptions& options, Notes& notes) {
  Parameters& p = result.parameters;
  const CellTable& s = result.tables.Signals;
  const auto scale_now = TryStrToFloat(p.Scale, options.decimal_separator);
  const auto end_time = TryStrToInt(p.DrawEndTime);
  if (!scale_now || !end_time || *end_time <= 0) return false;

  // The boxes of written-out values, found as the drawing finds its stretches.
  TextMeasure measure(options.measure);
  std::map<std::string, int32_t> widths;
  std::vector<ValueBox> boxes;
  int64_t annotations_and_rows = 0;
  for (int32_t r = SignalsRow::kFirstSignal; r < s.RowCount(); ++r) {
    if (s.Cell(SignalsCol::kName, r).empty()) continue;
    ++annotations_and_rows;
    if (SignalTypeOf(s.Cell(SignalsCol::kType, r)) != SignalType::kBus) continue;
    const std::string* previous = nullptr;
    size_t open = SIZE_MAX;  // the box still open, when any
    for (int32_t c = SignalsCol::kFirstState; c < s.ColCount(); ++c) {
      const std::string& state = s.Cell(c, r);
      if (IsBlankCell(state) || (previous != nullptr && *previous == state)) continue;
      previous = &state;
      const auto time = TryStrToInt(s.Cell(c, SignalsRow::kTime));
      if (!time) return false;
      if (open != SIZE_MAX) boxes[open].end = *time;
      open = SIZE_MAX;
      if (const auto value = BusValueOfCell(state)) {
        const std::string text(*value);
        auto [it, fresh] = widths.try_emplace(text, 0);
        if (fresh) it->second = measure.Width(kValueFontSize, text);
        open = boxes.size();
        boxes.push_back({*time, *end_time, it->second});
      }
    }
  }
  // The picture's limits: its width at the scale, and its height (bands, annotation slots, the
  // tick-label strip and the row below the last signal) times that.
  annotations_and_rows += result.tables.Timings.RowCount();
  const double height =
      kTopMargin + static_cast<double>(annotations_and_rows) * kWaveHeight + 2.0 * kWaveHeight;
  const double widest = std::min(static_cast<double>(options.max_picture_width),
                                 static_cast<double>(options.max_picture_pixels) / height);
  const double largest_scale =
      (widest - kLeftMargin - kRightMargin) / static_cast<double>(*end_time);
  // Many rows make a tall picture: a readable scale may then ask for more pixels than a
  // picture can have.
  if (static_cast<double>(*scale_now) > largest_scale && largest_scale > 0) {
    p.Scale = RoundNumberAtMost(largest_scale).Text(options.decimal_separator);
    p.DrawStep = TickStep(*end_time, RoundNumberAtMost(largest_scale).Value());
    notes.Add("the Scale is lowered to " + p.Scale + " so that the picture stays within " +
              std::to_string(static_cast<int64_t>(widest)) + " x " +
              std::to_string(static_cast<int64_t>(height)) + " pixels");
    return FitScaleToValues(result, options, notes) || true;
  }
  if (boxes.empty()) return false;

  double least = static_cast<double>(*scale_now);
  size_t too_short = 0;
  for (const ValueBox& box : boxes) {
    if (const auto scale = LeastScaleFor(box)) {
      least = std::max(least, *scale);
    } else if (!BoxFits(box, *scale_now)) {
      ++too_short;
    }
  }
  const auto fitting = [&](long double scale) {
    size_t misfits = 0;
    for (const ValueBox& box : boxes) misfits += BoxFits(box, scale) ? 0 : 1;
    return misfits;
  };
  const std::string& separator = options.decimal_separator;
  std::string chosen = p.Scale;
  size_t misfits = fitting(*scale_now);
  if (misfits > too_short && least > static_cast<double>(*scale_now)) {
    RoundNumber scale = RoundNumberAtLeast(least);
    // The estimate may fall short by the truncation of each end: try the next few round numbers.
    for (int tries = 0; tries < 4 && scale.Value() <= largest_scale; ++tries) {
      const std::string text = scale.Text(separator);
      const size_t left = fitting(*TryStrToFloat(text, separator));
      chosen = text;
      misfits = left;
      if (left <= too_short) break;
      scale = RoundNumberAtLeast(scale.Value() * 1.5);
    }
    if (scale.Value() > largest_scale && largest_scale > static_cast<double>(*scale_now)) {
      const std::string text = RoundNumberAtMost(largest_scale).Text(separator);
      const size_t left = fitting(*TryStrToFloat(text, separator));
      if (left < misfits) {
        chosen = text;
        misfits = left;
      }
    }
  }
  const bool changed = chosen != p.Scale;
  if (changed) {
    p.Scale = chosen;
    p.DrawStep = TickStep(*end_time, static_cast<double>(*TryStrToFloat(chosen, separator)));
  }
  if (misfits == 0) return changed;
  std::string why;
  if (too_short > 0) {
    why = std::to_string(too_short) + (too_short == 1 ? " lasts" : " last") +
          " 4 time units or less, which the slanted ends of a box take up at any Scale";
  }
  if (misfits > too_short) {
    why += std::string(why.empty() ? "" : "; ") + "a larger Scale would make the picture wider " +
           "than " + std::to_string(static_cast<int64_t>(widest)) + " pixels";
  }
  notes.Add(std::to_string(misfits) +
            (misfits == 1 ? " value does not fit its box" : " values do not fit their boxes") +
            " at Scale " + p.Scale + " (" + why + ")");
  return changed;
}

}  // namespace pulsedex::interop
