// SPDX-License-Identifier: MIT
#include "render/raster_canvas.h"

#include <QPainter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <new>

#include "core/error.h"
#include "core/int128.h"

namespace pulsedex::render {
namespace {

QColor ToColor(uint32_t rgb) {
  return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>(rgb & 0xFF));
}

// Coordinates reach the whole 32-bit range when a diagram's times wrap. Qt's rectangles hold
// their right and bottom edges as int and its rasterizer works in fixed point, so far-off
// coordinates are first brought in to a margin around the surface, where the visible part of
// what they draw is unchanged.
int64_t Within(int64_t value, int64_t size, int64_t margin) {
  return std::clamp<int64_t>(value, -margin, size + margin);
}

// Beyond this distance from the surface a coordinate is brought in before Qt sees it; nearer,
// Qt draws from the very same points as always.
constexpr int64_t kNearby = int64_t{1} << 20;

bool FarOff(int64_t value, int64_t size) { return value < -kNearby || value > size + kNearby; }

}  // namespace

RasterCanvas::RasterCanvas() = default;

RasterCanvas::~RasterCanvas() { EndPainting(); }

RasterCanvas::RasterCanvas(RasterCanvas&& other) noexcept {
  other.EndPainting();
  image_ = std::move(other.image_);
  text_ = std::move(other.text_);
  pen_width_ = other.pen_width_;
  brush_color_ = other.brush_color_;
  brush_style_ = other.brush_style_;
  pen_x_ = other.pen_x_;
  pen_y_ = other.pen_y_;
}

QPainter& RasterCanvas::Painter() {
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(&image_);
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, false);
  }
  return *painter_;
}

void RasterCanvas::EndPainting() const {
  if (painter_) {
    painter_->end();
    painter_.reset();
  }
}

void RasterCanvas::SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      int64_t{width} * height > kMaxPixels) {
    throw ResourceError(width, height);
  }
  if (!image_.isNull() && image_.width() == width && image_.height() == height) return;
  EndPainting();
  QImage resized;
  try {
    resized = QImage(width, height, QImage::Format_RGB32);
  } catch (const std::bad_alloc&) {
    throw ResourceError(width, height);
  }
  if (resized.isNull()) throw ResourceError(width, height);
  resized.fill(Qt::white);
  if (!image_.isNull()) {
    QPainter painter(&resized);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image_);
  }
  image_ = std::move(resized);
}

void RasterCanvas::SetFontName(const std::string& name) { text_.SetFontName(name); }

void RasterCanvas::SetFontSize(int32_t points) { text_.SetFontSize(points); }

void RasterCanvas::SetPenWidth(int32_t width) { pen_width_ = std::max(1, width); }

void RasterCanvas::SetBrushColor(uint32_t rgb) {
  brush_color_ = rgb & 0xFFFFFF;
  brush_style_ = BrushStyle::kSolid;
}

void RasterCanvas::SetBrushStyle(BrushStyle style) { brush_style_ = style; }

void RasterCanvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (image_.isNull() || right <= left || bottom <= top) return;
  if (brush_style_ != BrushStyle::kSolid) return;
  const auto l = Within(left, image_.width(), 0);
  const auto t = Within(top, image_.height(), 0);
  const auto r = Within(right, image_.width(), 0);
  const auto b = Within(bottom, image_.height(), 0);
  if (r <= l || b <= t) return;
  Painter().fillRect(QRect(static_cast<int>(l), static_cast<int>(t), static_cast<int>(r - l),
                           static_cast<int>(b - t)),
                     ToColor(brush_color_));
}

void RasterCanvas::MoveTo(int32_t x, int32_t y) {
  pen_x_ = x;
  pen_y_ = y;
}

void RasterCanvas::LineTo(int32_t x, int32_t y) {
  if (!image_.isNull() && (x != pen_x_ || y != pen_y_)) {
    if (pen_width_ == 1) {
      PlotThinLine(pen_x_, pen_y_, x, y);
    } else if (pen_width_ == 2 && (x == pen_x_ || y == pen_y_)) {
      // Level lines are most of a waveform; Qt strokes them as general paths. A 2-px square-cap
      // line covers one pixel before its lower end and the row or column before its own.
      const int64_t left = std::min(pen_x_, x) - int64_t{1};
      const int64_t top = std::min(pen_y_, y) - int64_t{1};
      FillBlack(left, top, std::max(pen_x_, x), std::max(pen_y_, y));
    } else {
      PlotThickLine(pen_x_, pen_y_, x, y);
    }
  }
  pen_x_ = x;
  pen_y_ = y;
}

void RasterCanvas::PlotThickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  QPainter& painter = Painter();
  // Square caps close the corners where the strokes of a waveform meet.
  painter.setPen(QPen(Qt::black, pen_width_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  const int64_t width = image_.width();
  const int64_t height = image_.height();
  if (!FarOff(x0, width) && !FarOff(x1, width) && !FarOff(y0, height) && !FarOff(y1, height)) {
    painter.drawLine(QPoint(x0, y0), QPoint(x1, y1));
    return;
  }
  // Clip the centre line to a box a pen and more beyond the surface, so the ends and their caps
  // stay out of sight (Liang-Barsky).
  const long double margin = pen_width_ + 2;
  const long double dx = static_cast<long double>(x1) - x0;
  const long double dy = static_cast<long double>(y1) - y0;
  long double enter = 0;
  long double leave = 1;
  const auto clip = [&](long double p, long double q) {
    // Keeps the part of the line where p * t <= q.
    if (p == 0) return q >= 0;
    const long double t = q / p;
    if (p < 0) {
      enter = std::max(enter, t);
    } else {
      leave = std::min(leave, t);
    }
    return enter <= leave;
  };
  if (!clip(-dx, x0 + margin) || !clip(dx, width + margin - x0) || !clip(-dy, y0 + margin) ||
      !clip(dy, height + margin - y0)) {
    return;
  }
  painter.drawLine(
      QPointF(static_cast<double>(x0 + enter * dx), static_cast<double>(y0 + enter * dy)),
      QPointF(static_cast<double>(x0 + leave * dx), static_cast<double>(y0 + leave * dy)));
}

void RasterCanvas::FillBlack(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, image_.width() - 1);
  bottom = std::min<int64_t>(bottom, image_.height() - 1);
  if (left > right) return;
  for (int64_t y = top; y <= bottom; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(static_cast<int>(y)));
    std::fill(row + left, row + right + 1, 0xFF000000u);
  }
}

// A 1-px line as stepped along its major axis from the start point: step i paints
// (x0 + Along(dx, i), y0 + Along(dy, i)) for i below the step count, so the end point is left
// out, as GDI does in either direction (Qt's aliased lines leave out the right or lower end
// whatever the direction). Halfway cases step late, so lines mirrored about the major axis stay
// mirrored.
struct ThinLine {
  ThinLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
      : x0(x0), y0(y0), dx(x1 - x0), dy(y1 - y0), steps(std::max(std::abs(dx), std::abs(dy))) {}

  // round(delta * i / steps) with halves toward zero; a line may be 2^32 steps long, so the
  // product needs more than 64 bits.
  int64_t Along(int64_t delta, int64_t i) const {
    const Int128 num = Int128{std::abs(delta)} * i;
    const auto q = static_cast<int64_t>((2 * num + steps - 1) / (2 * Int128{steps}));
    return delta < 0 ? -q : q;
  }
  int64_t X(int64_t i) const { return x0 + Along(dx, i); }
  int64_t Y(int64_t i) const { return y0 + Along(dy, i); }

  // Each coordinate moves monotonically with i; the first step in 0..steps at which
  // start + Along(delta, i) has reached bound, going the way delta goes (steps if none has).
  int64_t FirstReaching(int64_t start, int64_t delta, int64_t bound) const {
    int64_t lo = 0;
    int64_t hi = steps;
    while (lo < hi) {
      const int64_t mid = lo + (hi - lo) / 2;
      const int64_t value = start + Along(delta, mid);
      if (delta > 0 ? value >= bound : value <= bound) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    return lo;
  }

  // Narrows [first, last] to the steps whose coordinate start + Along(delta, i) lies in
  // [0, limit), found by bisection rather than walking a line that may be 2^32 pixels long.
  void Narrow(int64_t start, int64_t delta, int64_t limit, int64_t& first, int64_t& last) const {
    if (delta == 0) {
      if (start < 0 || start >= limit) last = -1;
    } else if (delta > 0) {
      first = std::max(first, FirstReaching(start, delta, 0));
      last = std::min(last, FirstReaching(start, delta, limit) - 1);
    } else {
      first = std::max(first, FirstReaching(start, delta, limit - 1));
      last = std::min(last, FirstReaching(start, delta, -1) - 1);
    }
  }

  int64_t x0, y0, dx, dy, steps;
};

namespace {

int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

void RasterCanvas::PlotThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const ThinLine line(x0, y0, x1, y1);
  const int width = image_.width();
  const int height = image_.height();
  int64_t first = 0;
  int64_t last = line.steps - 1;
  line.Narrow(line.x0, line.dx, width, first, last);
  line.Narrow(line.y0, line.dy, height, first, last);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t px = line.X(i);
    const int64_t py = line.Y(i);
    if (px < 0 || py < 0 || px >= width || py >= height) continue;
    reinterpret_cast<QRgb*>(image_.scanLine(static_cast<int>(py)))[px] = 0xFF000000u;
  }
}

void RasterCanvas::LineRun(std::span<const Line> shape, int32_t step, int64_t count) {
  // A few copies are cheaper drawn one by one.
  constexpr int64_t kRunAtOnce = 16;
  if (image_.isNull() || pen_width_ != 1 || step <= 0 || count < kRunAtOnce || shape.empty()) {
    Canvas::LineRun(shape, step, count);
    return;
  }
  for (const Line& l : shape) {
    if (l.x0 != l.x1 || l.y0 != l.y1)
      PlotThinLineRun(ThinLine(l.x0, l.y0, l.x1, l.y1), step, count);
  }
  pen_x_ = static_cast<int32_t>(shape.back().x1 + int64_t{step} * (count - 1));
  pen_y_ = shape.back().y1;
}

void RasterCanvas::PlotThinLineRun(const ThinLine& line, int64_t step, int64_t count) {
  // The line meets each row in one unbroken stretch of pixels, as x moves by at most one per
  // step; the copies paint that stretch shifted by multiples of step, which is one stretch
  // again when it is at least step long.
  const int64_t width = image_.width();
  const int64_t height = image_.height();
  int64_t first = 0;
  int64_t last = line.steps - 1;
  line.Narrow(line.y0, line.dy, height, first, last);
  if (first > last) return;
  const int64_t top = std::min(line.Y(first), line.Y(last));
  const int64_t bottom = std::max(line.Y(first), line.Y(last));
  for (int64_t y = top; y <= bottom; ++y) {
    int64_t from = first;
    int64_t to = last;
    line.Narrow(line.y0 - y, line.dy, 1, from, to);
    if (from > to) continue;
    const int64_t a = std::min(line.X(from), line.X(to));
    const int64_t b = std::max(line.X(from), line.X(to));
    // The copies k whose stretch reaches the surface.
    const int64_t k_first = std::max<int64_t>(0, FloorDiv(-b + step - 1, step));
    const int64_t k_last = std::min(count - 1, FloorDiv(width - 1 - a, step));
    if (k_first > k_last) continue;
    if (b - a + 1 >= step) {
      FillBlack(a + step * k_first, y, b + step * k_last, y);
    } else {
      for (int64_t k = k_first; k <= k_last; ++k) FillBlack(a + step * k, y, b + step * k, y);
    }
  }
}

void RasterCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (image_.isNull()) return;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (int64_t{right} - left < 1 || int64_t{bottom} - top < 1) return;
  // An edge brought in to the margin still lies wholly beside the surface.
  const int64_t margin = int64_t{pen_width_} + 2;
  const auto l = static_cast<int>(Within(left, image_.width(), margin));
  const auto t = static_cast<int>(Within(top, image_.height(), margin));
  const auto r = static_cast<int>(Within(right, image_.width(), margin));
  const auto b = static_cast<int>(Within(bottom, image_.height(), margin));
  if (r - l < 1 || b - t < 1) return;
  QPainter& painter = Painter();
  if (brush_style_ == BrushStyle::kSolid) {
    painter.fillRect(QRect(l, t, r - l, b - t), ToColor(brush_color_));
  }
  // drawRect outlines one pixel past its width and height; GDI's outline ends at right - 1
  // and bottom - 1.
  painter.setPen(QPen(Qt::black, pen_width_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(l, t, r - l - 1, b - t - 1));
}

void RasterCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  if (image_.isNull()) return;
  const QFontMetrics& metrics = text_.Metrics();
  const QString qtext = ToQString(text);
  const int advance = metrics.horizontalAdvance(qtext);
  // Text wholly beside the surface is not laid out at all.
  if (x >= image_.width() || y >= image_.height() || int64_t{x} + advance <= 0 ||
      int64_t{y} + metrics.height() <= 0) {
    return;
  }
  QPainter& painter = Painter();
  if (brush_style_ == BrushStyle::kSolid) {
    painter.fillRect(QRect(x, y, advance, metrics.height()), ToColor(brush_color_));
  }
  painter.setFont(text_.Font());
  painter.setPen(Qt::black);
  painter.drawText(QPoint(x, y + metrics.ascent()), qtext);
}

int32_t RasterCanvas::TextWidth(const std::string& text) { return text_.Width(text); }

int32_t RasterCanvas::TextHeight(const std::string&) { return text_.Height(); }

}  // namespace pulsedex::render
