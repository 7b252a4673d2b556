// SPDX-License-Identifier: MIT
#include "core/diagram_drawing.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "core/diagram_geometry.h"
#include "core/segment_shapes.h"
#include "core/table_layout.h"
#include "core/text.h"
#include "core/time_axis.h"

namespace pulsedex {
namespace {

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

// The x of the time last asked for at a Signals column.
struct DiagramDrawing::ColumnMemo {
  bool has_x = false;
  int32_t x_time = 0;
  int32_t x = 0;
};

// What a pass reads again and again, computed once: the model (unless the drawing was given
// one), the running band heights and, as they are first needed, the slope, the x of each
// column's time and the ticks of a row.
struct DiagramDrawing::PassIndex {
  std::unique_ptr<DiagramModel> own_model;
  const DiagramModel* model;
  std::optional<int32_t> slope_half_width;
  // Per Signals column, and one more for the end of the drawing.
  std::vector<ColumnMemo> columns;
  struct Ticks {
    int32_t step = 0;
    int64_t count = -1;
    XRange range;
    std::vector<Tick> ticks;
  } ticks;
  // bands[i]: the band heights of the signal rows up to the i-th, summed with wrap.
  std::vector<int32_t> bands;

  explicit PassIndex(const DiagramModel& m) : model(&m) { Index(); }
  explicit PassIndex(std::unique_ptr<DiagramModel> m)
      : own_model(std::move(m)), model(own_model.get()) {
    Index();
  }

 private:
  void Index() {
    int32_t sum = 0;
    bands.reserve(model->Signals().size());
    for (const DiagramModel::Signal& signal : model->Signals()) {
      sum = WrapAdd(sum, BandHeight(signal.annotations));
      bands.push_back(sum);
    }
    columns.resize(static_cast<size_t>(std::max(model->tables().Signals.ColCount(), 0)) + 1);
  }
};

// Holds the index for the length of one pass, or of one call from outside a pass, so that such
// calls always see the tables as they are now.
class DiagramDrawing::PassScope {
 public:
  explicit PassScope(const DiagramDrawing& drawing) : drawing_(drawing) {
    if (drawing.index_) return;
    drawing.index_ = drawing.model_
                         ? std::make_unique<PassIndex>(*drawing.model_)
                         : std::make_unique<PassIndex>(std::make_unique<DiagramModel>(
                               *drawing.tables_, *drawing.parameters_, drawing.decimal_separator_));
    owner_ = true;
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
    : tables_(&tables),
      parameters_(&parameters),
      decimal_separator_(std::move(decimal_separator)),
      canvas_(canvas),
      messages_(messages) {}

DiagramDrawing::DiagramDrawing(const DiagramModel& model, Canvas& canvas, MessageSink& messages)
    : model_(&model), canvas_(canvas), messages_(messages) {}

DiagramDrawing::~DiagramDrawing() = default;

const DiagramModel& DiagramDrawing::Model() const { return *index_->model; }

int32_t DiagramDrawing::XOf(int32_t t) const {
  return XOfProduct(TruncatedProduct(Model().Scale().Get(), t));
}

int32_t DiagramDrawing::TimeToX(int32_t t) const {
  const PassScope scope(*this);
  return XOf(t);
}

int32_t DiagramDrawing::TimingCountForSignal(int32_t row) const {
  const PassScope scope(*this);
  return Model().TimingCount(Model().tables().Signals.Cell(SignalsCol::kName, row));
}

int32_t DiagramDrawing::TimingLevel(int32_t timing_row, const std::string& name) const {
  const PassScope scope(*this);
  return Model().TimingLevel(timing_row, name);
}

int32_t DiagramDrawing::SignalBaseline(const std::string& name) const {
  const PassScope scope(*this);
  return BaselineOf(name);
}

int32_t DiagramDrawing::BaselineOf(std::string_view name) const {
  const DiagramModel::Signal* signal = Model().SignalNamed(name);
  if (!signal) return -1;
  const int32_t row = signal->row;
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
  if (column < 0) return nullptr;
  const size_t slot = std::min(static_cast<size_t>(column), index_->columns.size() - 1);
  return &index_->columns[slot];
}

int32_t DiagramDrawing::ColumnX(int32_t column, int32_t t) const {
  ColumnMemo* entry = ColumnEntry(column);
  if (entry && entry->has_x && entry->x_time == t) return entry->x;
  const int32_t x = XOf(t);
  if (entry) {
    entry->has_x = true;
    entry->x_time = t;
    entry->x = x;
  }
  return x;
}

int32_t DiagramDrawing::SlopeHalfWidth() const {
  if (!index_->slope_half_width) {
    index_->slope_half_width = pulsedex::SlopeHalfWidth(Model().Scale().Get());
  }
  return *index_->slope_half_width;
}

void DiagramDrawing::DrawSegment(int32_t row, int32_t start_column, int32_t end_column,
                                 int32_t baseline, const std::string& previous_state) {
  const PassScope scope(*this);
  DrawStretch(Model().StretchAt(row, start_column, end_column, previous_state), baseline);
}

void DiagramDrawing::DrawStretch(const DiagramModel::Stretch& stretch, int32_t baseline) {
  const DiagramModel::StretchValues values = Model().ReadStretch(stretch);
  if (!values.ok) messages_.ShowMessage(Model().SegmentMessage(stretch));
  // In this order: each may fail, and the first failure is the one that ends the pass.
  const int32_t h = SlopeHalfWidth();
  const int32_t xs = ColumnX(stretch.start_column, values.start_time);
  const int32_t xe = ColumnX(stretch.end_column, values.end_time);
  if (region_) {
    // Slopes reach h beside the ends, hatching one pitch more.
    const int64_t reach = int64_t{h < 0 ? -int64_t{h} : h} + kHatchPitch + 2;
    const auto [low, high] = std::minmax(xs, xe);
    if (high + reach < region_->left || low - reach >= region_->right) return;
  }
  canvas_.SetPenWidth(kWavePenWidth);
  const SegmentGeometry geometry(xs, xe, h, baseline);
  DrawSegmentShape(canvas_, geometry, stretch.state, values.type, stretch.previous_state);
  if (stretch.value) DrawValueLabel(canvas_, geometry, *stretch.value);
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
  const DiagramModel& model = Model();
  const int32_t row_count = model.tables().Signals.RowCount() - SignalsRow::kFirstSignal;
  int32_t band_top = kTopMargin;
  int32_t done = 0;
  for (const DiagramModel::Signal& signal : model.Signals()) {
    if (progress_) progress_(done++, row_count);
    if (!signal.drawn()) continue;
    const int32_t b = WrapAdd(band_top, BandHeight(signal.annotations));
    const bool first = signal.row == SignalsRow::kFirstSignal;
    if (!RowShows(band_top, b, first)) {
      // The row is left out, but what it reads and the font it leaves are as if drawn: a pass
      // fails on the parameters where a whole one does, and the strip of tick labels, measured
      // in the font of the moment, places the rows below alike.
      canvas_.SetFontSize(kNameFontSize);
      const int32_t end_time = model.DrawEndTime().Get();
      const int32_t step = model.DrawStep().Get();
      if (first && step > 0 && end_time >= 0) canvas_.SetFontSize(kLabelFontSize);
      band_top = first ? WrapAdd(b, LabelStripHeight()) : b;
      continue;
    }

    canvas_.SetFontSize(kNameFontSize);
    const std::string name(signal.name);
    canvas_.TextOut(WrapSub(kNameRight, canvas_.TextWidth(name)), WrapSub(b, kNameTop), name);
    const int32_t axis_y = WrapAdd(b, kAxisBelow);
    canvas_.MoveTo(kLeftMargin, band_top);
    canvas_.LineTo(kLeftMargin, axis_y);
    const int32_t end_time = model.DrawEndTime().Get();
    canvas_.LineTo(WrapAdd(XOf(end_time), kAxisOverrun), axis_y);
    const int32_t step = model.DrawStep().Get();
    if (step > 0) DrawTicks(first, b, end_time, step);
    for (const DiagramModel::Stretch& stretch : model.Stretches(signal)) DrawStretch(stretch, b);

    band_top = first ? WrapAdd(b, LabelStripHeight()) : b;
  }
  if (progress_) progress_(row_count, row_count);
}

int64_t DiagramDrawing::RowBottom(int32_t baseline, bool first) const {
  // Boxes and the axis end kAxisBelow under the baseline, ticks kTickLength; the first row's
  // labels hang below its ticks.
  int64_t bottom = int64_t{baseline} + kTickLength + 1;
  if (first) bottom += LabelStripHeight() + kTickLength;
  return bottom;
}

bool DiagramDrawing::RowShows(int32_t band_top, int32_t baseline, bool first) const {
  // A band whose coordinates wrapped is drawn as it comes.
  if (!region_ || band_top > baseline) return true;
  // The pen of 2 px reaches one pixel above the band's top line.
  const int64_t top = int64_t{band_top} - kWavePenWidth;
  return top < region_->bottom && RowBottom(baseline, first) > region_->top;
}

std::optional<DiagramDrawing::Region> DiagramDrawing::SignalRowArea(int32_t row) const {
  const PassScope scope(*this);
  const DiagramModel& model = Model();
  if (row < SignalsRow::kFirstSignal ||
      row - SignalsRow::kFirstSignal >= static_cast<int32_t>(model.Signals().size())) {
    return std::nullopt;
  }
  const size_t i = static_cast<size_t>(row - SignalsRow::kFirstSignal);
  const int32_t baseline = WrapAdd(kTopMargin, index_->bands[i]) +
                           (row > SignalsRow::kFirstSignal ? Wrap(LabelStripHeight()) : 0);
  const int32_t band_top = WrapSub(baseline, BandHeight(model.Signals()[i].annotations));
  const bool first = row == SignalsRow::kFirstSignal;
  return Region{std::numeric_limits<int32_t>::min(), band_top - kWavePenWidth,
                std::numeric_limits<int32_t>::max(),
                Wrap(std::min<int64_t>(RowBottom(baseline, first), INT32_MAX))};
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
      DrawTick(labelled, baseline, XOf(static_cast<int32_t>(t)), t);
    }
    return;
  }
  if (end_time < 0) return;
  const long double scale = Model().Scale().Get();
  const int64_t last = end_time / step;
  const int64_t count = TicksWithX(scale, step, last);
  std::optional<int32_t> label_width;
  if (labelled && count > 0) {
    canvas_.SetFontSize(kLabelFontSize);
    label_width = canvas_.TextWidth(IntToStr((count - 1) * step));
  }
  // Rows that show the same x range show the same ticks: on a surface that holds the whole
  // diagram, every row but the labelled first.
  XRange range = ShowingRange({*extent, baseline, label_width});
  if (region_) {
    const int64_t reach = int64_t{label_width.value_or(0)} + 1;
    range.min = std::max(range.min, int64_t{region_->left} - reach);
    range.max = std::min(range.max, int64_t{region_->right} + reach);
  }
  PassIndex::Ticks& known = index_->ticks;
  if (known.step != step || known.count != count || !(known.range == range)) {
    known = {step, count, range,
             VisibleTicks(scale, step, count, range, nullptr, [this] { canvas_.Working(); })};
  }
  for (const Tick& tick : known.ticks) DrawTick(labelled, baseline, tick.x, tick.time);
  // The first tick without an x fails as drawing it would have.
  if (count <= last) XOf(static_cast<int32_t>(count * step));
}

void DiagramDrawing::DrawTimings() {
  for (const DiagramModel::Annotation& a : Model().Annotations()) {
    const int32_t ts = a.start_time.Get();
    const int32_t te = a.end_time.Get();
    const std::string label = a.Label();
    const int32_t x1 = XOf(ts);
    const int32_t y_start = BaselineOf(a.start_signal);
    const int32_t x2 = XOf(te);
    const int32_t y_end = BaselineOf(a.end_signal);

    canvas_.SetFontSize(kLabelFontSize);
    const int32_t y_a = WrapSub(y_start, BandHeight(a.level));
    // Beside the region by its rows: the label stands in the slot above y_a, the lines reach
    // from the slot of the end signal's band down to the lower of the two signals.
    if (region_) {
      const int64_t top =
          std::min({int64_t{y_a}, int64_t{y_end} - BandHeight(a.level)}) - kSlotHeight;
      const int64_t bottom =
          std::max({int64_t{y_a} + 2 * kDimensionLineBelow, int64_t{y_end}, int64_t{y_start}}) + 1;
      if (bottom < region_->top || top >= region_->bottom) continue;
    }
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
      const int32_t y_from = BaselineOf(a.start_signal);
      const int32_t y_to = WrapSub(y_end, BandHeight(a.level));
      Stroke(canvas_, {{x1, y_from}, {x1, y_to}});
      Stroke(canvas_, {{x2, y_from}, {x2, y_to}});
    }
  }
}

void DiagramDrawing::DrawComments() {
  for (const DiagramModel::Comment& comment : Model().Comments()) {
    const int32_t t = comment.time.Get();
    canvas_.SetFontSize(kCommentFontSize);
    const std::string text(comment.text);
    if (region_) {
      // The text is centred on its signal's row, one slot high at the most.
      const int64_t middle = int64_t{BaselineOf(comment.signal)} - kCommentMiddle;
      if (middle + 2 * kSlotHeight < region_->top || middle - 2 * kSlotHeight >= region_->bottom) {
        XOf(t);  // fails where the whole pass fails
        continue;
      }
    }
    const int32_t width = canvas_.TextWidth(text);
    const int32_t x = WrapSub(XOf(t), width / 2);
    const int32_t b = BaselineOf(comment.signal);
    const int32_t height = canvas_.TextHeight(text);
    canvas_.TextOut(x, WrapAdd(WrapSub(b, kCommentMiddle), height / 2), text);
  }
}

DiagramDrawing::SurfaceNeed DiagramDrawing::MeasureSurfaceNeed() const {
  const PassScope scope(*this);
  const int32_t end_time = Model().DrawEndTime().Get();
  const int32_t width = WrapAdd(XOf(end_time), kRightMargin);
  const CellTable& signals = Model().tables().Signals;
  const int32_t last_signal_row = signals.RowCount() - 2;  // the one above the growth row
  const int32_t height = BaselineOf(signals.Cell(SignalsCol::kName, last_signal_row));
  return {width, height};
}

}  // namespace pulsedex
