// SPDX-License-Identifier: MIT
#include "core/segment_shapes.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "core/diagram_geometry.h"
#include "core/hatching.h"
#include "core/text.h"
#include "core/time_axis.h"

namespace pulsedex {
namespace {

using State = SignalState;

bool IsAnyOf(State state, std::initializer_list<State> options) {
  for (const State option : options) {
    if (state == option) return true;
  }
  return false;
}

// The x where an edge starts or ends around a change at x.
int32_t Before(int32_t x, int32_t h) { return WrapSub(x, h); }
int32_t After(int32_t x, int32_t h) { return WrapAdd(x, h); }

// Edges widen with the scale, but never below this half-width.
constexpr int32_t kNarrowestSlope = 3;

// A bus value: a box between the high and low levels that closes in a point at xe. After a
// different value it opens in a point at xs, so that a change of value shows as a cross;
// otherwise it goes on from the box before. A written-out value is always new: the drawing
// starts a stretch only where the text changes.
void DrawBusValue(Canvas& c, const SegmentGeometry& g, State state, State previous) {
  const State other_value = state == State::kLow ? State::kHigh : State::kLow;
  const int32_t xs_before = Before(g.xs, g.h);
  const int32_t xs_after = After(g.xs, g.h);
  const int32_t xe_before = Before(g.xe, g.h);
  if (state == State::kValue || previous == other_value ||
      IsAnyOf(previous,
              {State::kUninitialised, State::kUnknown, State::kHighImpedance, State::kValue})) {
    Stroke(c, {{g.xs, g.middle}, {xs_after, g.high}, {xe_before, g.high}, {g.xe, g.middle}});
    Stroke(c, {{g.xs, g.middle}, {xs_after, g.low}, {xe_before, g.low}, {g.xe, g.middle}});
  } else {
    Stroke(c, {{xs_before, g.high}, {xe_before, g.high}, {g.xe, g.middle}});
    Stroke(c, {{xs_before, g.low}, {xe_before, g.low}, {g.xe, g.middle}});
  }
}

// A single signal's level, reached by an edge across xs: from the middle level after high
// impedance, else from the opposite level, also after the same level.
void DrawSingleLevel(Canvas& c, const SegmentGeometry& g, State state, State previous) {
  const int32_t level = state == State::kLow ? g.low : g.high;
  const int32_t from = state == State::kLow ? g.high : g.low;
  const int32_t xs_after = After(g.xs, g.h);
  const int32_t xe_before = Before(g.xe, g.h);
  if (previous == State::kHighImpedance) {
    Stroke(c, {{g.xs, g.middle}, {xs_after, level}, {xe_before, level}});
  } else {
    Stroke(c, {{Before(g.xs, g.h), from}, {xs_after, level}, {xe_before, level}});
  }
}

// A white box that covers whatever was drawn inside it before.
void DrawBox(Canvas& c, const SegmentGeometry& g) { c.Rectangle(g.xs, g.high, g.xe, g.box_bottom); }

void Hatch(Canvas& c, const SegmentGeometry& g, int32_t first, int32_t last,
           std::initializer_list<HatchStroke> strokes) {
  DrawHatching(c, {first, last, g.h, g.high, g.low, std::span(strokes.begin(), strokes.size())});
}

// An unknown bus value: a high and a low line with a row of chevrons between them, pointing
// right after a value and left after anything else.
void DrawBusUnknown(Canvas& c, const SegmentGeometry& g, State previous) {
  const int32_t xs_before = Before(g.xs, g.h);
  const int32_t xs_after = After(g.xs, g.h);
  const int32_t xe_before = Before(g.xe, g.h);
  const int32_t xe_after = After(g.xe, g.h);
  if (IsAnyOf(previous, {State::kUninitialised, State::kHighImpedance})) {
    Stroke(c, {{g.xs, g.middle}, {xs_after, g.high}, {xe_after, g.high}});
    Stroke(c, {{g.xs, g.middle}, {xs_after, g.low}, {xe_after, g.low}});
  } else {
    Stroke(c, {{xs_before, g.high}, {xe_before, g.high}});
    Stroke(c, {{xs_before, g.low}, {xe_before, g.low}});
  }
  if (IsAnyOf(previous, {State::kLow, State::kHigh, State::kValue})) {
    Hatch(c, g, g.xs, xe_before, {{g.h, g.middle, 0, g.high}, {g.h, g.middle, 0, g.low}});
  } else {
    Hatch(c, g, xs_after, g.xe, {{-g.h, g.middle, 0, g.high}, {-g.h, g.middle, 0, g.low}});
  }
}

// An unknown single signal: a slanted band filled with lines parallel to its edge, which falls
// after the high level and rises after anything else.
void DrawSingleUnknown(Canvas& c, const SegmentGeometry& g, State previous) {
  const int32_t xs_before = Before(g.xs, g.h);
  const int32_t xs_after = After(g.xs, g.h);
  const int32_t xe_before = Before(g.xe, g.h);
  const int32_t xe_after = After(g.xe, g.h);
  if (previous == State::kHigh) {
    Stroke(c, {{xs_before, g.high}, {xs_after, g.low}, {xe_after, g.low}});
    Stroke(c, {{xs_before, g.high}, {xe_before, g.high}});
    Hatch(c, g, g.xs, xe_before, {{-g.h, g.high, g.h, g.low}});
  } else {
    Stroke(c, {{xs_after, g.high}, {xs_before, g.low}, {xe_before, g.low}});
    Stroke(c, {{xs_after, g.high}, {xe_after, g.high}});
    Hatch(c, g, xs_after, g.xe, {{g.h, g.high, -g.h, g.low}});
  }
}

// The middle level, led into from the levels the signal may have been at.
void DrawHighImpedance(Canvas& c, const SegmentGeometry& g, SignalType type, State previous) {
  const int32_t xs_before = Before(g.xs, g.h);
  const bool from_both =
      type == SignalType::kBus ? previous != State::kUninitialised : previous == State::kUnknown;
  if (from_both) {
    Stroke(c, {{xs_before, g.high}, {g.xs, g.middle}});
    Stroke(c, {{xs_before, g.low}, {g.xs, g.middle}});
  } else if (type == SignalType::kSingle) {
    Stroke(c, {{xs_before, previous == State::kHigh ? g.high : g.low}, {g.xs, g.middle}});
  }
  Stroke(c, {{g.xs, g.middle}, {g.xe, g.middle}});
}

}  // namespace

SegmentGeometry::SegmentGeometry(int32_t xs, int32_t xe, int32_t h, int32_t baseline)
    : xs(xs),
      xe(xe),
      h(h),
      high(WrapSub(baseline, kHighLevel)),
      middle(WrapSub(baseline, kMiddleLevel)),
      low(baseline),
      box_bottom(WrapAdd(baseline, kBoxBelow)) {}

int32_t SlopeHalfWidth(long double scale) {
  return std::max(Wrap(TruncatedProduct(scale * 2.0L, 1)), kNarrowestSlope);
}

void DrawSegmentShape(Canvas& canvas, const SegmentGeometry& g, SignalState state, SignalType type,
                      SignalState previous) {
  const bool bus = type == SignalType::kBus;
  switch (state) {
    case State::kValue:
    case State::kLow:
    case State::kHigh:
      if (bus) {
        DrawBusValue(canvas, g, state, previous);
      } else {
        DrawSingleLevel(canvas, g, state, previous);
      }
      break;
    case State::kBox:
      DrawBox(canvas, g);
      break;
    case State::kUnknown:
      if (bus) {
        DrawBusUnknown(canvas, g, previous);
      } else {
        DrawSingleUnknown(canvas, g, previous);
      }
      break;
    case State::kHighImpedance:
      DrawHighImpedance(canvas, g, type, previous);
      break;
    case State::kUninitialised:
    case State::kOther:
      break;
  }
}

std::string_view MeasurablePart(Canvas& canvas, std::string_view value, int64_t room) {
  size_t end = 0;
  size_t chars = 0;
  for (size_t limit = 64;; limit *= 2) {
    for (; chars < limit && end < value.size(); ++chars) end += CodePointLength(value, end);
    if (end >= value.size()) return value;
    const std::string_view prefix = value.substr(0, end);
    if (limit >= kMostMeasuredChars || canvas.TextWidth(std::string(prefix)) > room) return prefix;
  }
}

std::optional<ValueLabel> FitValueLabel(Canvas& canvas, const SegmentGeometry& g,
                                        std::string_view value) {
  // Between the slanted ends, and clear of the 2-px level lines, which paint the row above each
  // level too.
  const int64_t room = int64_t{g.xe} - g.xs - 2 * int64_t{g.h};
  if (room <= 0) return std::nullopt;
  const std::string_view part = MeasurablePart(canvas, value, room);
  const bool cut = part.size() < value.size();
  const std::string whole(part);
  const int32_t height = canvas.TextHeight(whole);
  if (height > int64_t{g.low} - g.high - 2) return std::nullopt;
  std::string text = whole;
  int32_t width = canvas.TextWidth(text);
  if (cut || width > room) {
    // The longest prefix that fits with the ellipsis after it; widths grow with the prefix, so
    // a binary search over the character boundaries finds it.
    std::vector<size_t> ends{0};
    for (size_t i = 0; i < part.size(); i += CodePointLength(part, i)) {
      ends.push_back(i + CodePointLength(part, i));
    }
    const auto width_with_ellipsis = [&](size_t end) {
      return canvas.TextWidth(std::string(part.substr(0, end)) + std::string(kEllipsis));
    };
    if (width_with_ellipsis(0) > room) return std::nullopt;
    size_t lo = 0;                // fits
    size_t hi = ends.size() - 1;  // the whole text, which does not
    // Only a part cut off after characters of no width can fit whole.
    if (cut && width <= room && width_with_ellipsis(ends[hi]) <= room) lo = hi;
    while (hi - lo > 1) {
      const size_t mid = lo + (hi - lo) / 2;
      (width_with_ellipsis(ends[mid]) <= room ? lo : hi) = mid;
    }
    text = std::string(part.substr(0, ends[lo])) + std::string(kEllipsis);
    width = canvas.TextWidth(text);
  }
  return ValueLabel{text, WrapAdd(g.xs, (int64_t{g.xe} - g.xs - width) / 2),
                    WrapSub(g.middle, height / 2)};
}

void DrawValueLabel(Canvas& canvas, const SegmentGeometry& g, std::string_view value) {
  // The label lies inside its box: a box beside the surface needs no measuring.
  if (const std::optional<Canvas::Size> extent = canvas.Extent()) {
    if (g.xe <= 0 || g.xs >= extent->width || g.low <= 0 || g.high >= extent->height) return;
  }
  const int32_t size = canvas.FontSize();
  canvas.SetFontSize(kValueFontSize);
  if (const auto label = FitValueLabel(canvas, g, value)) {
    canvas.TextOut(label->x, label->y, label->text);
  }
  canvas.SetFontSize(size);
}

}  // namespace pulsedex
