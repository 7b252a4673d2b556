// SPDX-License-Identifier: MIT
// The shape of one stretch of a signal, by its state, its kind of signal and the state before it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The half-width of the edges at a scale: they widen with it, but never below 3 pixels. Throws
// MathError where the scale times 2 has no 64-bit integer part.
int32_t SlopeHalfWidth(long double scale);

// Outlines with the pen the canvas holds (the drawing gives it 2 pixels), hatching with a 1-px
// pen, which it keeps. A state that is not drawn draws nothing; a value draws its box, and its
// text with DrawValueLabel.
void DrawSegmentShape(Canvas& canvas, const SegmentGeometry& g, SignalState state, SignalType type,
                      SignalState previous);

// Every text of the diagram is written in this font.
inline constexpr char kDiagramFontName[] = "Arial";
// Signal names, drawn ending at kNameRight: a name wider than that runs off the picture's left.
inline constexpr int32_t kNameFontSize = 10;
// Tick labels and annotation labels.
inline constexpr int32_t kLabelFontSize = 7;
// Bus values are written in the comments' font size, which a value box holds comfortably.
inline constexpr int32_t kValueFontSize = 8;

// What a value box shows of its text, and where: the whole text when it fits between the box's
// slanted ends, else as many leading characters as fit followed by "…", else nothing (also when
// "…" alone does not fit). Centred in the box either way. Measured in the canvas's font of the
// moment, which the caller sets to kValueFontSize.
inline constexpr std::string_view kEllipsis = "\u2026";
struct ValueLabel {
  std::string text;
  int32_t x;
  int32_t y;
};
std::optional<ValueLabel> FitValueLabel(Canvas& canvas, const SegmentGeometry& g,
                                        std::string_view value);

// The part of a value that decides its label in `room` pixels: the whole value, or a prefix
// already wider than the room, beyond which no character can show (widths grow with the
// prefix). Prefixes of 64, 128, 256, … characters are measured, so a value of megabytes costs a
// few measurements of about the room's width; prefixes of zero-width characters stop at
// kMostMeasuredChars.
inline constexpr size_t kMostMeasuredChars = size_t{1} << 16;
std::string_view MeasurablePart(Canvas& canvas, std::string_view value, int64_t room);

// Writes the label of a value box in the value font, then gives the canvas back its font size:
// later measurements of the pass must see the size they always saw.
void DrawValueLabel(Canvas& canvas, const SegmentGeometry& g, std::string_view value);

}  // namespace pulsedex
