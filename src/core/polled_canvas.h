// SPDX-License-Identifier: MIT
// A canvas that hands every call on to another and, every so many calls (and whenever the drawing
// says it is still working), asks whether to go on: a long pass can then be stopped between two
// marks or within a long computation (the poll throws) or keep a window alive.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "core/canvas.h"
#include "core/error.h"

namespace pulsedex {

// Thrown by a poll to end a pass that is no longer wanted.
class PassCancelled : public Error {
 public:
  PassCancelled() : Error("Operation aborted") {}
};

class PolledCanvas : public Canvas {
 public:
  // `poll` runs once every `every` drawing calls; what it throws ends the pass.
  PolledCanvas(Canvas& inner, std::function<void()> poll, int32_t every = 4096)
      : inner_(inner), poll_(std::move(poll)), every_(every) {}

  void SetFontName(const std::string& name) override { inner_.SetFontName(name); }
  void SetFontSize(int32_t points) override { inner_.SetFontSize(points); }
  int32_t FontSize() const override { return inner_.FontSize(); }
  void SetPenWidth(int32_t width) override { inner_.SetPenWidth(width); }
  void SetBrushColor(uint32_t rgb) override { inner_.SetBrushColor(rgb); }
  void SetBrushStyle(BrushStyle style) override { inner_.SetBrushStyle(style); }
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    Tick();
    inner_.FillRect(left, top, right, bottom);
  }
  void MoveTo(int32_t x, int32_t y) override { inner_.MoveTo(x, y); }
  void LineTo(int32_t x, int32_t y) override {
    Tick();
    inner_.LineTo(x, y);
  }
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    Tick();
    inner_.Rectangle(left, top, right, bottom);
  }
  void TextOut(int32_t x, int32_t y, const std::string& text) override {
    Tick();
    inner_.TextOut(x, y, text);
  }
  int32_t TextWidth(const std::string& text) override { return inner_.TextWidth(text); }
  int32_t TextHeight(const std::string& text) override { return inner_.TextHeight(text); }
  void LineRun(std::span<const Line> shape, int32_t step, int64_t count) override {
    Tick();
    inner_.LineRun(shape, step, count);
  }
  std::optional<Size> Extent() const override { return inner_.Extent(); }
  // A long computation polls each time it says so: it paces its own calls.
  void Working() override { Poll(); }

  // Polls now, whatever the count.
  void Poll() {
    calls_ = 0;
    poll_();
  }

 private:
  void Tick() {
    if (++calls_ >= every_) Poll();
  }

  Canvas& inner_;
  std::function<void()> poll_;
  int32_t every_;
  int32_t calls_ = 0;
};

}  // namespace pulsedex
