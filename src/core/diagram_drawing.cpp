// SPDX-License-Identifier: MIT
#include "core/diagram_drawing.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/diagram_geometry.h"
#include "core/segment_shapes.h"
#include "core/signal_state.h"
#include "core/table_layout.h"
#include "core/text.h"
#include "core/time_axis.h"

namespace pulsedex {
namespace {

constexpr int32_t kLabelFontSize = 7;  // tick labels and annotation labels
constexpr int32_t kCommentFontSize = 8;
constexpr int32_t kWavePenWidth = 2;

// The dimension line under a label row at y_a, from x1 to x2, with its heads: inside the span
// when it is wide enough, else outside it, each with a lead line.
void DrawDimensionLine(Canvas& c, int32_t x1, int32_t x2, int32_t y_a) {
  const int32_t y_line = WrapAdd(y_a, kDimensionLineBelow);
  const int32_t y_low = WrapAdd(y_a, 2 * kDimensionLineBelow);
  Stroke(c, {{x1, y_line}, {x2, y_line}});
  const int32_t span = WrapSub(x2, x1);
  const int64_t distance = span < 0 ? -int64_t{span} : int64_t{span};
  const bool inside = Wrap(distance) >= kShortestInsideArrow;
  // `opening` is the side the head opens to: +1 to the right, -1 to the left.
  const auto head = [&](int32_t x, int32_t opening) {
    const int32_t back = WrapAdd(x, int64_t{opening} * kArrowHeadLength);
    Stroke(c, {{x, y_line}, {back, y_low}});
    Stroke(c, {{x, y_line}, {back, y_a}});
    if (!inside) {
      Stroke(c, {{x, y_line}, {WrapAdd(x, int64_t{opening} * kArrowLeadLength), y_line}});
    }
  };
  head(x1, inside ? 1 : -1);
  head(x2, inside ? -1 : 1);
}

}  // namespace

// A Signals column's time as read, and the x of the time last asked for there.
struct DiagramDrawing::ColumnMemo {
  std::optional<std::optional<int32_t>> time;
  bool has_x = false;
  int32_t x_time = 0;
  int32_t x = 0;
};

// What does not change during a pass, computed once: the Timings rows of every start signal
// name, the first row of every signal name and the running band heights; and, as they are first
// needed, what every signal row reads again: Scale, the slope, the time of each column and its x,
// and the ticks of a row.
struct DiagramDrawing::PassIndex {
  std::optional<long double> scale;
  std::optional<int32_t> slope_half_width;
  // Per Signals column, and one more for the end of the drawing.
  std::vector<ColumnMemo> columns;
  struct Ticks {
    int32_t step = 0;
    int64_t count = -1;
    XRange range;
    std::vector<Tick> ticks;
  } ticks;
  std::unordered_map<std::string_view, std::vector<int32_t>> timing_rows_by_name;
  std::unordered_map<std::string_view, int32_t> first_row_by_name;
  // bands[r - first signal row]: the band heights of the signal rows up to r, summed with wrap.
  std::vector<int32_t> bands;

  const std::vector<int32_t>* TimingRowsOf(std::string_view name) const {
    const auto it = timing_rows_by_name.find(name);
    return it == timing_rows_by_name.end() ? nullptr : &it->second;
  }
  int32_t CountFor(std::string_view name) const {
    const std::vector<int32_t>* rows = TimingRowsOf(name);
    return rows ? static_cast<int32_t>(rows->size()) : 0;
  }

  explicit PassIndex(const DiagramTables& tables) {
    const CellTable& timings = tables.Timings;
    for (int32_t i = TimingsRow::kFirst; i < timings.RowCount(); ++i) {
      timing_rows_by_name[timings.Cell(TimingsCol::kStartSignal, i)].push_back(i);
    }
    const CellTable& signals = tables.Signals;
    int32_t sum = 0;
    for (int32_t r = SignalsRow::kFirstSignal; r < signals.RowCount(); ++r) {
      const std::string& name = signals.Cell(SignalsCol::kName, r);
      first_row_by_name.try_emplace(name, r);
      sum = WrapAdd(sum, BandHeight(CountFor(name)));
      bands.push_back(sum);
    }
    columns.resize(static_cast<size_t>(std::max(signals.ColCount(), 0)) + 1);
  }
};

// Holds the index for the length of one pass, or of one call from outside a pass, so that such
// calls always see the tables as they are now.
class DiagramDrawing::PassScope {
 public:
  explicit PassScope(const DiagramDrawing& drawing) : drawing_(drawing) {
    if (!drawing.index_) {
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

// What DrawSegment reads of its stretch; what cannot be read keeps these values.
struct DiagramDrawing::Stretch {
  std::string cell;
  std::string letter{kInitialStateLetter};
  SignalType type = SignalType::kSingle;
  int32_t start_time = 0;
  int32_t end_time = 0;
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
  return XOfProduct(TruncatedProduct(ScaleValue(), t));
}

int32_t DiagramDrawing::TimingCountForSignal(int32_t row) const {
  const PassScope scope(*this);
  return index_->CountFor(tables_.Signals.Cell(SignalsCol::kName, row));
}

int32_t DiagramDrawing::TimingLevel(int32_t timing_row, const std::string& name) const {
  const PassScope scope(*this);
  const std::vector<int32_t>* rows = index_->TimingRowsOf(name);
  if (!rows) return 0;
  return static_cast<int32_t>(std::lower_bound(rows->begin(), rows->end(), timing_row) -
                              rows->begin());
}

int32_t DiagramDrawing::SignalBaseline(const std::string& name) const {
  const PassScope scope(*this);
  const auto it = index_->first_row_by_name.find(name);
  if (it == index_->first_row_by_name.end()) return -1;
  const int32_t row = it->second;
  int32_t result =
      WrapAdd(kTopMargin, index_->bands[static_cast<size_t>(row - SignalsRow::kFirstSignal)]);
  // Every row below the first has the strip of tick labels above it.
  if (row > SignalsRow::kFirstSignal) result = WrapAdd(result, LabelStripHeight());
  return result;
}

int64_t DiagramDrawing::LabelStripHeight() const {
  return int64_t{canvas_.TextHeight("0")} + kLabelStripGap;
}

DiagramDrawing::ColumnMemo* DiagramDrawing::ColumnEntry(int32_t column) const {
  if (!index_ || column < 0) return nullptr;
  const size_t slot = std::min(static_cast<size_t>(column), index_->columns.size() - 1);
  return &index_->columns[slot];
}

std::optional<int32_t> DiagramDrawing::ColumnTime(int32_t column) const {
  const CellTable& signals = tables_.Signals;
  // Past the last column the stretch runs on to the end of the drawing.
  const auto read = [&] {
    return TryStrToInt(column < signals.ColCount() ? signals.Cell(column, SignalsRow::kTime)
                                                   : parameters_.DrawEndTime);
  };
  ColumnMemo* entry = ColumnEntry(column);
  if (!entry) return read();
  if (!entry->time) entry->time = read();
  return *entry->time;
}

int32_t DiagramDrawing::ColumnX(int32_t column, int32_t t) const {
  ColumnMemo* entry = ColumnEntry(column);
  if (entry && entry->has_x && entry->x_time == t) return entry->x;
  const int32_t x = TimeToX(t);
  if (entry) {
    entry->has_x = true;
    entry->x_time = t;
    entry->x = x;
  }
  return x;
}

// The reading steps in their order; false at the first that fails, with what came before kept.
bool DiagramDrawing::ReadStretch(int32_t row, int32_t start_column, int32_t end_column,
                                 Stretch& stretch) const {
  const CellTable& signals = tables_.Signals;
  stretch.cell = signals.Cell(start_column, row);
  stretch.letter = StateLetterOfCell(stretch.cell);
  const std::optional<SignalType> type = SignalTypeOf(signals.Cell(SignalsCol::kType, row));
  if (!type) return false;
  stretch.type = *type;
  const std::optional<int32_t> start = ColumnTime(start_column);
  if (!start) return false;
  stretch.start_time = *start;
  const std::optional<int32_t> end = ColumnTime(end_column);
  if (!end) return false;
  stretch.end_time = *end;
  return true;
}

int32_t DiagramDrawing::SlopeHalfWidth() const {
  if (index_ && index_->slope_half_width) return *index_->slope_half_width;
  const int32_t h = pulsedex::SlopeHalfWidth(ScaleValue());
  if (index_) index_->slope_half_width = h;
  return h;
}

void DiagramDrawing::DrawSegment(int32_t row, int32_t start_column, int32_t end_column,
                                 int32_t baseline, const std::string& previous_state) {
  Stretch stretch;
  if (!ReadStretch(row, start_column, end_column, stretch)) {
    const CellTable& signals = tables_.Signals;
    messages_.ShowMessage("Shit happens, Row=" + IntToStr(row) +
                          ", StartColumn=" + IntToStr(start_column) +
                          ", EndColumn=" + IntToStr(end_column) + ", State=" + stretch.letter +
                          ", StartTime=" + signals.Cell(start_column, SignalsRow::kTime) +
                          ", EndTime=" + signals.Cell(end_column, SignalsRow::kTime));
  }
  // In this order: each may fail, and the first failure is the one that ends the pass.
  const int32_t h = SlopeHalfWidth();
  const int32_t xs = ColumnX(start_column, stretch.start_time);
  const int32_t xe = ColumnX(end_column, stretch.end_time);
  canvas_.SetPenWidth(kWavePenWidth);
  const SegmentGeometry geometry(xs, xe, h, baseline);
  const bool bus = stretch.type == SignalType::kBus;
  const std::optional<std::string_view> value = bus ? BusValueOfCell(stretch.cell) : std::nullopt;
  const SignalState previous = bus && BusValueOfCell(previous_state)
                                   ? SignalState::kValue
                                   : StateOfLetter(FirstChar(previous_state));
  DrawSegmentShape(canvas_, geometry, value ? SignalState::kValue : StateOfLetter(stretch.letter),
                   stretch.type, previous);
  if (value) DrawValueLabel(canvas_, geometry, *value);
  canvas_.SetPenWidth(1);
  canvas_.SetBrushStyle(BrushStyle::kSolid);
}

void DiagramDrawing::DrawDiagram(int32_t clear_width, int32_t clear_height) {
  const PassScope scope(*this);
  canvas_.SetFontName(kDiagramFontName);
  canvas_.SetBrushColor(kWhite);
  canvas_.FillRect(0, 0, clear_width, clear_height);
  DrawSignals();
  DrawTimings();
  DrawComments();
}

void DiagramDrawing::DrawSignals() {
  const CellTable& signals = tables_.Signals;
  const int32_t row_count = signals.RowCount() - SignalsRow::kFirstSignal;
  int32_t band_top = kTopMargin;
  for (int32_t r = SignalsRow::kFirstSignal; r < signals.RowCount(); ++r) {
    if (progress_) progress_(r - SignalsRow::kFirstSignal, row_count);
    const std::string& name = signals.Cell(SignalsCol::kName, r);
    if (name.empty()) continue;
    const int32_t b = WrapAdd(band_top, BandHeight(TimingCountForSignal(r)));

    canvas_.SetFontSize(kNameFontSize);
    canvas_.TextOut(WrapSub(kNameRight, canvas_.TextWidth(name)), WrapSub(b, kNameTop), name);
    const int32_t axis_y = WrapAdd(b, kAxisBelow);
    canvas_.MoveTo(kLeftMargin, band_top);
    canvas_.LineTo(kLeftMargin, axis_y);
    const int32_t end_time = StrToInt(parameters_.DrawEndTime);
    canvas_.LineTo(WrapAdd(TimeToX(end_time), kAxisOverrun), axis_y);
    const int32_t step = StrToInt(parameters_.DrawStep);
    const bool first = r == SignalsRow::kFirstSignal;
    if (step > 0) DrawTicks(first, b, end_time, step);
    DrawStretches(r, b);

    band_top = first ? WrapAdd(b, LabelStripHeight()) : b;
  }
  if (progress_) progress_(row_count, row_count);
}

void DiagramDrawing::DrawStretches(int32_t row, int32_t baseline) {
  const CellTable& signals = tables_.Signals;
  const int32_t col_count = signals.ColCount();
  std::string previous(kInitialStateLetter);
  for (int32_t col = SignalsCol::kFirstState; col < col_count; ++col) {
    const std::string& s = signals.Cell(col, row);
    if (IsBlankCell(s) || s == previous) continue;
    // The stretch ends at the next different text, or two past the last column, which read
    // empty.
    int32_t end = col + 1;
    for (;;) {
      const std::string& u = signals.Cell(end, row);
      if (!IsBlankCell(u) && u != s) break;
      if (end > col_count) break;
      ++end;
    }
    DrawSegment(row, col, end, baseline, previous);
    previous = s;
  }
}

void DiagramDrawing::DrawTick(bool labelled, int32_t baseline, int32_t x, int64_t t) {
  const int32_t label_top = WrapAdd(baseline, kTickLength);
  canvas_.MoveTo(x, baseline);
  canvas_.LineTo(x, label_top);
  if (labelled) {
    canvas_.SetFontSize(kLabelFontSize);
    const std::string label = IntToStr(t);
    canvas_.TextOut(WrapSub(x, canvas_.TextWidth(label) / 2), label_top, label);
  }
}

void DiagramDrawing::DrawTicks(bool labelled, int32_t baseline, int32_t end_time, int32_t step) {
  const std::optional<Canvas::Size> extent = canvas_.Extent();
  if (!extent) {
    // A canvas without a size sees every tick. The counter is wide, so the loop ends after the
    // last multiple even next to 2^31 - 1.
    for (int64_t t = 0; t <= end_time; t += step) {
      DrawTick(labelled, baseline, TimeToX(static_cast<int32_t>(t)), t);
    }
    return;
  }
  if (end_time < 0) return;
  const long double scale = ScaleValue();
  const int64_t last = end_time / step;
  const int64_t count = TicksWithX(scale, step, last);
  std::optional<int32_t> label_width;
  if (labelled && count > 0) {
    canvas_.SetFontSize(kLabelFontSize);
    label_width = canvas_.TextWidth(IntToStr((count - 1) * step));
  }
  // Rows that show the same x range show the same ticks: on a surface that holds the whole
  // diagram, every row but the labelled first.
  const XRange range = ShowingRange({*extent, baseline, label_width});
  PassIndex::Ticks fresh;
  PassIndex::Ticks& known = index_ ? index_->ticks : fresh;
  if (known.step != step || known.count != count || !(known.range == range)) {
    known = {step, count, range, VisibleTicks(scale, step, count, range)};
  }
  for (const Tick& tick : known.ticks) DrawTick(labelled, baseline, tick.x, tick.time);
  // The first tick without an x fails as drawing it would have.
  if (count <= last) TimeToX(static_cast<int32_t>(count * step));
}

void DiagramDrawing::DrawTimings() {
  const CellTable& timings = tables_.Timings;
  for (int32_t i = TimingsRow::kFirst; i < timings.RowCount(); ++i) {
    const std::string& start_signal = timings.Cell(TimingsCol::kStartSignal, i);
    if (start_signal.empty()) continue;
    const int32_t level = TimingLevel(i, start_signal);
    const int32_t ts = StrToInt(timings.Cell(TimingsCol::kStartTime, i));
    const int32_t te = StrToInt(timings.Cell(TimingsCol::kEndTime, i));
    std::string label = timings.Cell(TimingsCol::kLabel, i);
    if (const size_t pos = label.find("%t"); pos != std::string::npos) {
      label.replace(pos, 2, IntToStr(WrapSub(te, ts)));
    }
    const int32_t x1 = TimeToX(ts);
    const int32_t y_start = SignalBaseline(start_signal);
    const int32_t x2 = TimeToX(te);
    const int32_t y_end = SignalBaseline(timings.Cell(TimingsCol::kEndSignal, i));

    canvas_.SetFontSize(kLabelFontSize);
    const int32_t y_a = WrapSub(y_start, BandHeight(level));
    const int32_t text_height = canvas_.TextHeight(label);
    const int32_t text_width = canvas_.TextWidth(label);
    canvas_.TextOut(WrapAdd(x1, WrapSub(WrapSub(x2, x1), text_width) / 2),
                    WrapSub(y_a, text_height), label);
    DrawDimensionLine(canvas_, x1, x2, y_a);

    if (y_a <= y_end) {
      // Down from the label row to the end signal.
      Stroke(canvas_, {{x1, y_a}, {x1, y_end}});
      Stroke(canvas_, {{x2, y_a}, {x2, y_end}});
    } else {
      // Up from the start signal to the slot of the same level in the end signal's band.
      const int32_t y_from = SignalBaseline(start_signal);
      const int32_t y_to = WrapSub(y_end, BandHeight(level));
      Stroke(canvas_, {{x1, y_from}, {x1, y_to}});
      Stroke(canvas_, {{x2, y_from}, {x2, y_to}});
    }
  }
}

void DiagramDrawing::DrawComments() {
  const CellTable& comments = tables_.Comments;
  for (int32_t i = CommentsRow::kFirst; i < comments.RowCount(); ++i) {
    const std::string& time_text = comments.Cell(CommentsCol::kTime, i);
    if (IsBlankCell(time_text)) continue;
    const int32_t t = StrToInt(time_text);
    canvas_.SetFontSize(kCommentFontSize);
    const std::string& text = comments.Cell(CommentsCol::kText, i);
    const int32_t width = canvas_.TextWidth(text);
    const int32_t x = WrapSub(TimeToX(t), width / 2);
    const int32_t b = SignalBaseline(comments.Cell(CommentsCol::kSignal, i));
    const int32_t height = canvas_.TextHeight(text);
    canvas_.TextOut(x, WrapAdd(WrapSub(b, kCommentMiddle), height / 2), text);
  }
}

DiagramDrawing::SurfaceNeed DiagramDrawing::MeasureSurfaceNeed() const {
  const PassScope scope(*this);
  const int32_t end_time = StrToInt(parameters_.DrawEndTime);
  const int32_t width = WrapAdd(TimeToX(end_time), kRightMargin);
  const CellTable& signals = tables_.Signals;
  const int32_t last_signal_row = signals.RowCount() - 2;  // the one above the growth row
  const int32_t height = SignalBaseline(signals.Cell(SignalsCol::kName, last_signal_row));
  return {width, height};
}

}  // namespace pulsedex
