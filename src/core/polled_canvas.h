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
#include "core/forwarding_canvas.h"

namespace pulsedex {

// Thrown by a poll to end a pass that is no longer wanted.
class PassCancelled : public Error {
 public:
  PassCancelled() : Error("Operation aborted") {}
};

class PolledCanvas : public ForwardingCanvas {
 public:
  // `poll` runs once every `every` drawing calls; what it throws ends the pass.
  PolledCanvas(Canvas& inner, std::function<void()> poll, int32_t every = 4096)
      : ForwardingCanvas(inner), poll_(std::move(poll)), every_(every) {}

  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    Tick();
    ForwardingCanvas::FillRect(left, top, right, bottom);
  }
  void LineTo(int32_t x, int32_t y) override {
    Tick();
    ForwardingCanvas::LineTo(x, y);
  }
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    Tick();
    ForwardingCanvas::Rectangle(left, top, right, bottom);
  }
  void TextOut(int32_t x, int32_t y, const std::string& text) override {
    Tick();
    ForwardingCanvas::TextOut(x, y, text);
  }
  void LineRun(std::span<const Line> shape, int32_t step, int64_t count) override {
    Tick();
    ForwardingCanvas::LineRun(shape, step, count);
  }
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

  std::function<void()> poll_;
  int32_t every_;
  int32_t calls_ = 0;
};

}  // namespace pulsedex
