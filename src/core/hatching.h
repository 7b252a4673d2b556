// SPDX-License-Identifier: MIT
// The hatching of an unknown state: a row of equal 1-px marks, one every few pixels.
#pragma once

#include <cstdint>
#include <span>

#include "core/canvas.h"

namespace pulsedex {

// A stroke of a mark, placed at the mark's position p: from (p + dx0, y0) to (p + dx1, y1).
struct HatchStroke {
  int32_t dx0, y0, dx1, y1;
};

struct Hatching {
  // Marks stand at first, first + kHatchPitch, ... while the position is at most last; the
  // positions are wide, so the last mark may lie next to 2^31.
  int32_t first;
  int32_t last;
  // No stroke reaches further than this beside its mark's position.
  int32_t reach;
  // The rows the marks span, top to bottom (unless the top wrapped around).
  int32_t top;
  int32_t bottom;
  std::span<const HatchStroke> strokes;  // one or two
};

// Draws the marks with the 1-px pen. On a canvas with a size, marks that lie wholly beside it
// are passed over, and the rest reach the canvas as runs of copies rather than one by one.
void DrawHatching(Canvas& canvas, const Hatching& hatching);

}  // namespace pulsedex
