// SPDX-License-Identifier: MIT
#include "app/printing.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>
#include <cmath>

#include "core/error.h"

namespace pulsedex::app {

namespace {

// The pixels of the picture per inch at its natural size, the screen's.
constexpr double kPictureDpi = 96.0;
// White around the drawing, in picture pixels.
constexpr int32_t kPrintMargin = 8;

}  // namespace

QRect PrintedPart(const render::BuiltDiagram& built, QSize surface) {
  const auto [left, top, width, height] =
      render::BuiltPictureBounds(built, surface.width(), surface.height(), kPrintMargin);
  return QRect(left, top, width, height);
}

void TurnPageFor(QPrinter& printer, QSize picture) {
  // A square picture gets portrait. Call this before PrintDiagram, which takes its scale from the
  // page as it is then.
  printer.setPageOrientation(picture.width() > picture.height() ? QPageLayout::Landscape
                                                                : QPageLayout::Portrait);
}

void PrintDiagram(QPrinter& printer, const render::BuiltDiagram& built, QSize surface,
                  bool actual_size) {
  QPainter painter;
  if (!painter.begin(&printer)) throw Error("Printer is not valid");
  const QRect part = PrintedPart(built, surface);
  const QRectF page = printer.pageRect(QPrinter::DevicePixel);
  // Device pixels per picture pixel: a printer at 600 dots an inch gives 6.25.
  const double natural = printer.resolution() / kPictureDpi;
  // The smaller ratio is taken so that both sides fit.
  const double scale =
      actual_size ? natural : std::min(page.width() / part.width(), page.height() / part.height());
  // The part of the picture one page holds, in picture pixels.
  const double tile_w = page.width() / scale;
  const double tile_h = page.height() / scale;
  // At 6.25, a page 4800 device pixels wide holds 768 picture pixels: a part 1536 wide takes 2
  // columns, one of 1600 takes 3. Subtracting 1e-9 keeps a rounding error from adding an empty
  // page.
  const int columns = actual_size ? static_cast<int>(std::ceil(part.width() / tile_w - 1e-9)) : 1;
  const int rows = actual_size ? static_cast<int>(std::ceil(part.height() / tile_h - 1e-9)) : 1;
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // Beginning the painter has already opened the first page.
      if (row + column > 0) printer.newPage();
      painter.save();
      // Set before scaling, so it is in device pixels; it keeps the neighbouring tiles' drawing
      // off this page.
      painter.setClipRect(QRectF(0, 0, page.width(), page.height()));
      painter.scale(scale, scale);
      // After scaling, the shift is in picture pixels and brings this tile's corner to the page's
      // origin.
      painter.translate(-part.left() - column * tile_w, -part.top() - row * tile_h);
      render::PaintBuiltPicture(built, surface.width(), surface.height(), painter);
      painter.restore();
    }
  }
  painter.end();
}

}  // namespace pulsedex::app
