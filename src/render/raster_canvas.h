// SPDX-License-Identifier: MIT
// The diagram surface: a white QImage drawn on with the GDI conventions of the core Canvas.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/canvas.h"
#include "render/text_metrics.h"

namespace pulsedex::render {

struct ThinLine;

class RasterCanvas : public Canvas {
 public:
  // Larger surfaces raise ResourceError ("Out of system resources").
  static constexpr int32_t kMaxSide = 32767;
  static constexpr int64_t kMaxPixels = int64_t{512} * 1024 * 1024;

  // No surface yet; the font is the platform default "MS Sans Serif" 8 points, the pen one
  // pixel wide, the brush white and solid, the pen position (0, 0).
  RasterCanvas();
  ~RasterCanvas() override;
  RasterCanvas(const RasterCanvas&) = delete;
  RasterCanvas& operator=(const RasterCanvas&) = delete;
  // The painter is bound to the image it was started on, so moving finishes it first.
  RasterCanvas(RasterCanvas&& other) noexcept;

  bool HasSurface() const { return !image_.isNull(); }
  // Finishes any drawing in progress, so the pixels are all there.
  const QImage& Image() const {
    EndPainting();
    return image_;
  }
  int32_t Width() const { return image_.isNull() ? 0 : image_.width(); }
  int32_t Height() const { return image_.isNull() ? 0 : image_.height(); }

  // Creates the surface or changes its size. What was drawn stays anchored at the top left;
  // new parts are white; font, pen, brush and pen position are kept. Throws ResourceError
  // and changes nothing when the size cannot be provided (or is not positive).
  void SetSize(int32_t width, int32_t height);

  std::string FontName() const { return text_.FontName(); }
  int32_t PenWidth() const { return pen_width_; }
  uint32_t BrushColor() const { return brush_color_; }
  BrushStyle BrushStyleValue() const { return brush_style_; }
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
  // Paints the pixels from (left, top) to (right, bottom), both included, where they exist.
  void FillBlack(int64_t left, int64_t top, int64_t right, int64_t bottom);
  // One painter serves a run of drawing calls; starting one per call would cost more than the
  // drawing itself.
  QPainter& Painter();
  void EndPainting() const;

  QImage image_;
  TextMetrics text_;
  int32_t pen_width_ = 1;
  uint32_t brush_color_ = kWhite;
  BrushStyle brush_style_ = BrushStyle::kSolid;
  int32_t pen_x_ = 0;
  int32_t pen_y_ = 0;
  mutable std::unique_ptr<QPainter> painter_;
};

}  // namespace pulsedex::render
