// SPDX-License-Identifier: MIT
#include "core/hatching.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/diagram_geometry.h"

namespace pulsedex {
namespace {

// Walks the mark positions left to right, in stretches that may be visited out of order but
// never twice. A mark spans p - reach .. p + reach unless one of its ends wraps around; between
// the places where an end starts to wrap, each mark is the one before shifted by the pitch, and
// the canvas gets them as one run.
class MarkWalker {
 public:
  MarkWalker(Canvas& canvas, const Hatching& hatching)
      : canvas_(canvas), h_(hatching), next_(hatching.first) {}

  // The marks from `from` to `to`, those before the last visited one left out.
  void Visit(int64_t from, int64_t to) {
    from = Aligned(std::max(from, next_));
    to = std::min<int64_t>(to, h_.last);
    if (from <= to) {
      Marks(from, to);
      from += (to - from) / kHatchPitch * kHatchPitch + kHatchPitch;
    }
    next_ = std::max(next_, from);
  }

 private:
  // The first mark position at or after p.
  int64_t Aligned(int64_t p) const {
    return h_.first + (p - h_.first + kHatchPitch - 1) / kHatchPitch * kHatchPitch;
  }

  void Marks(int64_t from, int64_t to) {
    for (const int64_t wrap : {int64_t{INT32_MIN} + h_.reach, int64_t{INT32_MAX} - h_.reach + 1}) {
      if (from < wrap && wrap <= to) {
        Run(from, wrap - 1);
        from = Aligned(wrap);
      }
    }
    Run(from, to);
  }

  void Run(int64_t from, int64_t to) {
    if (from > to) return;
    const auto p = static_cast<int32_t>(from);
    std::array<Canvas::Line, 2> shape{};
    const size_t lines = std::min(h_.strokes.size(), shape.size());
    for (size_t i = 0; i < lines; ++i) {
      const HatchStroke& s = h_.strokes[i];
      shape[i] = {WrapAdd(p, s.dx0), s.y0, WrapAdd(p, s.dx1), s.y1};
    }
    canvas_.LineRun(std::span(shape.data(), lines), kHatchPitch, (to - from) / kHatchPitch + 1);
  }

  Canvas& canvas_;
  const Hatching& h_;
  int64_t next_;
};

}  // namespace

void DrawHatching(Canvas& canvas, const Hatching& hatching) {
  canvas.SetPenWidth(1);
  MarkWalker walker(canvas, hatching);
  const std::optional<Canvas::Size> extent = canvas.Extent();
  if (!extent) {
    walker.Visit(hatching.first, hatching.last);
    return;
  }
  const int32_t reach = hatching.reach;
  const bool rows_visible =
      hatching.top > hatching.bottom || (hatching.bottom >= 0 && hatching.top < extent->height);
  // Marks near either end of the range may wrap onto the surface, so those are always visited.
  walker.Visit(hatching.first, int64_t{INT32_MIN} + reach - 1);
  if (rows_visible) walker.Visit(int64_t{-reach} - 1, int64_t{extent->width} + reach);
  walker.Visit(int64_t{INT32_MAX} - reach + 1, hatching.last);
}

}  // namespace pulsedex
