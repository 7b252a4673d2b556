// SPDX-License-Identifier: MIT
// The diagram as SVG: the same calls as on the raster surface become paths, rectangles and text
// elements at the same coordinates, so the picture stays sharp at any size.
#pragma once

#include <cstdint>
#include <string>

#include "core/canvas.h"
#include "render/text_metrics.h"

namespace pulsedex::render {

class SvgCanvas : public Canvas {
 public:
  SvgCanvas(int32_t width, int32_t height);

  // The finished document; the canvas can go on drawing afterwards.
  std::string Document() { return Document(0, 0, width_, height_); }
  // The document of the part from (left, top), `width` x `height` pixels, white where it reaches
  // beyond the surface.
  std::string Document(int32_t left, int32_t top, int32_t width, int32_t height);

  std::optional<Size> Extent() const override { return Size{width_, height_}; }
  void SetFontName(const std::string& name) override { text_.SetFontName(name); }
  void SetFontSize(int32_t points) override { text_.SetFontSize(points); }
  int32_t FontSize() const override { return text_.FontSize(); }
  void SetPenWidth(int32_t width) override;
  // Fills are white whatever the colour, the only one the diagram fills with; a colour makes a
  // clear brush solid again.
  void SetBrushColor(uint32_t) override { brush_style_ = BrushStyle::kSolid; }
  void SetBrushStyle(BrushStyle style) override { brush_style_ = style; }
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void LineRun(std::span<const Line> shape, int32_t step, int64_t count) override;
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void TextOut(int32_t x, int32_t y, const std::string& text) override;
  // Measured exactly as on the raster surface, so both lay the diagram out alike.
  int32_t TextWidth(const std::string& text) override { return text_.Width(text); }
  int32_t TextHeight(const std::string&) override { return text_.Height(); }

 private:
  void FlushPath();
  void Box(int64_t left, int64_t top, int64_t right, int64_t bottom, const char* attributes);

  int32_t width_;
  int32_t height_;
  TextMetrics text_;
  BrushStyle brush_style_ = BrushStyle::kSolid;
  int32_t pen_width_ = 1;
  int32_t pen_x_ = 0;
  int32_t pen_y_ = 0;
  bool path_has_move_ = false;
  std::string path_;
  std::string body_;
};

}  // namespace pulsedex::render
