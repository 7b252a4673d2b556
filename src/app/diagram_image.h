// SPDX-License-Identifier: MIT
// The picture control `Diagram`: shows the diagram surface from its top-left corner at the view's
// zoom, inside a scroll area. The surface (and its canvas with font, pen and brush) lives here;
// the widget is as large as the zoomed surface, while the build's sizing sees the visible area.
#pragma once

#include <QWidget>
#include <cstdint>

#include "render/picture.h"
#include "render/raster_canvas.h"

class QScrollArea;

namespace pulsedex::app {

// The picture control's size at design: the diagram page's client area, which the control fills
// and the data page's box is as tall as.
constexpr int32_t kDesignWidth = 784;
constexpr int32_t kDesignHeight = 477;
// What the command-line tool draws is this window's first build.
static_assert(kDesignWidth == render::kFirstBuildWidth &&
              kDesignHeight == render::kFirstBuildHeight);

class DiagramImage : public QWidget {
  Q_OBJECT

 public:
  explicit DiagramImage(QWidget* parent = nullptr);

  // The surface's canvas; it has no picture until the first build creates one.
  render::RasterCanvas& Surface() { return surface_; }
  const render::RasterCanvas& Surface() const { return surface_; }

  // The control's width and height as the build command sees them: while the control has never
  // been shown, the design size (or what a build set); afterwards the area it is laid out to,
  // which is the tab's client area, so setting them has no lasting effect.
  int32_t ControlWidth() const;
  int32_t ControlHeight() const;
  void SetControlWidth(int32_t width);
  void SetControlHeight(int32_t height);

  // The area the layout gives the control (the visible area of the diagram tab).
  void SetLaidOutSize(QSize size) { laid_out_ = size; }

  // After a build: the widget takes the zoomed surface's size and repaints.
  void SurfaceChanged();
  // The view's zoom; the surface and what is saved or copied stay as they are. The keys zoom
  // around the middle of the part of the drawing in view, so that the drawing stays in view
  // however much white surface lies beside it; the wheel zooms around the pointer.
  double Zoom() const { return zoom_; }
  void SetZoom(double zoom);
  // `anchor` in this widget's coordinates: the surface point under it stays where it is seen.
  void ZoomAround(double zoom, QPointF anchor);
  // The largest zoom step at which the whole drawing fits the visible area, with it in the middle.
  void FitDrawing();
  // The surface's drawn (black) pixels' bounding box in surface pixels; empty when none.
  QRect InkRect() const;
  // The step after `zoom` in `direction` (+1 larger, -1 smaller), within the steps offered.
  static double NextZoom(double zoom, int direction);

 Q_SIGNALS:
  // The surface's size or the zoom changed.
  void ViewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  QScrollArea* Scroll() const;
  // The visible part of this widget, in its coordinates.
  QRect VisibleRect() const;

  render::RasterCanvas surface_;
  bool ever_shown_ = false;
  int32_t width_ = kDesignWidth;
  int32_t height_ = kDesignHeight;
  QSize laid_out_;
  double zoom_ = 1.0;
};

}  // namespace pulsedex::app
