// SPDX-License-Identifier: MIT
// A canvas that draws nothing, so that a pass on it costs what the core itself costs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/canvas.h"

namespace pulsedex::bench {

class NullCanvas : public Canvas {
 public:
  NullCanvas(int32_t width, int32_t height) : size_{width, height} {}

  // Calls that would put something on the surface; keeps the optimiser from dropping them.
  int64_t marks() const { return marks_; }

  void SetFontName(const std::string&) override {}
  void SetFontSize(int32_t points) override { points_ = points; }
  int32_t FontSize() const override { return points_; }
  void SetPenWidth(int32_t) override {}
  void SetBrushColor(uint32_t) override {}
  void SetBrushStyle(BrushStyle) override {}
  void FillRect(int32_t, int32_t, int32_t, int32_t) override { ++marks_; }
  void MoveTo(int32_t, int32_t) override {}
  void LineTo(int32_t, int32_t) override { ++marks_; }
  void Rectangle(int32_t, int32_t, int32_t, int32_t) override { ++marks_; }
  void TextOut(int32_t, int32_t, const std::string&) override { ++marks_; }
  // Metrics of the size the drawing uses, close to those of the real font.
  int32_t TextWidth(const std::string& text) override {
    return static_cast<int32_t>(text.size()) * (points_ * 2 / 3 + 1);
  }
  int32_t TextHeight(const std::string&) override { return points_ * 3 / 2; }
  std::optional<Size> Extent() const override { return size_; }

 private:
  Size size_;
  int32_t points_ = 8;
  int64_t marks_ = 0;
};

}  // namespace pulsedex::bench
