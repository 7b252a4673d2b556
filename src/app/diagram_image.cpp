// SPDX-License-Identifier: MIT
#include "app/diagram_image.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <bit>
#include <cmath>
#include <iterator>

namespace pulsedex::app {

// Shows a one-bit drawing surface at a chosen zoom and keeps the enclosing scroll area in step
// with it. The zoom methods all end in ZoomAround, which changes zoom_, lets SurfaceChanged resize
// the widget, and then scrolls. Painting converts just the exposed part of the surface to colour
// and scales it in one of three ways, depending on the zoom. Until the widget is first shown, the
// size reported to the build is a stored one; afterwards it comes from the layout.
DiagramImage::DiagramImage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Diagram"));
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  // Qt does not clear the background under this attribute, so paintEvent has to fill the whole
  // exposed area itself.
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
  // Never reset: hiding the widget later does not bring the stored size back.
  ever_shown_ = true;
  QWidget::showEvent(event);
}

namespace {
constexpr double kZooms[] = {0.25, 0.5, 1, 2, 3, 4, 6, 8};
}  // namespace

// The comparisons are strict, so a zoom that is itself a step moves on to its neighbour: from 1,
// up gives 2 and down gives 0.5. At the ends the step stays, 8 going up and 0.25 going down. Any
// direction that is not positive counts as down.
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

QScrollArea* DiagramImage::Scroll() const {
  // The scroll area is not the direct parent, as its viewport lies between, so the search climbs
  // the ancestors.
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(w)) return scroll;
  }
  return nullptr;
}

QRect DiagramImage::VisibleRect() const {
  const QScrollArea* scroll = Scroll();
  if (scroll == nullptr) return rect();
  // The scroll bar values are the widget coordinates of the viewport's top-left corner. The
  // intersection matters when the widget is smaller than the viewport.
  return QRect(QPoint(scroll->horizontalScrollBar()->value(), scroll->verticalScrollBar()->value()),
               scroll->viewport()->size()) &
         rect();
}

QRect DiagramImage::InkRect() const {
  if (!surface_.HasSurface()) return {};
  const QImage& image = surface_.Image();  // one bit a pixel, 1 black, leftmost bit first
  const int width = image.width();
  const int full_bytes = width / 8;
  // Keeps the pixels of a partly used last byte and drops its padding bits, which could otherwise
  // count as ink. For a width of 13, 13 % 8 = 5 and the low byte of 0xFF00 >> 5 is 0xF8, the five
  // leftmost bits. With a width divisible by 8 the mask is not used.
  const uchar tail_mask = static_cast<uchar>(0xFF00 >> (width % 8));
  int top = -1, bottom = -1, left = width, right = -1;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* row = image.constScanLine(y);
    const auto byte = [&](int i) -> uchar { return i < full_bytes ? row[i] : row[i] & tail_mask; };
    const int bytes = full_bytes + (width % 8 != 0 ? 1 : 0);
    int first = 0;
    while (first < bytes && byte(first) == 0) ++first;
    if (first == bytes) continue;
    // The backward scan needs no lower bound, because the row is known to hold a byte that is not
    // zero.
    int last = bytes - 1;
    while (byte(last) == 0) --last;
    if (top < 0) top = y;
    bottom = y;
    // With 0x10 in byte 2, the left edge is 16 + 3 = 19 and the right edge 16 + 7 - 4 = 19: the
    // same single pixel from both sides.
    left = std::min(left, first * 8 + std::countl_zero(byte(first)));
    right = std::max(right, last * 8 + 7 - std::countr_zero(byte(last)));
  }
  if (top < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

void DiagramImage::SetZoom(double zoom) {
  // The middle of the drawing's part in view; of the whole drawing when none of it is in view.
  const QRect visible = VisibleRect();
  const QRect ink = InkRect();
  // QRect corners are inclusive, so the right and bottom edges are scaled one past the ink and
  // then stepped back: pixel 9 at zoom 2 ends at 10 * 2 - 1 = 19, not 18.
  const QRect ink_shown(
      QPoint(static_cast<int>(ink.left() * zoom_), static_cast<int>(ink.top() * zoom_)),
      QPoint(static_cast<int>((ink.right() + 1) * zoom_) - 1,
             static_cast<int>((ink.bottom() + 1) * zoom_) - 1));
  QPointF anchor = QRectF(visible).center();
  if (!ink.isEmpty()) {
    const QRect part = ink_shown & visible;
    anchor = QRectF(part.isEmpty() ? ink_shown : part).center();
  }
  ZoomAround(zoom, anchor);
}

void DiagramImage::ZoomAround(double zoom, QPointF anchor) {
  if (zoom == zoom_) return;
  QScrollArea* scroll = Scroll();
  // Both positions must be taken before zoom_ and the scroll bars change, since they describe the
  // old view.
  const QPointF on_surface = anchor / zoom_;
  const QPointF in_view = scroll == nullptr ? QPointF() : anchor - QPointF(VisibleRect().topLeft());
  zoom_ = zoom;
  // Resizes the widget before scrolling; the scroll bars would otherwise clamp the new values to
  // the old range.
  SurfaceChanged();
  if (scroll != nullptr) {
    // With the view's left edge at 100 and the anchor at 300, going from zoom 1 to 2 gives 300 * 2
    // - 200 = 400. The anchored point now lies at 600, still 200 from the left edge.
    scroll->horizontalScrollBar()->setValue(static_cast<int>(on_surface.x() * zoom_ - in_view.x()));
    scroll->verticalScrollBar()->setValue(static_cast<int>(on_surface.y() * zoom_ - in_view.y()));
  }
}

void DiagramImage::FitDrawing() {
  if (!surface_.HasSurface()) return;
  const QScrollArea* scroll = Scroll();
  const QSize room = scroll != nullptr ? scroll->viewport()->size() : size();
  constexpr int kMargin = 8;
  const QRect whole(0, 0, surface_.Width(), surface_.Height());
  QRect ink = InkRect();
  ink = ink.isEmpty() ? whole : ink.adjusted(-kMargin, -kMargin, kMargin, kMargin) & whole;
  double fit = kZooms[0];
  // The steps ascend, so the last one that fits is the largest. Ink of 500 x 300 in a room of 1100
  // x 700 gets 2, as 3 would need 1500 across. If none fits, the smallest step stays.
  for (double z : kZooms) {
    if (ink.width() * z <= room.width() && ink.height() * z <= room.height()) fit = z;
  }
  const QPointF centre = QRectF(ink).center();
  ZoomAround(fit, centre * zoom_);
  // Scrolls again even after ZoomAround, which returns early when the zoom is unchanged and
  // otherwise keeps the centre where it was seen, not in the middle of the view.
  if (scroll != nullptr) {
    scroll->horizontalScrollBar()->setValue(
        static_cast<int>(centre.x() * zoom_ - room.width() / 2.0));
    scroll->verticalScrollBar()->setValue(
        static_cast<int>(centre.y() * zoom_ - room.height() / 2.0));
  }
}

void DiagramImage::SurfaceChanged() {
  const QSize size = surface_.HasSurface()
                         ? QSize(static_cast<int>(std::ceil(surface_.Width() * zoom_)),
                                 static_cast<int>(std::ceil(surface_.Height() * zoom_)))
                         : QSize(0, 0);
  if (size != this->size()) resize(size);
  update();
  Q_EMIT ViewChanged();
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
    // The two extra pixels make up for both divisions rounding down. At zoom 4, an exposed span
    // from 3 to 8 touches surface pixels 0 to 2, while 6 / 4 alone gives a width of 1.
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
  // The source is shifted because the image starts at the corner of `taken`. At zoom 0.5, an
  // exposed x of 10 reads from surface x 20; the image begins at 19, so the source starts at 1
  // within it.
  painter.drawImage(QRectF(source.topLeft() * zoom_, source.size() * zoom_),
                    surface_.ColorImage(taken), source.translated(-taken.topLeft()));
}

}  // namespace pulsedex::app
