// SPDX-License-Identifier: MIT
#include "core/diagram_drawing.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/error.h"
#include "core/text.h"

namespace pulsedex {
namespace {

// Coordinates are 32-bit and wrap like the original integer arithmetic did; these keep the
// wrap-around defined instead of overflowing.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
int32_t Add(int32_t a, int64_t b) { return Wrap(int64_t{a} + b); }
int32_t Sub(int32_t a, int64_t b) { return Wrap(int64_t{a} - b); }

// Truncation toward zero into 64 bits, as the x87 conversion does, then the low 32 bits.
int32_t TruncLow32(long double value) {
  if (std::isinf(value)) throw MathError("Floating point overflow");
  const long double truncated = std::trunc(value);
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  if (std::isnan(truncated) || truncated >= kLimit || truncated < -kLimit) {
    throw MathError("Invalid floating point operation");
  }
  return Wrap(static_cast<int64_t>(truncated));
}

struct Point {
  int32_t x;
  int32_t y;
};

// Move to the first point, then a line to each following one.
void Stroke(Canvas& canvas, std::initializer_list<Point> points) {
  auto it = points.begin();
  canvas.MoveTo(it->x, it->y);
  for (++it; it != points.end(); ++it) canvas.LineTo(it->x, it->y);
}

bool IsAnyOf(const std::string& c, std::initializer_list<const char*> options) {
  for (const char* option : options) {
    if (c == option) return true;
  }
  return false;
}

bool IsNoChange(const std::string& s) { return s.empty() || s == " "; }

}  // namespace

DiagramDrawing::DiagramDrawing(const DiagramTables& tables, const Parameters& parameters,
                               std::string decimal_separator, Canvas& canvas, MessageSink& messages)
    : tables_(tables),
      parameters_(parameters),
      decimal_separator_(std::move(decimal_separator)),
      canvas_(canvas),
      messages_(messages) {}

long double DiagramDrawing::ScaleValue() const {
  return StrToFloat(parameters_.Scale, decimal_separator_);
}

int32_t DiagramDrawing::TimeToX(int32_t t) const {
  return Add(TruncLow32(ScaleValue() * static_cast<long double>(t)), kLeftMargin);
}

int32_t DiagramDrawing::TimingCountForSignal(int32_t row) const {
  const std::string& name = tables_.Signals.Cell(1, row);
  int32_t count = 0;
  for (int32_t i = 1; i < tables_.Timings.RowCount(); ++i) {
    if (tables_.Timings.Cell(1, i) == name) ++count;
  }
  return count;
}

int32_t DiagramDrawing::TimingLevel(int32_t timing_row, const std::string& name) const {
  int32_t count = 0;
  for (int32_t i = 1; i < timing_row; ++i) {
    if (tables_.Timings.Cell(1, i) == name) ++count;
  }
  return count;
}

int32_t DiagramDrawing::SignalBaseline(const std::string& name) const {
  const CellTable& signals = tables_.Signals;
  int32_t found = -1;
  for (int32_t r = 2; r < signals.RowCount(); ++r) {
    if (signals.Cell(1, r) == name) {
      found = r;
      break;
    }
  }
  if (found < 0) return -1;
  int32_t result = kTopMargin;
  for (int32_t k = 2; k <= found; ++k) {
    result = Add(result, int64_t{16} * TimingCountForSignal(k) + 40);
  }
  if (found > 2) result = Add(result, int64_t{canvas_.TextHeight("0")} + 4);
  return result;
}

void DiagramDrawing::DrawSegment(int32_t row, int32_t start_column, int32_t end_column,
                                 int32_t baseline, const std::string& previous_state) {
  const CellTable& signals = tables_.Signals;
  std::string state = "U";
  bool is_bus = false;
  int32_t start_time = 0;
  int32_t end_time = 0;
  try {
    if (!signals.Cell(start_column, row).empty())
      state = FirstChar(signals.Cell(start_column, row));
    const std::string& type = signals.Cell(2, row);
    if (type.empty()) throw ConvertError("empty type");
    // Only the Latin letters fold, so a Cyrillic look-alike of M stays a single signal.
    const char lead = type[0];
    is_bus = lead == 'M' || lead == 'm';
    start_time = StrToInt(signals.Cell(start_column, 1));
    end_time = end_column < signals.ColCount() ? StrToInt(signals.Cell(end_column, 1))
                                               : StrToInt(parameters_.DrawEndTime);
  } catch (const Error&) {
    messages_.ShowMessage("Shit happens, Row=" + IntToStr(row) + ", StartColumn=" +
                          IntToStr(start_column) + ", EndColumn=" + IntToStr(end_column) +
                          ", State=" + state + ", StartTime=" + signals.Cell(start_column, 1) +
                          ", EndTime=" + signals.Cell(end_column, 1));
  }

  int32_t h = TruncLow32(ScaleValue() * 2.0L);
  if (h < 3) h = 3;
  const int32_t xs = TimeToX(start_time);
  const int32_t xe = TimeToX(end_time);
  const int32_t high = Sub(baseline, 28);
  const int32_t middle = Sub(baseline, 14);
  const int32_t low = baseline;
  canvas_.SetPenWidth(2);

  Canvas& c = canvas_;
  const std::string& prev = previous_state;
  const int32_t xs_m = Sub(xs, h);
  const int32_t xs_p = Add(xs, h);
  const int32_t xe_m = Sub(xe, h);
  const int32_t xe_p = Add(xe, h);

  // Hatch marks at first, first + 4, ... up to last; p is wide so the loop ends near 2^31.
  auto hatch = [&](int32_t first, int32_t last, auto&& mark) {
    c.SetPenWidth(1);
    for (int64_t p = first; p <= last; p += 4) mark(static_cast<int32_t>(p));
  };

  if (state == "0" || state == "1") {
    const std::string& other_digit = state == "0" ? "1" : "0";
    if (is_bus) {
      if (prev == other_digit || IsAnyOf(prev, {"U", "X", "Z"})) {
        Stroke(c, {{xs, middle}, {xs_p, high}, {xe_m, high}, {xe, middle}});
        Stroke(c, {{xs, middle}, {xs_p, low}, {xe_m, low}, {xe, middle}});
      } else {
        Stroke(c, {{xs_m, high}, {xe_m, high}, {xe, middle}});
        Stroke(c, {{xs_m, low}, {xe_m, low}, {xe, middle}});
      }
    } else {
      const int32_t level = state == "0" ? low : high;
      const int32_t from = state == "0" ? high : low;
      if (prev == "Z") {
        Stroke(c, {{xs, middle}, {xs_p, level}, {xe_m, level}});
      } else {
        Stroke(c, {{xs_m, from}, {xs_p, level}, {xe_m, level}});
      }
    }
  } else if (state == "S") {
    c.Rectangle(xs, high, xe, Add(baseline, 2));
  } else if (state == "X") {
    if (is_bus) {
      const bool opening = IsAnyOf(prev, {"U", "Z"});
      if (opening) {
        Stroke(c, {{xs, middle}, {xs_p, high}, {xe_p, high}});
        Stroke(c, {{xs, middle}, {xs_p, low}, {xe_p, low}});
      } else {
        Stroke(c, {{xs_m, high}, {xe_m, high}});
        Stroke(c, {{xs_m, low}, {xe_m, low}});
      }
      if (!opening && IsAnyOf(prev, {"0", "1"})) {
        hatch(xs, xe_m, [&](int32_t p) {
          Stroke(c, {{Add(p, h), middle}, {p, high}});
          Stroke(c, {{Add(p, h), middle}, {p, low}});
        });
      } else {
        hatch(xs_p, xe, [&](int32_t p) {
          Stroke(c, {{Sub(p, h), middle}, {p, high}});
          Stroke(c, {{Sub(p, h), middle}, {p, low}});
        });
      }
    } else if (prev == "1") {
      Stroke(c, {{xs_m, high}, {xs_p, low}, {xe_p, low}});
      Stroke(c, {{xs_m, high}, {xe_m, high}});
      hatch(xs, xe_m, [&](int32_t p) { Stroke(c, {{Sub(p, h), high}, {Add(p, h), low}}); });
    } else {
      Stroke(c, {{xs_p, high}, {xs_m, low}, {xe_m, low}});
      Stroke(c, {{xs_p, high}, {xe_p, high}});
      hatch(xs_p, xe, [&](int32_t p) { Stroke(c, {{Add(p, h), high}, {Sub(p, h), low}}); });
    }
  } else if (state == "Z") {
    const bool both = is_bus ? prev != "U" : prev == "X";
    if (both) {
      Stroke(c, {{xs_m, high}, {xs, middle}});
      Stroke(c, {{xs_m, low}, {xs, middle}});
    } else if (!is_bus) {
      Stroke(c, {{xs_m, prev == "1" ? high : low}, {xs, middle}});
    }
    Stroke(c, {{xs, middle}, {xe, middle}});
  }

  canvas_.SetPenWidth(1);
  canvas_.SetBrushStyle(BrushStyle::kSolid);
}

void DiagramDrawing::DrawDiagram(int32_t clear_width, int32_t clear_height) {
  canvas_.SetFontName("Arial");
  canvas_.SetBrushColor(kWhite);
  canvas_.FillRect(0, 0, clear_width, clear_height);
  DrawSignals();
  DrawTimings();
  DrawComments();
}

void DiagramDrawing::DrawSignals() {
  const CellTable& signals = tables_.Signals;
  int32_t band_top = kTopMargin;
  for (int32_t r = 2; r < signals.RowCount(); ++r) {
    const std::string& name = signals.Cell(1, r);
    if (name.empty()) continue;
    const int32_t count = TimingCountForSignal(r);
    const int32_t b = Add(band_top, int64_t{16} * count + 40);

    canvas_.SetFontSize(10);
    canvas_.TextOut(Sub(48, canvas_.TextWidth(name)), Sub(b, 38), name);
    canvas_.MoveTo(kLeftMargin, band_top);
    canvas_.LineTo(kLeftMargin, Add(b, 2));
    const int32_t end_time = StrToInt(parameters_.DrawEndTime);
    canvas_.LineTo(Add(TimeToX(end_time), 2), Add(b, 2));
    const int32_t step = StrToInt(parameters_.DrawStep);
    if (step > 0) {
      // A wide counter, so the loop ends after the last multiple even next to 2^31 - 1.
      for (int64_t t = 0; t <= end_time; t += step) {
        const int32_t x = TimeToX(static_cast<int32_t>(t));
        canvas_.MoveTo(x, b);
        canvas_.LineTo(x, Add(b, 4));
        if (r == 2) {
          canvas_.SetFontSize(7);
          const std::string label = IntToStr(t);
          canvas_.TextOut(Sub(x, canvas_.TextWidth(label) / 2), Add(b, 4), label);
        }
      }
    }

    const int32_t col_count = signals.ColCount();
    std::string previous = "U";
    for (int32_t col = 3; col < col_count; ++col) {
      const std::string& s = signals.Cell(col, r);
      if (IsNoChange(s) || s == previous) continue;
      int32_t e = col + 1;
      for (;;) {
        const std::string& u = signals.Cell(e, r);
        if (!IsNoChange(u) && u != s) break;
        if (e > col_count) break;
        ++e;
      }
      DrawSegment(r, col, e, b, FirstChar(previous));
      previous = s;
    }

    band_top = r == 2 ? Add(b, int64_t{canvas_.TextHeight("0")} + 4) : b;
  }
}

void DiagramDrawing::DrawTimings() {
  const CellTable& timings = tables_.Timings;
  for (int32_t i = 1; i < timings.RowCount(); ++i) {
    const std::string& start_signal = timings.Cell(1, i);
    if (start_signal.empty()) continue;
    const int32_t level = TimingLevel(i, start_signal);
    const int32_t ts = StrToInt(timings.Cell(2, i));
    const int32_t te = StrToInt(timings.Cell(4, i));
    std::string label = timings.Cell(5, i);
    if (const size_t pos = label.find("%t"); pos != std::string::npos) {
      label.replace(pos, 2, IntToStr(Sub(te, ts)));
    }
    const int32_t x1 = TimeToX(ts);
    const int32_t y_start = SignalBaseline(start_signal);
    const int32_t x2 = TimeToX(te);
    const int32_t y_end = SignalBaseline(timings.Cell(3, i));

    canvas_.SetFontSize(7);
    const int32_t y_a = Sub(y_start, 40 + int64_t{16} * level);
    const int32_t text_height = canvas_.TextHeight(label);
    const int32_t text_width = canvas_.TextWidth(label);
    canvas_.TextOut(Add(x1, Sub(Sub(x2, x1), text_width) / 2), Sub(y_a, text_height), label);

    Canvas& c = canvas_;
    const int32_t y_line = Add(y_a, 2);
    const int32_t y_low = Add(y_a, 4);
    Stroke(c, {{x1, y_line}, {x2, y_line}});
    const int32_t span = Sub(x2, x1);
    const int64_t distance = span < 0 ? -int64_t{span} : int64_t{span};
    if (Wrap(distance) >= 9) {
      Stroke(c, {{x1, y_line}, {Add(x1, 4), y_low}});
      Stroke(c, {{x1, y_line}, {Add(x1, 4), y_a}});
      Stroke(c, {{x2, y_line}, {Sub(x2, 4), y_low}});
      Stroke(c, {{x2, y_line}, {Sub(x2, 4), y_a}});
    } else {
      Stroke(c, {{x1, y_line}, {Sub(x1, 4), y_low}});
      Stroke(c, {{x1, y_line}, {Sub(x1, 4), y_a}});
      Stroke(c, {{x1, y_line}, {Sub(x1, 8), y_line}});
      Stroke(c, {{x2, y_line}, {Add(x2, 4), y_low}});
      Stroke(c, {{x2, y_line}, {Add(x2, 4), y_a}});
      Stroke(c, {{x2, y_line}, {Add(x2, 8), y_line}});
    }

    if (y_a <= y_end) {
      Stroke(c, {{x1, y_a}, {x1, y_end}});
      Stroke(c, {{x2, y_a}, {x2, y_end}});
    } else {
      const int32_t y_start2 = SignalBaseline(start_signal);
      const int32_t y_end2 = Sub(y_end, 40 + int64_t{16} * level);
      Stroke(c, {{x1, y_start2}, {x1, y_end2}});
      Stroke(c, {{x2, y_start2}, {x2, y_end2}});
    }
  }
}

void DiagramDrawing::DrawComments() {
  const CellTable& comments = tables_.Comments;
  for (int32_t i = 1; i < comments.RowCount(); ++i) {
    const std::string& time_text = comments.Cell(1, i);
    if (IsNoChange(time_text)) continue;
    const int32_t t = StrToInt(time_text);
    canvas_.SetFontSize(8);
    const std::string& text = comments.Cell(2, i);
    const int32_t width = canvas_.TextWidth(text);
    const int32_t x = Sub(TimeToX(t), width / 2);
    const int32_t b = SignalBaseline(comments.Cell(0, i));
    const int32_t height = canvas_.TextHeight(text);
    canvas_.TextOut(x, Add(Sub(b, 30), height / 2), text);
  }
}

DiagramDrawing::SurfaceNeed DiagramDrawing::MeasureSurfaceNeed() const {
  const int32_t end_time = StrToInt(parameters_.DrawEndTime);
  const int32_t width = Add(TimeToX(end_time), 100);
  const CellTable& signals = tables_.Signals;
  const int32_t height = SignalBaseline(signals.Cell(1, signals.RowCount() - 2));
  return {width, height};
}

}  // namespace pulsedex
