// SPDX-License-Identifier: MIT
#include "app/diagram_image.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <iterator>

namespace pulsedex::app {

DiagramImage::DiagramImage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Diagram"));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int32_t DiagramImage::ControlWidth() const {
  if (!ever_shown_) return width_;
  return laid_out_.isValid() ? laid_out_.width() : width();
}

int32_t DiagramImage::ControlHeight() const {
  if (!ever_shown_) return height_;
  return laid_out_.isValid() ? laid_out_.height() : height();
}

void DiagramImage::SetControlWidth(int32_t width) {
  if (!ever_shown_) width_ = width;  // otherwise the layout puts it back at once
}

void DiagramImage::SetControlHeight(int32_t height) {
  if (!ever_shown_) height_ = height;
}

void DiagramImage::showEvent(QShowEvent* event) {
  ever_shown_ = true;
  QWidget::showEvent(event);
}

namespace {
constexpr double kZooms[] = {0.25, 0.5, 1, 2, 3, 4, 6, 8};
}  // namespace

double DiagramImage::NextZoom(double zoom, int direction) {
  if (direction > 0) {
    for (double z : kZooms) {
      if (z > zoom) return z;
    }
    return std::size(kZooms) > 0 ? kZooms[std::size(kZooms) - 1] : zoom;
  }
  for (auto it = std::rbegin(kZooms); it != std::rend(kZooms); ++it) {
    if (*it < zoom) return *it;
  }
  return kZooms[0];
}

void DiagramImage::SetZoom(double zoom) {
  if (zoom == zoom_) return;
  // Keep the middle of what is visible in the middle.
  QScrollArea* scroll = nullptr;
  for (QWidget* w = parentWidget(); w != nullptr && scroll == nullptr; w = w->parentWidget()) {
    scroll = qobject_cast<QScrollArea*>(w);
  }
  QPointF centre;
  if (scroll != nullptr) {
    const QSize view = scroll->viewport()->size();
    centre = QPointF(scroll->horizontalScrollBar()->value() + view.width() / 2.0,
                     scroll->verticalScrollBar()->value() + view.height() / 2.0) /
             zoom_;
  }
  zoom_ = zoom;
  SurfaceChanged();
  if (scroll != nullptr) {
    const QSize view = scroll->viewport()->size();
    scroll->horizontalScrollBar()->setValue(
        static_cast<int>(centre.x() * zoom_ - view.width() / 2.0));
    scroll->verticalScrollBar()->setValue(
        static_cast<int>(centre.y() * zoom_ - view.height() / 2.0));
  }
}

void DiagramImage::SurfaceChanged() {
  const QSize size = surface_.HasSurface()
                         ? QSize(static_cast<int>(std::ceil(surface_.Width() * zoom_)),
                                 static_cast<int>(std::ceil(surface_.Height() * zoom_)))
                         : QSize(0, 0);
  if (size != this->size()) resize(size);
  update();
}

void DiagramImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect exposed = event->rect();
  painter.fillRect(exposed, palette().color(QPalette::Window));
  if (!surface_.HasSurface()) return;
  // Only the part of the surface that the exposed area shows is taken in colour: the whole
  // surface in colour would take 32 times its memory.
  const QRect whole(0, 0, surface_.Width(), surface_.Height());
  if (zoom_ == 1.0) {
    const QRect shown = exposed & whole;
    if (!shown.isEmpty()) painter.drawImage(shown.topLeft(), surface_.ColorImage(shown));
    return;
  }
  if (zoom_ >= 1.0) {
    // Whole surface pixels as squares of zoom x zoom screen pixels: lines stay crisp.
    const int z = static_cast<int>(zoom_);
    const QRect source(exposed.x() / z, exposed.y() / z, exposed.width() / z + 2,
                       exposed.height() / z + 2);
    const QRect clipped = source & whole;
    if (clipped.isEmpty()) return;
    const QImage part = surface_.ColorImage(clipped);
    painter.drawImage(QRect(clipped.topLeft() * z, clipped.size() * z), part, part.rect());
    return;
  }
  // Smaller than the surface: averaged, so thin lines stay visible as grey. A pixel more on each
  // side gives the averaging the neighbours it reads.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  const QRectF source = QRectF(exposed.x() / zoom_, exposed.y() / zoom_, exposed.width() / zoom_,
                               exposed.height() / zoom_) &
                        QRectF(whole);
  const QRect taken = source.toAlignedRect().adjusted(-1, -1, 1, 1) & whole;
  if (taken.isEmpty()) return;
  painter.drawImage(QRectF(source.topLeft() * zoom_, source.size() * zoom_),
                    surface_.ColorImage(taken), source.translated(-taken.topLeft()));
}

}  // namespace pulsedex::app
