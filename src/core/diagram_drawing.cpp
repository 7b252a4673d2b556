// SPDX-License-Identifier: MIT
#include "core/diagram_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/int128.h"
#include "core/text.h"

namespace pulsedex {
namespace {

// Coordinates are 32-bit and wrap like the original integer arithmetic did; these keep the
// wrap-around defined instead of overflowing.
int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
int32_t Add(int32_t a, int64_t b) { return Wrap(int64_t{a} + b); }
int32_t Sub(int32_t a, int64_t b) { return Wrap(int64_t{a} - b); }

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

// The raw product of TimeToX before the wrap: truncated toward zero into 64 bits.
int64_t TruncProduct(long double scale, int32_t t) {
  const long double value = scale * static_cast<long double>(t);
  if (std::isinf(value)) throw MathError("Floating point overflow");
  const long double truncated = std::trunc(value);
  constexpr long double kLimit = 9223372036854775808.0L;  // 2^63
  if (std::isnan(truncated) || truncated >= kLimit || truncated < -kLimit) {
    throw MathError("Invalid floating point operation");
  }
  return static_cast<int64_t>(truncated);
}

// Smallest k in [lo, hi] for which `pred` holds, or hi + 1; `pred` must be monotone.
template <typename Pred>
int64_t FirstTrue(int64_t lo, int64_t hi, Pred pred) {
  int64_t end = hi + 1;
  while (lo < end) {
    const int64_t mid = lo + (end - lo) / 2;
    if (pred(mid)) {
      end = mid;
    } else {
      lo = mid + 1;
    }
  }
  return end;
}

}  // namespace

// What does not change during a pass, computed once: the annotation count of every start
// signal name, the first row of every signal name and the running band heights.
struct DiagramDrawing::PassIndex {
  std::optional<long double> scale;
  std::unordered_map<std::string_view, int32_t> count_by_name;
  std::unordered_map<std::string_view, int32_t> first_row_by_name;
  // bands[r - 2]: the band heights of rows 2 to r, summed with 32-bit wrap.
  std::vector<int32_t> bands;

  int32_t CountFor(std::string_view name) const {
    const auto it = count_by_name.find(name);
    return it == count_by_name.end() ? 0 : it->second;
  }

  explicit PassIndex(const DiagramTables& tables) {
    const CellTable& timings = tables.Timings;
    for (int32_t i = 1; i < timings.RowCount(); ++i) ++count_by_name[timings.Cell(1, i)];
    const CellTable& signals = tables.Signals;
    int32_t sum = 0;
    for (int32_t r = 2; r < signals.RowCount(); ++r) {
      const std::string& name = signals.Cell(1, r);
      first_row_by_name.try_emplace(name, r);
      sum = Add(sum, int64_t{16} * CountFor(name) + 40);
      bands.push_back(sum);
    }
  }
};

// Holds the index for the length of one pass, so that calls from outside a pass always see
// the tables as they are now.
class DiagramDrawing::PassScope {
 public:
  explicit PassScope(const DiagramDrawing& drawing) : drawing_(drawing) {
    if (drawing.indexed_ && !drawing.index_) {
      drawing.index_ = std::make_unique<PassIndex>(drawing.tables_);
      owner_ = true;
    }
  }
  ~PassScope() {
    if (owner_) drawing_.index_.reset();
  }
  PassScope(const PassScope&) = delete;
  PassScope& operator=(const PassScope&) = delete;

 private:
  const DiagramDrawing& drawing_;
  bool owner_ = false;
};

DiagramDrawing::DiagramDrawing(const DiagramTables& tables, const Parameters& parameters,
                               std::string decimal_separator, Canvas& canvas, MessageSink& messages)
    : tables_(tables),
      parameters_(parameters),
      decimal_separator_(std::move(decimal_separator)),
      canvas_(canvas),
      messages_(messages) {}

DiagramDrawing::~DiagramDrawing() = default;

long double DiagramDrawing::ScaleValue() const {
  // Within a pass the text cannot change, so one conversion serves; a failing one ends the
  // pass at its first use either way.
  if (index_ && index_->scale) return *index_->scale;
  const long double value = StrToFloat(parameters_.Scale, decimal_separator_);
  if (index_) index_->scale = value;
  return value;
}

int32_t DiagramDrawing::TimeToX(int32_t t) const {
  return Add(Wrap(TruncProduct(ScaleValue(), t)), kLeftMargin);
}

int32_t DiagramDrawing::TimingCountForSignal(int32_t row) const {
  const std::string& name = tables_.Signals.Cell(1, row);
  if (index_) return index_->CountFor(name);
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
  if (index_) {
    const auto it = index_->first_row_by_name.find(name);
    if (it == index_->first_row_by_name.end()) return -1;
    const int32_t row = it->second;
    int32_t result = Add(kTopMargin, index_->bands[static_cast<size_t>(row - 2)]);
    if (row > 2) result = Add(result, int64_t{canvas_.TextHeight("0")} + 4);
    return result;
  }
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

  int32_t h = Wrap(TruncProduct(ScaleValue() * 2.0L, 1));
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

  // Hatch marks at first, first + 4, ... up to last; positions are wide so the loop ends near
  // 2^31. In a pass on a canvas with a size, marks that lie wholly beside it are passed over; a
  // mark spans p - h .. p + h unless one of its ends wraps around, so those are always visited.
  // Between the places where an end starts to wrap, each mark is the one before shifted by 4,
  // and the canvas gets them as one run.
  const std::optional<Canvas::Size> extent = index_ ? canvas_.Extent() : std::nullopt;
  using Mark = std::array<Canvas::Line, 2>;
  auto hatch = [&](int32_t first, int32_t last, size_t lines, auto&& mark) {
    c.SetPenWidth(1);
    const auto aligned = [&](int64_t p) { return first + (p - first + 3) / 4 * 4; };
    const auto run = [&](int64_t from, int64_t to) {
      if (from > to) return;
      const Mark shape = mark(static_cast<int32_t>(from));
      c.LineRun(std::span(shape.data(), lines), 4, (to - from) / 4 + 1);
    };
    const auto marks = [&](int64_t from, int64_t to) {
      for (const int64_t wrap : {int64_t{INT32_MIN} + h, int64_t{INT32_MAX} - h + 1}) {
        if (from < wrap && wrap <= to) {
          run(from, wrap - 1);
          from = aligned(wrap);
        }
      }
      run(from, to);
    };
    int64_t next = first;
    auto visit = [&](int64_t from, int64_t to) {
      from = aligned(std::max(from, next));
      to = std::min<int64_t>(to, last);
      if (from <= to) {
        marks(from, to);
        from += (to - from) / 4 * 4 + 4;
      }
      next = std::max(next, from);
    };
    if (!extent) {
      visit(first, last);
      return;
    }
    const bool rows_visible = high > low || (low >= 0 && high < extent->height);
    visit(first, int64_t{INT32_MIN} + h - 1);
    if (rows_visible) visit(int64_t{-h} - 1, int64_t{extent->width} + h);
    visit(int64_t{INT32_MAX} - h + 1, last);
  };
  const auto line = [](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return Canvas::Line{x0, y0, x1, y1};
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
        hatch(xs, xe_m, 2, [&](int32_t p) {
          return Mark{line(Add(p, h), middle, p, high), line(Add(p, h), middle, p, low)};
        });
      } else {
        hatch(xs_p, xe, 2, [&](int32_t p) {
          return Mark{line(Sub(p, h), middle, p, high), line(Sub(p, h), middle, p, low)};
        });
      }
    } else if (prev == "1") {
      Stroke(c, {{xs_m, high}, {xs_p, low}, {xe_p, low}});
      Stroke(c, {{xs_m, high}, {xe_m, high}});
      hatch(xs, xe_m, 1, [&](int32_t p) { return Mark{line(Sub(p, h), high, Add(p, h), low)}; });
    } else {
      Stroke(c, {{xs_p, high}, {xs_m, low}, {xe_m, low}});
      Stroke(c, {{xs_p, high}, {xe_p, high}});
      hatch(xs_p, xe, 1, [&](int32_t p) { return Mark{line(Add(p, h), high, Sub(p, h), low)}; });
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
  const PassScope scope(*this);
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
    if (progress_) progress_(r - 2, signals.RowCount() - 2);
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
    if (step > 0) DrawTicks(r, b, end_time, step);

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
  if (progress_) progress_(signals.RowCount() - 2, signals.RowCount() - 2);
}

void DiagramDrawing::DrawTick(int32_t row, int32_t baseline, int32_t x, int64_t t) {
  canvas_.MoveTo(x, baseline);
  canvas_.LineTo(x, Add(baseline, 4));
  if (row == 2) {
    canvas_.SetFontSize(7);
    const std::string label = IntToStr(t);
    canvas_.TextOut(Sub(x, canvas_.TextWidth(label) / 2), Add(baseline, 4), label);
  }
}

void DiagramDrawing::DrawTicks(int32_t row, int32_t b, int32_t end_time, int32_t step) {
  const std::optional<Canvas::Size> extent = canvas_.Extent();
  if (!index_ || !extent) {
    // A wide counter, so the loop ends after the last multiple even next to 2^31 - 1.
    for (int64_t t = 0; t <= end_time; t += step) {
      DrawTick(row, b, TimeToX(static_cast<int32_t>(t)), t);
    }
    return;
  }
  if (end_time < 0) return;

  // Ticks k = 0 .. last at t = k * step. Only those that can change a pixel are drawn: a tick
  // whose line and label lie wholly outside the canvas is not, and of ticks sharing one x only
  // the last is, since its label is at least as wide and covers theirs (digits are of equal
  // width). The rest are drawn in their order, so overlaps come out as before.
  const long double scale = ScaleValue();
  const int64_t last = end_time / step;
  auto raw = [&](int64_t k) { return TruncProduct(scale, static_cast<int32_t>(k * step)); };
  auto fails = [&](int64_t k) {
    try {
      raw(k);
      return false;
    } catch (const MathError&) {
      return true;
    }
  };
  // |scale * t| grows with t, so the ticks that convert are a prefix.
  const int64_t end = fails(last) ? FirstTrue(0, last, fails) : last + 1;

  int64_t x_min = 1;
  int64_t x_max = 0;
  const bool line_rows = b < extent->height && int64_t{b} + 3 >= 0;
  if (row == 2 && end > 0) {
    canvas_.SetFontSize(7);
    const int64_t widest = canvas_.TextWidth(IntToStr((end - 1) * step)) + 1;
    const bool label_rows = int64_t{b} + 4 < extent->height && int64_t{b} + 4 + 1024 >= 0;
    if (label_rows) {
      x_min = -widest;
      x_max = extent->width + widest;
    }
  }
  if (x_min > x_max && line_rows) {
    x_min = 0;
    x_max = extent->width - 1;
  }

  // The last tick at each x that can show: as many places as the surface is wide, however
  // many ticks land on them.
  std::vector<int64_t> last_at(x_min <= x_max ? static_cast<size_t>(x_max - x_min + 1) : 0, -1);
  auto visit = [&](int32_t x, int64_t k) {
    if (x >= x_min && x <= x_max) {
      int64_t& at = last_at[static_cast<size_t>(x - x_min)];
      at = std::max(at, k);
    }
  };
  auto visit_run_ending_at = [&](int64_t k) { visit(Add(Wrap(raw(k)), kLeftMargin), k); };
  if (x_min <= x_max && end > 0) {
    // x = 50 + low 32 bits of raw(k), and raw(k) is monotone in k: the ticks that land in
    // [x_min, x_max] are those whose raw value lies in one of the windows spaced 2^32 apart.
    const bool rising = scale >= 0;
    const Int128 lo0 = x_min - kLeftMargin;
    const Int128 hi0 = x_max - kLeftMargin;
    const Int128 period = Int128{1} << 32;
    const Int128 r_first = raw(0);
    const Int128 r_last = raw(end - 1);
    const Int128 r_low = std::min(r_first, r_last);
    const Int128 r_high = std::max(r_first, r_last);
    auto floor_div = [&](Int128 a) { return a >= 0 ? a / period : -((-a + period - 1) / period); };
    const Int128 j_first = floor_div(r_low - hi0);
    const Int128 j_last = floor_div(r_high - lo0) + 1;
    // A window costs a few searches over the ticks; where there are more windows than ticks
    // can pay for, each tick is looked at instead.
    int64_t searches = 2;
    for (int64_t n = end; n > 0; n /= 2) ++searches;
    if ((j_last - j_first + 1) * searches > end) {
      // Every tick before end converts, so the product is truncated without raw's checks.
      for (int64_t k = 0; k < end; ++k) {
        const long double t = static_cast<int32_t>(k * step);
        visit(Add(Wrap(static_cast<int64_t>(scale * t)), kLeftMargin), k);
      }
    } else {
      for (Int128 j = j_first; j <= j_last; ++j) {
        const Int128 lo = lo0 + j * period;
        const Int128 hi = hi0 + j * period;
        if (hi < r_low || lo > r_high) continue;
        int64_t k = rising ? FirstTrue(0, end - 1, [&](int64_t q) { return raw(q) >= lo; })
                           : FirstTrue(0, end - 1, [&](int64_t q) { return raw(q) <= hi; });
        while (k < end) {
          const int64_t value = raw(k);
          if (value < lo || value > hi) break;
          // The last tick with the same raw value, hence the same x.
          const int64_t run_end =
              rising ? FirstTrue(k, end - 1, [&](int64_t q) { return raw(q) > value; })
                     : FirstTrue(k, end - 1, [&](int64_t q) { return raw(q) < value; });
          visit_run_ending_at(run_end - 1);
          k = run_end;
        }
      }
    }
  }
  // Draw the last tick at each x, in tick order.
  std::vector<std::pair<int64_t, int32_t>> order;  // (k, x)
  for (size_t i = 0; i < last_at.size(); ++i) {
    if (last_at[i] >= 0) order.emplace_back(last_at[i], static_cast<int32_t>(x_min + int64_t(i)));
  }
  std::sort(order.begin(), order.end());
  for (const auto& [k, x] : order) DrawTick(row, b, x, k * step);
  if (end <= last) TimeToX(static_cast<int32_t>(end * step));  // raises what the tick raised
}

void DiagramDrawing::DrawTimings() {
  const CellTable& timings = tables_.Timings;
  // Levels in table order: the rows above that start at the same signal, counted as we go.
  std::unordered_map<std::string_view, int32_t> levels;
  for (int32_t i = 1; i < timings.RowCount(); ++i) {
    const std::string& start_signal = timings.Cell(1, i);
    if (start_signal.empty()) continue;
    const int32_t level = index_ ? levels[start_signal]++ : TimingLevel(i, start_signal);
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
  const PassScope scope(*this);
  const int32_t end_time = StrToInt(parameters_.DrawEndTime);
  const int32_t width = Add(TimeToX(end_time), 100);
  const CellTable& signals = tables_.Signals;
  const int32_t height = SignalBaseline(signals.Cell(1, signals.RowCount() - 2));
  return {width, height};
}

}  // namespace pulsedex
