// SPDX-License-Identifier: MIT
#include "app/diagram_image.h"

#include <QPaintEvent>
#include <QPainter>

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

void DiagramImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().color(QPalette::Window));
  if (surface_.HasSurface()) painter.drawImage(QPoint(0, 0), surface_.Image());
}

}  // namespace pulsedex::app
