// SPDX-License-Identifier: MIT
// A small raster of our own for comparing two ways of drawing the same picture: any fixed
// rasterisation serves, as long as both runs go through it.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/canvas.h"
#include "core/text.h"

namespace pulsedex::testing {

// Rasterises drawing calls into a row-major array with one byte per pixel, 1 for ink and 0 for
// background, clipped to the given size. MoveTo and LineTo share the current point, while lines
// and text both end in Plot, which applies the pen width. Colours, brush style and font name are
// dropped, so runs differing only in those leave equal pixels. LineTo and TextOut add to the call
// count, and a Rectangle adds four through its sides.
class PixelCanvas : public Canvas {
 public:
  PixelCanvas(int32_t width, int32_t height)
      : width_(width), height_(height), pixels_(size_t(width) * size_t(height), 0) {}

  const std::vector<uint8_t>& pixels() const { return pixels_; }
  int64_t calls() const { return calls_; }

  std::optional<Size> Extent() const override { return Size{width_, height_}; }
  void SetFontName(const std::string&) override {}
  void SetFontSize(int32_t points) override { size_ = points; }
  int32_t FontSize() const override { return size_; }
  void SetPenWidth(int32_t width) override { pen_ = width; }
  void SetBrushColor(uint32_t) override {}
  void SetBrushStyle(BrushStyle) override {}
  void FillRect(int32_t l, int32_t t, int32_t r, int32_t b) override { Fill(l, t, r, b, 0); }
  void MoveTo(int32_t x, int32_t y) override {
    x_ = x;
    y_ = y;
  }
  void LineTo(int32_t x, int32_t y) override {
    ++calls_;
    const int64_t dx = int64_t{x} - x_;
    const int64_t dy = int64_t{y} - y_;
    if (dy == 0 || dx == 0) {
      // Axis lines may be enormous: paint only the part that exists; end pixel excluded.
      const int64_t step_x = dx > 0 ? 1 : (dx < 0 ? -1 : 0);
      const int64_t step_y = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
      int64_t lo = 0;
      // A zero-length line gives hi = -1, so nothing is plotted.
      int64_t hi = std::max(std::abs(dx), std::abs(dy)) - 1;
      // From x_ = -5 to x = 1000 on a width of 10, this leaves steps 5 to 14, which are columns 0
      // to 9.
      if (step_x != 0) Clamp(x_, step_x, width_, lo, hi);
      if (step_y != 0) Clamp(y_, step_y, height_, lo, hi);
      for (int64_t i = lo; i <= hi; ++i) Plot(x_ + i * step_x, y_ + i * step_y);
    } else if (std::abs(dx) < 100000 && std::abs(dy) < 100000) {
      // One step per pixel of the longer axis; (0,0) to (4,2) plots rows 0, 0, 1, 1.
      const int64_t n = std::max(std::abs(dx), std::abs(dy));
      for (int64_t i = 0; i < n; ++i) Plot(x_ + dx * i / n, y_ + dy * i / n);
    }
    x_ = x;
    y_ = y;
  }
  void Rectangle(int32_t l, int32_t t, int32_t r, int32_t b) override {
    // Clears the interior first; each side then starts on the end pixel the previous one left out,
    // which closes the outline.
    Fill(l, t, r, b, 0);
    MoveTo(l, t);
    LineTo(r - 1, t);
    LineTo(r - 1, b - 1);
    LineTo(l, b - 1);
    LineTo(l, t);
  }
  void TextOut(int32_t x, int32_t y, const std::string& text) override {
    ++calls_;
    const int32_t w = TextWidth(text);
    const int32_t h = TextHeight(text);
    Fill(x, y, int64_t{x} + w, int64_t{y} + h, 0);
    for (size_t i = 0; i < text.size(); ++i) {
      // One dot per byte, its row taken from the byte value: at size 8, h is 11 and 'A' (65) lands
      // at y + 3.
      Plot(x + int64_t(i) * 4 + 1, y + 1 + static_cast<unsigned char>(text[i]) % (h - 2));
    }
  }
  int32_t TextWidth(const std::string& text) override { return int32_t(text.size()) * 4; }
  int32_t TextHeight(const std::string&) override { return size_ + 3; }

 private:
  // Narrow [lo, hi] to the steps i for which start + i * step lies in [0, limit).
  static void Clamp(int64_t start, int64_t step, int64_t limit, int64_t& lo, int64_t& hi) {
    // If the line misses the range, lo ends above hi and the caller's loop does not run.
    const int64_t a = step > 0 ? -start : start - (limit - 1);
    const int64_t b = step > 0 ? limit - 1 - start : start;
    lo = std::max(lo, a);
    hi = std::min(hi, b);
  }
  void Plot(int64_t x, int64_t y) {
    // Thickness grows upwards only: width 3 at y = 5 inks rows 5, 4 and 3.
    for (int64_t k = 0; k < pen_; ++k) {
      if (x >= 0 && x < width_ && y - k >= 0 && y - k < height_) {
        pixels_[size_t(y - k) * size_t(width_) + size_t(x)] = 1;
      }
    }
  }
  void Fill(int64_t l, int64_t t, int64_t r, int64_t b, uint8_t value) {
    for (int64_t y = std::max<int64_t>(t, 0); y < std::min<int64_t>(b, height_); ++y) {
      for (int64_t x = std::max<int64_t>(l, 0); x < std::min<int64_t>(r, width_); ++x) {
        pixels_[size_t(y) * size_t(width_) + size_t(x)] = value;
      }
    }
  }

  int32_t width_;
  int32_t height_;
  std::vector<uint8_t> pixels_;
  int32_t size_ = 8;
  int32_t pen_ = 1;
  int64_t x_ = 0;
  int64_t y_ = 0;
  int64_t calls_ = 0;
};

}  // namespace pulsedex::testing
