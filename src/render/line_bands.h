// SPDX-License-Identifier: MIT
// How the vector canvases draw a run of shifted copies of a short shape.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "core/canvas.h"
#include "core/int128.h"

namespace pulsedex::render {

// Copies of 1-px lines closer together than the pen is wide merge into one band; such a run is
// drawn as its bands, however many copies it holds. Other runs are drawn copy by copy.
inline bool DrawnAsBands(std::span<const Canvas::Line> shape, int32_t step, int64_t count,
                         int32_t pen_width) {
  const auto dense = [step](const Canvas::Line& l) {
    const Int128 dx = int64_t{l.x1} - l.x0;
    const Int128 dy = int64_t{l.y1} - l.y0;
    return (dx != 0 || dy != 0) && Int128{step} * step * dy * dy <= dx * dx + dy * dy;
  };
  return pen_width == 1 && count >= 2 && std::all_of(shape.begin(), shape.end(), dense);
}

// The corners of the band that copies of `line` shifted by up to `shift` pixels to the right
// cover, in the order they are drawn; the pen ends at the last copy's end.
struct BandCorner {
  int64_t x;
  int64_t y;
};
inline std::array<BandCorner, 4> BandCorners(const Canvas::Line& line, int64_t shift) {
  return {{{line.x0, line.y0},
           {line.x1, line.y1},
           {line.x1 + shift, line.y1},
           {line.x0 + shift, line.y0}}};
}

}  // namespace pulsedex::render
