// SPDX-License-Identifier: MIT
#include "render/painter_canvas.h"

#include <QFontMetrics>
#include <QPen>
#include <algorithm>
#include <new>

#include "render/line_bands.h"

namespace pulsedex::render {
namespace {

QPen StrokePen(int32_t width) {
  // As the SVG document strokes: butt ends for 1-px lines through pixel centres, square ends
  // for wider ones, mitred corners up to four times the width.
  QPen pen(Qt::black, width, Qt::SolidLine, width == 1 ? Qt::FlatCap : Qt::SquareCap,
           Qt::MiterJoin);
  pen.setMiterLimit(4);
  return pen;
}

// Some 800 MB of page in Qt, over twice what the 500 x 5000 diagram of the benchmarks draws.
constexpr int64_t kMostElements = int64_t{1} << 24;

}  // namespace

void PainterCanvas::Count(int64_t elements) {
  elements_ += elements;
  if (elements_ > kMostElements) throw std::bad_alloc();
}

PainterCanvas::PainterCanvas(int32_t width, int32_t height, QPainter& painter)
    : width_(width), height_(height), painter_(painter) {}

void PainterCanvas::SetPenWidth(int32_t width) {
  width = std::max(1, width);
  if (width != pen_width_) FlushPath();
  pen_width_ = width;
}

void PainterCanvas::FlushPath() {
  if (path_.isEmpty()) return;
  painter_.strokePath(path_, StrokePen(pen_width_));
  path_.clear();
  path_has_move_ = false;
}

void PainterCanvas::WhiteBox(double left, double top, double right, double bottom) {
  FlushPath();
  Count(1);
  painter_.fillRect(QRectF(left, top, right - left, bottom - top), Qt::white);
}

void PainterCanvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right <= left || bottom <= top || brush_style_ != BrushStyle::kSolid) return;
  WhiteBox(left, top, right, bottom);
}

void PainterCanvas::MoveTo(int32_t x, int32_t y) {
  pen_x_ = x;
  pen_y_ = y;
  path_has_move_ = false;
}

void PainterCanvas::LineTo(int32_t x, int32_t y) {
  const double offset = pen_width_ == 1 ? 0.5 : 0.0;
  Count(1);
  if (!path_has_move_) {
    path_.moveTo(pen_x_ + offset, pen_y_ + offset);
    path_has_move_ = true;
  }
  path_.lineTo(x + offset, y + offset);
  pen_x_ = x;
  pen_y_ = y;
}

void PainterCanvas::LineRun(std::span<const Line> shape, int32_t step, int64_t count) {
  if (!DrawnAsBands(shape, step, count, pen_width_)) {
    Canvas::LineRun(shape, step, count);
    return;
  }
  FlushPath();
  const int64_t shift = int64_t{step} * (count - 1);
  painter_.setPen(StrokePen(1));
  painter_.setBrush(Qt::black);
  for (const Line& l : shape) {
    Count(4);
    const auto corners = BandCorners(l, shift);
    QPainterPath band;
    band.moveTo(corners[0].x + 0.5, corners[0].y + 0.5);
    for (size_t i = 1; i < corners.size(); ++i) band.lineTo(corners[i].x + 0.5, corners[i].y + 0.5);
    band.closeSubpath();
    painter_.drawPath(band);
  }
  painter_.setBrush(Qt::NoBrush);
  pen_x_ = static_cast<int32_t>(shape.back().x1 + shift);
  pen_y_ = shape.back().y1;
}

void PainterCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (int64_t{right} - left < 1 || int64_t{bottom} - top < 1) return;
  if (brush_style_ == BrushStyle::kSolid) WhiteBox(left, top, right, bottom);
  FlushPath();
  // The outline lies inside the rectangle, ending at right - 1 and bottom - 1; one no wider than
  // the pen has none, as an SVG rectangle of no size draws nothing.
  const double w = pen_width_;
  const double width = static_cast<double>(right) - left - w;
  const double height = static_cast<double>(bottom) - top - w;
  if (width <= 0 || height <= 0) return;
  Count(1);
  QPainterPath outline;
  outline.addRect(QRectF(left + w / 2, top + w / 2, width, height));
  painter_.strokePath(outline, StrokePen(pen_width_));
}

void PainterCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  const QFontMetrics& metrics = text_.Metrics();
  if (brush_style_ == BrushStyle::kSolid) {
    WhiteBox(x, y, static_cast<double>(x) + text_.Width(text),
             static_cast<double>(y) + metrics.height());
  }
  FlushPath();
  Count(1);
  painter_.setFont(text_.Font());
  painter_.setPen(Qt::black);
  painter_.drawText(QPointF(x, y + metrics.ascent()), ToQString(text));
}

}  // namespace pulsedex::render
