// SPDX-License-Identifier: MIT
#include "core/bounds_canvas.h"

#include <algorithm>
#include <utility>

namespace pulsedex {

void BoundsCanvas::SetPenWidth(int32_t width) {
  pen_width_ = std::max(1, width);
  Target().SetPenWidth(width);
}

void BoundsCanvas::SetBrushColor(uint32_t rgb) {
  brush_color_ = rgb & 0xFFFFFF;
  brush_inks_ = brush_color_ != kWhite;
  Target().SetBrushColor(rgb);
}

void BoundsCanvas::SetBrushStyle(BrushStyle style) {
  brush_inks_ = style == BrushStyle::kSolid && brush_color_ != kWhite;
  Target().SetBrushStyle(style);
}

void BoundsCanvas::Add(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  if (const auto extent = Target().Extent()) {
    left = std::max<int64_t>(left, 0);
    top = std::max<int64_t>(top, 0);
    right = std::min<int64_t>(right, extent->width);
    bottom = std::min<int64_t>(bottom, extent->height);
  }
  if (right <= left || bottom <= top) return;
  if (!bounds_) {
    bounds_ = PixelBox{left, top, right, bottom};
    return;
  }
  bounds_->left = std::min(bounds_->left, left);
  bounds_->top = std::min(bounds_->top, top);
  bounds_->right = std::max(bounds_->right, right);
  bounds_->bottom = std::max(bounds_->bottom, bottom);
}

// A 1-px line leaves out its end point, which for a level or upright line is the last pixel on
// its far side. A 2-px level line covers the row or column before its own and one pixel before
// its lower end; other thick lines get a square cap's pixel on every side.
void BoundsCanvas::AddLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t shift) {
  if (x0 == x1 && y0 == y1) return;
  int64_t left = std::min(x0, x1) + shift;
  int64_t right = std::max(x0, x1) + shift + 1;
  int64_t top = std::min(y0, y1);
  int64_t bottom = std::max(y0, y1) + 1;
  if (pen_width_ == 1) {
    if (y0 == y1) (x1 > x0 ? right : left) += x1 > x0 ? -1 : 1;
    if (x0 == x1) (y1 > y0 ? bottom : top) += y1 > y0 ? -1 : 1;
  } else if (pen_width_ == 2 && (x0 == x1 || y0 == y1)) {
    left -= 1;
    top -= 1;
  } else {
    left -= pen_width_;
    top -= pen_width_;
    right += pen_width_;
    bottom += pen_width_;
  }
  Add(left, top, right, bottom);
}

void BoundsCanvas::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (brush_inks_) Add(left, top, right, bottom);
  Target().FillRect(left, top, right, bottom);
}

void BoundsCanvas::MoveTo(int32_t x, int32_t y) {
  pen_x_ = x;
  pen_y_ = y;
  Target().MoveTo(x, y);
}

void BoundsCanvas::LineTo(int32_t x, int32_t y) {
  AddLine(pen_x_, pen_y_, x, y, 0);
  pen_x_ = x;
  pen_y_ = y;
  Target().LineTo(x, y);
}

void BoundsCanvas::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (int64_t{right} - left >= 1 && int64_t{bottom} - top >= 1) {
    // The outline runs along the box's inner edge; a wider pen spills over it.
    const int64_t spill = pen_width_ - 1;
    Add(left - spill, top - spill, int64_t{right} + spill, int64_t{bottom} + spill);
  }
  Target().Rectangle(left, top, right, bottom);
}

void BoundsCanvas::TextOut(int32_t x, int32_t y, const std::string& text) {
  if (!text.empty()) {
    Add(x, y, int64_t{x} + Target().TextWidth(text), int64_t{y} + Target().TextHeight(text));
  }
  Target().TextOut(x, y, text);
}

void BoundsCanvas::LineRun(std::span<const Line> shape, int32_t step, int64_t count) {
  // The first and the last copy hold the run between them.
  if (count > 0 && !shape.empty()) {
    for (const Line& l : shape) {
      AddLine(l.x0, l.y0, l.x1, l.y1, 0);
      AddLine(l.x0, l.y0, l.x1, l.y1, int64_t{step} * (count - 1));
    }
    pen_x_ = static_cast<int32_t>(shape.back().x1 + int64_t{step} * (count - 1));
    pen_y_ = shape.back().y1;
  }
  Target().LineRun(shape, step, count);
}

}  // namespace pulsedex
