// SPDX-License-Identifier: MIT
#include "render/raster_canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QString>
#include <algorithm>
#include <cmath>
#include <new>

#include "core/error.h"

namespace pulsedex::render {
namespace {

QColor ToColor(uint32_t rgb) {
  return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>(rgb & 0xFF));
}

QString ToQString(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

int32_t PointsToPixels(int32_t points) {
  return static_cast<int32_t>(std::lround(static_cast<double>(points) * 96.0 / 72.0));
}

RasterCanvas::RasterCanvas() = default;

RasterCanvas::~RasterCanvas() { EndPainting(); }

RasterCanvas::RasterCanvas(RasterCanvas&& other) noexcept {
  other.EndPainting();
  image_ = std::move(other.image_);
  font_name_ = std::move(other.font_name_);
  font_points_ = other.font_points_;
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

void RasterCanvas::FontChanged() {
  font_.reset();
  metrics_.reset();
}

const QFontMetrics& RasterCanvas::Metrics() const {
  if (!metrics_) {
    font_ = CurrentFont();
    metrics_.emplace(*font_);
  }
  return *metrics_;
}

void RasterCanvas::SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
      int64_t{width} * height > kMaxPixels) {
    throw ResourceError();
  }
  if (!image_.isNull() && image_.width() == width && image_.height() == height) return;
  EndPainting();
  QImage resized;
  try {
    resized = QImage(width, height, QImage::Format_RGB32);
  } catch (const std::bad_alloc&) {
    throw ResourceError();
  }
  if (resized.isNull()) throw ResourceError();
  resized.fill(Qt::white);
  if (!image_.isNull()) {
    QPainter painter(&resized);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, image_);
  }
  image_ = std::move(resized);
}

QFont RasterCanvas::CurrentFont() const {
  QFont font(ToQString(font_name_));
  font.setPixelSize(std::max(1, PointsToPixels(std::abs(font_points_))));
  font.setStyleStrategy(QFont::NoAntialias);
  font.setKerning(false);
  return font;
}

void RasterCanvas::SetFontName(const std::string& name) {
  if (name != font_name_) FontChanged();
  font_name_ = name;
}

void RasterCanvas::SetFontSize(int32_t points) {
  if (points != font_points_) FontChanged();
  font_points_ = points;
}

void RasterCanvas::SetPenWidth(int32_t width) { pen_width_ = std::max(1, width); }

void RasterCanvas::SetBrushColor(uint32_t rgb) {
  brush_color_ = rgb & 0xFFFFFF;
  brush_style_ = BrushStyle::kSolid;
}

void RasterCanvas::SetBrushStyle(BrushStyle style) { brush_style_ = style; }

void RasterCanvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (image_.isNull() || right <= left || bottom <= top) return;
  if (brush_style_ != BrushStyle::kSolid) return;
  Painter().fillRect(QRect(left, top, right - left, bottom - top), ToColor(brush_color_));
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
      QPainter& painter = Painter();
      // Square caps close the corners where the strokes of a waveform meet.
      painter.setPen(QPen(Qt::black, pen_width_, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
      painter.drawLine(QPoint(pen_x_, pen_y_), QPoint(x, y));
    }
  }
  pen_x_ = x;
  pen_y_ = y;
}

void RasterCanvas::FillBlack(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  left = std::max<int64_t>(left, 0);
  top = std::max<int64_t>(top, 0);
  right = std::min<int64_t>(right, image_.width() - 1);
  bottom = std::min<int64_t>(bottom, image_.height() - 1);
  for (int64_t y = top; y <= bottom; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image_.scanLine(static_cast<int>(y)));
    std::fill(row + left, row + right + 1, 0xFF000000u);
  }
}

void RasterCanvas::PlotThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Stepping along the major axis from the start point, every pixel but the end point's, as
  // GDI does in either direction (Qt's aliased lines leave out the right or lower end
  // whatever the direction). Halfway cases step late, so lines mirrored about the major axis
  // stay mirrored.
  const int64_t dx = int64_t{x1} - x0;
  const int64_t dy = int64_t{y1} - y0;
  const int64_t steps = std::max(std::abs(dx), std::abs(dy));
  const int width = image_.width();
  const int height = image_.height();
  const auto along = [steps](int64_t delta, int64_t i) {
    // round(delta * i / steps) with halves toward zero.
    const int64_t num = std::abs(delta) * i;
    const int64_t q = (2 * num + steps - 1) / (2 * steps);
    return delta < 0 ? -q : q;
  };
  // Each coordinate moves monotonically with i, so the steps that land on the surface form
  // one run; find it by bisection rather than walking a line that may be 2^32 pixels long.
  int64_t first = 0;
  int64_t last = steps - 1;
  const auto narrow = [&](int64_t start, int64_t delta, int64_t limit) {
    if (delta == 0) {
      if (start < 0 || start >= limit) last = -1;
      return;
    }
    const auto inside_from = [&](int64_t bound, bool rising) {
      // The first i with start + along(delta, i) >= bound (rising) or < bound (falling).
      int64_t lo = 0;
      int64_t hi = steps;
      while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const int64_t value = start + along(delta, mid);
        if (rising ? value >= bound : value < bound) {
          hi = mid;
        } else {
          lo = mid + 1;
        }
      }
      return lo;
    };
    if (delta > 0) {
      first = std::max(first, inside_from(0, true));
      last = std::min(last, inside_from(limit, true) - 1);
    } else {
      first = std::max(first, inside_from(limit, false));
      last = std::min(last, inside_from(0, false) - 1);
    }
  };
  narrow(x0, dx, width);
  narrow(y0, dy, height);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t px = x0 + along(dx, i);
    const int64_t py = y0 + along(dy, i);
    if (px < 0 || py < 0 || px >= width || py >= height) continue;
    reinterpret_cast<QRgb*>(image_.scanLine(static_cast<int>(py)))[px] = 0xFF000000u;
  }
}

void RasterCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (image_.isNull()) return;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right - left < 1 || bottom - top < 1) return;
  QPainter& painter = Painter();
  if (brush_style_ == BrushStyle::kSolid) {
    painter.fillRect(QRect(left, top, right - left, bottom - top), ToColor(brush_color_));
  }
  // drawRect outlines one pixel past its width and height; GDI's outline ends at right - 1
  // and bottom - 1.
  painter.setPen(QPen(Qt::black, pen_width_, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void RasterCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  if (image_.isNull()) return;
  const QFontMetrics& metrics = Metrics();
  const QString qtext = ToQString(text);
  QPainter& painter = Painter();
  if (brush_style_ == BrushStyle::kSolid) {
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(qtext), metrics.height()),
                     ToColor(brush_color_));
  }
  painter.setFont(*font_);
  painter.setPen(Qt::black);
  painter.drawText(QPoint(x, y + metrics.ascent()), qtext);
}

int32_t RasterCanvas::TextWidth(const std::string& text) {
  return Metrics().horizontalAdvance(ToQString(text));
}

int32_t RasterCanvas::TextHeight(const std::string& text) {
  (void)text;
  return Metrics().height();
}

}  // namespace pulsedex::render
