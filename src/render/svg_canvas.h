// SPDX-License-Identifier: MIT
// The diagram as SVG: the same calls as on the raster surface become paths, rectangles and text
// elements at the same coordinates, so the picture stays sharp at any size.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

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
  // The document's bytes not yet written. Tens of millions of small pieces go through it for a
  // large diagram, so each is a bounds check and a copy, without std::string's out-of-line
  // append.
  class Buffer {
   public:
    explicit Buffer(size_t capacity);
    void Put(std::string_view text) {
      Reserve(text.size());
      std::memcpy(end_, text.data(), text.size());
      end_ += text.size();
    }
    void Put(char c) {
      Reserve(1);
      *end_++ = c;
    }
    void PutInt(int64_t value) {
      Reserve(20);
      end_ = std::to_chars(end_, end_ + 20, value).ptr;
    }
    size_t size() const { return static_cast<size_t>(end_ - data_.get()); }
    std::string_view View() const { return {data_.get(), size()}; }
    void Clear() { end_ = data_.get(); }

   private:
    void Reserve(size_t n) {
      if (static_cast<size_t>(limit_ - end_) < n) Grow(n);
    }
    void Grow(size_t n);

    std::unique_ptr<char[]> data_;
    char* end_;
    char* limit_;
  };

  void PutHalf(int64_t twice);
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
  // A <path> element is open in the buffer, and whether it has moved to the pen yet.
  bool path_open_ = false;
  bool path_has_move_ = false;
  size_t path_start_ = 0;
  Buffer buffer_;
  FileOutput& out_;
};

}  // namespace pulsedex::render
