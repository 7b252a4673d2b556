// SPDX-License-Identifier: MIT
// The diagram as SVG: the same calls as on the raster surface become paths, rectangles and text
// elements at the same coordinates, so the picture stays sharp at any size.
#pragma once

#include <cstdint>
#include <string>

#include "core/atomic_file.h"
#include "core/canvas.h"
#include "render/text_metrics.h"

namespace pulsedex::render {

// The document goes to its output as it grows, through a buffer of about 1 MiB: a large
// diagram's document never has to fit in memory.
class SvgCanvas : public Canvas {
 public:
  // The part of the surface that the document shows.
  struct View {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
  };

  // A document of the whole `width` x `height` surface.
  SvgCanvas(int32_t width, int32_t height, FileOutput& out);
  // A document of the part `view` of the surface, white where it reaches beyond the surface.
  SvgCanvas(int32_t width, int32_t height, const View& view, FileOutput& out);

  // Writes the end of the document and all that is not written yet; the canvas draws nothing
  // afterwards.
  void Finish();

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
  // After each element: hands the buffer to the output once it is full.
  void ElementEnded();

  int32_t width_;
  int32_t height_;
  TextMetrics text_;
  BrushStyle brush_style_ = BrushStyle::kSolid;
  int32_t pen_width_ = 1;
  int32_t pen_x_ = 0;
  int32_t pen_y_ = 0;
  bool path_has_move_ = false;
  std::string path_;
  std::string buffer_;
  FileOutput& out_;
};

}  // namespace pulsedex::render
