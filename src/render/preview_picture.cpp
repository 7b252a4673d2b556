// SPDX-License-Identifier: MIT
#include "render/preview_picture.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/diagram_geometry.h"
#include "core/polled_canvas.h"
#include "render/painter_canvas.h"
#include "render/raster_canvas.h"

namespace pulsedex::render {
namespace {

// A surface rectangle in the view's logical pixels, rounded outward.
QRect ToView(const PreviewView& view, double left, double top, double right, double bottom) {
  // Clamped before the cast, because converting a double outside int's range is undefined; 1e9
  // leaves room to subtract the origin.
  const auto edge = [](double v) { return static_cast<int>(std::clamp(v, -1e9, 1e9)); };
  const int l = edge(std::floor(left * view.zoom)) - view.origin.x();
  const int t = edge(std::floor(top * view.zoom)) - view.origin.y();
  const int r = edge(std::ceil(right * view.zoom)) - view.origin.x();
  const int b = edge(std::ceil(bottom * view.zoom)) - view.origin.y();
  // Both corners belong to a QRect, so the area errs on the large side: at zoom 0.5 and origin 0,
  // rows 3 to 9 give 1 to 5, five pixels high.
  return QRect(QPoint(l, t), QPoint(r, b));
}

}  // namespace

QImage NewPreviewImage(const PreviewView& view) {
  const QSize pixels(static_cast<int>(std::ceil(view.size.width() * view.pixel_ratio)),
                     static_cast<int>(std::ceil(view.size.height() * view.pixel_ratio)));
  // An empty view still gets one pixel, since a painter cannot begin on a null image.
  QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image.setDevicePixelRatio(view.pixel_ratio);
  image.fill(Qt::white);
  return image;
}

void DrawPreview(QImage& image, const PreviewView& view, const QRect& area,
                 const DiagramModel& model, DiagramDrawing::SurfaceNeed need,
                 const std::function<void()>& poll) {
  const QRect part = area & QRect(QPoint(0, 0), view.size);
  if (part.isEmpty()) return;
  QPainter painter(&image);
  painter.setClipRect(part);
  // Laid down before the pass, so grey remains wherever the drawing's surface does not reach.
  painter.fillRect(part, QColor(0xE0, 0xE0, 0xE0));
  // Lines stay sharp at any pixel ratio; the text is smoothed.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  // Translating before scaling puts the origin in zoomed pixels: at zoom 2 and origin 100, surface
  // x 60 lands on 60 * 2 - 100 = 20.
  painter.translate(-view.origin);
  painter.scale(view.zoom, view.zoom);
  // The part in surface pixels, a pixel wider all round for the rounding.
  const auto to_surface = [&](int v, int origin, bool up) {
    // Undoes the painter's transform: view x 20 at origin 100 and zoom 2 is surface x 60, widened
    // to 59 as a left edge or 61 as a right one.
    const double s = (v + origin) / view.zoom;
    const double r = up ? std::ceil(s) + 1 : std::floor(s) - 1;
    return static_cast<int32_t>(std::clamp<double>(r, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
  };
  const DiagramDrawing::Region region{to_surface(part.left(), view.origin.x(), false),
                                      to_surface(part.top(), view.origin.y(), false),
                                      to_surface(part.right() + 1, view.origin.x(), true),
                                      to_surface(part.bottom() + 1, view.origin.y(), true)};
  PainterCanvas canvas(need.width, need.height, painter);
  // Calling an empty std::function throws, so a missing poll becomes one that does nothing.
  PolledCanvas polled(
      canvas, poll ? poll : [] {});
  SilentSink messages;
  DiagramDrawing drawing(model, polled, messages);
  drawing.set_region(region);
  drawing.DrawDiagram(need.width, need.height);
  canvas.Finish();
}

QRect ChangedArea(const DocumentChange& change, const DiagramModel& model,
                  const PreviewView& view) {
  const QRect whole(QPoint(0, 0), view.size);
  const std::optional<std::vector<int32_t>> rows = change.SignalStateRowsOnly();
  // No list means the change is not confined to state rows; an empty list instead falls through to
  // an empty rectangle.
  if (!rows) return whole;
  // Measured with the fonts of a build; a slot's height around each row covers what the fonts
  // of the moment can move.
  RasterCanvas measuring;
  SilentSink messages;
  const DiagramDrawing drawing(model, measuring, messages);
  QRect changed;
  for (const int32_t row : *rows) {
    const std::optional<DiagramDrawing::Region> area = drawing.SignalRowArea(row);
    if (!area) return whole;
    // Left and right are zero because only the band's top and height are used.
    const QRect band = ToView(view, 0, static_cast<double>(area->top) - kSlotHeight, 0,
                              static_cast<double>(area->bottom) + kSlotHeight);
    // The union is one rectangle, so rows lying between two changed ones are redrawn too.
    changed |= QRect(0, band.top(), view.size.width(), band.height());
  }
  return changed & whole;
}

double FitZoom(DiagramDrawing::SurfaceNeed need, QSize size) {
  if (need.width <= 0 || need.height <= 0 || size.isEmpty()) return 1;
  // The tighter side decides: 2000 x 500 into 1000 x 500 gives min(0.5, 1) = 0.5.
  const double zoom = std::min(static_cast<double>(size.width()) / need.width,
                               static_cast<double>(size.height()) / need.height);
  // At the lower limit a very large surface still overflows the view: 100000 into 1000 would need
  // 0.01, but gets 1/64.
  return std::clamp(zoom, kLeastPreviewZoom, kLargestPreviewZoom);
}

}  // namespace pulsedex::render
