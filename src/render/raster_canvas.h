// SPDX-License-Identifier: MIT
// The diagram surface: a white one-bit QImage drawn on with the GDI conventions of the core
// Canvas.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/canvas.h"
#include "render/text_metrics.h"

namespace pulsedex::render {

struct BitView;
struct ThinLine;
class StampCache;

class RasterCanvas : public Canvas {
 public:
  // Larger surfaces raise ResourceError ("Out of system resources"). At one bit a pixel the
  // largest takes 512 MiB.
  static constexpr int32_t kMaxSide = int32_t{1} << 20;
  static constexpr int64_t kMaxPixels = int64_t{1} << 32;

  // No surface yet; the font is the platform default "MS Sans Serif" 8 points, the pen one
  // pixel wide, the brush white and solid, the pen position (0, 0).
  RasterCanvas();
  ~RasterCanvas() override;
  RasterCanvas(const RasterCanvas&) = delete;
  RasterCanvas& operator=(const RasterCanvas&) = delete;
  // The painter is bound to the image it was started on, so moving finishes it first.
  RasterCanvas(RasterCanvas&& other) noexcept;

  bool HasSurface() const { return !image_.isNull(); }
  // The surface, QImage::Format_Mono with colour 0 white and 1 black (as Qt converts a black
  // and white picture to one bit); finishes any drawing in progress, so the pixels are all there.
  const QImage& Image() const {
    EndPainting();
    bits_ = nullptr;  // a copy of the image would share them
    return image_;
  }
  // `part` of the surface (clipped to it) in 32-bit colour, QImage::Format_RGB32, for the
  // screen. Throws ResourceError when the memory for it cannot be had.
  QImage ColorImage(const QRect& part) const;
  // `area` as a one-bit image like the surface, white where it reaches beyond the surface.
  // Throws ResourceError when the memory for it cannot be had.
  QImage Part(const QRect& area) const;
  int32_t Width() const { return image_.isNull() ? 0 : image_.width(); }
  int32_t Height() const { return image_.isNull() ? 0 : image_.height(); }

  // Creates the surface or changes its size. What was drawn stays anchored at the top left;
  // new parts are white; font, pen, brush and pen position are kept. Throws ResourceError
  // and changes nothing when the size cannot be provided (or is not positive).
  void SetSize(int32_t width, int32_t height);
  // Puts back a surface taken with Image() before (a null one: no surface); font, pen, brush and
  // pen position are kept.
  void RestoreImage(QImage image) {
    EndPainting();
    bits_ = nullptr;
    image_ = std::move(image);
    dirty_ = image_.size();
  }

  std::string FontName() const { return text_.FontName(); }
  int32_t PenWidth() const { return pen_width_; }
  uint32_t BrushColor() const { return brush_color_; }
  // The QFont that text is drawn and measured with.
  QFont CurrentFont() const { return text_.CurrentFont(); }

  std::optional<Size> Extent() const override {
    if (image_.isNull()) return std::nullopt;
    return Size{image_.width(), image_.height()};
  }
  void SetFontName(const std::string& name) override;
  void SetFontSize(int32_t points) override;
  int32_t FontSize() const override { return text_.FontSize(); }
  void SetPenWidth(int32_t width) override;
  // The surface holds black and white only: a colour paints black where it is darker than
  // middle grey, as a threshold conversion to one bit has it.
  void SetBrushColor(uint32_t rgb) override;
  void SetBrushStyle(BrushStyle style) override;

  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void LineRun(std::span<const Line> shape, int32_t step, int64_t count) override;
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void TextOut(int32_t x, int32_t y, const std::string& text) override;
  int32_t TextWidth(const std::string& text) override;
  int32_t TextHeight(const std::string& text) override;

 private:
  void PlotThinLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void PlotThinLineRun(const ThinLine& line, int64_t step, int64_t count);
  void PlotThickLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  // The surface's rows for drawing on; a copy of the image handed out since is detached from
  // first.
  BitView Writable();
  // Qt draws only what no stamp serves; one painter serves a run of such calls.
  QPainter& Painter();
  void EndPainting() const;

  QImage image_;
  // The top left part that may hold black since the surface was last made white: the rest is
  // white, and whitening the whole touches only this.
  QSize dirty_{0, 0};
  TextMetrics text_;
  int32_t pen_width_ = 1;
  uint32_t brush_color_ = kWhite;
  BrushStyle brush_style_ = BrushStyle::kSolid;
  int32_t pen_x_ = 0;
  int32_t pen_y_ = 0;
  mutable std::unique_ptr<QPainter> painter_;
  // The surface's bytes, kept from one drawing call to the next rather than taken for each
  // pixel; null when they are to be taken again.
  mutable uchar* bits_ = nullptr;
  std::unique_ptr<StampCache> stamps_;
};

}  // namespace pulsedex::render
