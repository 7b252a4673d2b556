// SPDX-License-Identifier: MIT
// A canvas that passes every call on to another and notes the box around what is painted in ink:
// the drawing's bounding box, for pictures cut to the diagram instead of the whole surface.
#pragma once

#include <cstdint>
#include <optional>

#include "core/canvas.h"
#include "core/forwarding_canvas.h"

namespace pulsedex {

// Pixels from left to right - 1 and top to bottom - 1.
struct PixelBox {
  int64_t left;
  int64_t top;
  int64_t right;
  int64_t bottom;
};

class BoundsCanvas : public ForwardingCanvas {
 public:
  explicit BoundsCanvas(Canvas& target) : ForwardingCanvas(target) {}

  // Lines with their pen, rectangles, text boxes and fills other than white, inside the target's
  // extent; none of it may lie outside the box, though a slanted line's box may be a pixel
  // larger than its pixels. Empty when nothing was painted.
  std::optional<PixelBox> Bounds() const { return bounds_; }

  void SetPenWidth(int32_t width) override;
  void SetBrushColor(uint32_t rgb) override;
  void SetBrushStyle(BrushStyle style) override;
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void TextOut(int32_t x, int32_t y, const std::string& text) override;
  void LineRun(std::span<const Line> shape, int32_t step, int64_t count) override;

 private:
  void Add(int64_t left, int64_t top, int64_t right, int64_t bottom);
  void AddLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t shift);

  std::optional<PixelBox> bounds_;
  int32_t pen_width_ = 1;
  bool brush_inks_ = false;  // a solid brush of a colour other than white
  uint32_t brush_color_ = kWhite;
  int32_t pen_x_ = 0;
  int32_t pen_y_ = 0;
};

}  // namespace pulsedex
