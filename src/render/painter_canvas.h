// SPDX-License-Identifier: MIT
// The diagram drawn straight onto a QPainter with the geometry of the SVG document: strokes,
// boxes and texts at the same coordinates, so a PDF page shows what the SVG shows without the
// document being written and read back.
#pragma once

#include <QPainter>
#include <QPainterPath>
#include <cstdint>
#include <string>

#include "core/canvas.h"
#include "render/text_metrics.h"

namespace pulsedex::render {

class PainterCanvas : public Canvas {
 public:
  // Draws the surface of `width` x `height` onto `painter`, whose device shows the part of the
  // surface the caller chose by its transformation.
  PainterCanvas(int32_t width, int32_t height, QPainter& painter);

  // Draws what is still gathered; the canvas draws nothing afterwards.
  void Finish() { FlushPath(); }

  std::optional<Size> Extent() const override { return Size{width_, height_}; }
  void SetFontName(const std::string& name) override { text_.SetFontName(name); }
  void SetFontSize(int32_t points) override { text_.SetFontSize(points); }
  int32_t FontSize() const override { return text_.FontSize(); }
  void SetPenWidth(int32_t width) override;
  // Fills are white whatever the colour, as in the SVG document.
  void SetBrushColor(uint32_t) override { brush_style_ = BrushStyle::kSolid; }
  void SetBrushStyle(BrushStyle style) override { brush_style_ = style; }
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void LineRun(std::span<const Line> shape, int32_t step, int64_t count) override;
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void TextOut(int32_t x, int32_t y, const std::string& text) override;
  int32_t TextWidth(const std::string& text) override { return text_.Width(text); }
  int32_t TextHeight(const std::string&) override { return text_.Height(); }

 private:
  void FlushPath();
  void WhiteBox(double left, double top, double right, double bottom);
  // Qt keeps a page's drawing in memory until the page ends, and stops the program when memory
  // runs out: a page of more lines and boxes than kMostElements is refused instead.
  void Count(int64_t elements);

  int32_t width_;
  int32_t height_;
  QPainter& painter_;
  TextMetrics text_;
  BrushStyle brush_style_ = BrushStyle::kSolid;
  int32_t pen_width_ = 1;
  int32_t pen_x_ = 0;
  int32_t pen_y_ = 0;
  bool path_has_move_ = false;
  QPainterPath path_;
  int64_t elements_ = 0;
};

}  // namespace pulsedex::render
