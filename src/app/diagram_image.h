// SPDX-License-Identifier: MIT
// The picture control `Diagram`: shows the diagram surface unscaled from its top-left corner,
// without scrolling. The surface (and its canvas with font, pen and brush) lives here.
#pragma once

#include <QWidget>
#include <cstdint>

#include "render/raster_canvas.h"

namespace pulsedex::app {

class DiagramImage : public QWidget {
  Q_OBJECT

 public:
  static constexpr int32_t kDesignWidth = 784;
  static constexpr int32_t kDesignHeight = 477;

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
  bool EverShown() const { return ever_shown_; }

  // The area the layout gives the control (the visible area of the diagram tab).
  void SetLaidOutSize(QSize size) { laid_out_ = size; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  render::RasterCanvas surface_;
  bool ever_shown_ = false;
  int32_t width_ = kDesignWidth;
  int32_t height_ = kDesignHeight;
  QSize laid_out_;
};

}  // namespace pulsedex::app
