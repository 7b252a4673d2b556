// SPDX-License-Identifier: MIT
// A canvas that passes every call on to another: the base of the canvases that watch a pass (the
// box around its ink, its pace) without changing what it draws; each overrides only what it
// watches and passes the call on through this.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/canvas.h"

namespace pulsedex {

class ForwardingCanvas : public Canvas {
 public:
  explicit ForwardingCanvas(Canvas& target) : target_(target) {}

  void SetFontName(const std::string& name) override { target_.SetFontName(name); }
  void SetFontSize(int32_t points) override { target_.SetFontSize(points); }
  int32_t FontSize() const override { return target_.FontSize(); }
  void SetPenWidth(int32_t width) override { target_.SetPenWidth(width); }
  void SetBrushColor(uint32_t rgb) override { target_.SetBrushColor(rgb); }
  void SetBrushStyle(BrushStyle style) override { target_.SetBrushStyle(style); }
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    target_.FillRect(left, top, right, bottom);
  }
  void MoveTo(int32_t x, int32_t y) override { target_.MoveTo(x, y); }
  void LineTo(int32_t x, int32_t y) override { target_.LineTo(x, y); }
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    target_.Rectangle(left, top, right, bottom);
  }
  void TextOut(int32_t x, int32_t y, const std::string& text) override {
    target_.TextOut(x, y, text);
  }
  int32_t TextWidth(const std::string& text) override { return target_.TextWidth(text); }
  int32_t TextHeight(const std::string& text) override { return target_.TextHeight(text); }
  void LineRun(std::span<const Line> shape, int32_t step, int64_t count) override {
    target_.LineRun(shape, step, count);
  }
  std::optional<Size> Extent() const override { return target_.Extent(); }
  void Working() override { target_.Working(); }

 protected:
  Canvas& Target() const { return target_; }

 private:
  Canvas& target_;
};

}  // namespace pulsedex
