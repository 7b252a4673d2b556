// SPDX-License-Identifier: MIT
// The shape of one stretch of a signal, by its state, its kind of signal and the state before it.
#pragma once

#include <cstdint>

#include "core/canvas.h"
#include "core/signal_state.h"

namespace pulsedex {

struct SegmentGeometry {
  // `xs` and `xe` are the x of the stretch's start and end, `h` the slope half-width: edges run
  // from h before a change to h after it.
  SegmentGeometry(int32_t xs, int32_t xe, int32_t h, int32_t baseline);

  int32_t xs;
  int32_t xe;
  int32_t h;
  int32_t high;
  int32_t middle;
  int32_t low;         // the baseline
  int32_t box_bottom;  // of a box state's outline, a little below the low level
};

// Outlines with the pen the canvas holds (the drawing gives it 2 pixels), hatching with a 1-px
// pen, which it keeps. A state that is not drawn draws nothing.
void DrawSegmentShape(Canvas& canvas, const SegmentGeometry& g, SignalState state, SignalType type,
                      SignalState previous);

}  // namespace pulsedex
