// SPDX-License-Identifier: MIT
// Where the parts of a diagram lie, in pixels, y growing downwards. The picture is a stack of
// signal bands; the bottom of a band is its signal's baseline, the low level of the waveform,
// and most places are given as distances above or below it.
#pragma once

#include <cstdint>

namespace pulsedex {

constexpr int32_t kLeftMargin = 50;  // x of time 0, where every band's vertical axis stands
constexpr int32_t kTopMargin = 25;   // top of the first band
// The right margin of the surface beyond the end time.
constexpr int32_t kRightMargin = 100;

// A band is its annotation slots, stacked upwards from slot 0, over the part that holds the name
// and the waveform.
constexpr int32_t kWaveHeight = 40;
constexpr int32_t kSlotHeight = 16;

// Distances above the baseline.
constexpr int32_t kHighLevel = 28;
constexpr int32_t kMiddleLevel = 14;
constexpr int32_t kNameTop = 38;
// A comment's box is centred on this, with its height rounded down.
constexpr int32_t kCommentMiddle = 30;

// Distances below the baseline: the time axis and the bottom of a box state's outline.
constexpr int32_t kAxisBelow = 2;
constexpr int32_t kBoxBelow = 2;
// The time axis runs on this far past the end time.
constexpr int32_t kAxisOverrun = 2;
// Ticks hang from the baseline; the tick labels start where they end.
constexpr int32_t kTickLength = 4;
// The strip of tick labels under the first signal row: the height of "0" and this much more.
constexpr int32_t kLabelStripGap = 4;

constexpr int32_t kNameRight = 48;  // names end two pixels left of the vertical axis
constexpr int32_t kHatchPitch = 4;  // from one hatch mark to the next

// Dimension arrows: the line lies a little below the label row, the heads reach as far above
// and below it, and spans too short for inside heads get outside ones with a lead line.
constexpr int32_t kDimensionLineBelow = 2;
constexpr int32_t kArrowHeadLength = 4;
constexpr int32_t kArrowLeadLength = 8;
constexpr int32_t kShortestInsideArrow = 9;

// The height of a band with `annotations` slots. Also how far above a baseline the label row of
// slot `annotations` lies.
constexpr int64_t BandHeight(int32_t annotations) {
  return int64_t{kSlotHeight} * annotations + kWaveHeight;
}

// Coordinates are 32-bit and wrap like the original integer arithmetic did; these keep the
// wrap-around defined instead of overflowing.
constexpr int32_t Wrap(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }
constexpr int32_t WrapAdd(int32_t a, int64_t b) { return Wrap(int64_t{a} + b); }
constexpr int32_t WrapSub(int32_t a, int64_t b) { return Wrap(int64_t{a} - b); }

}  // namespace pulsedex
