// SPDX-License-Identifier: MIT
// Where times lie along x, and which ticks of a time axis can show on a surface.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/canvas.h"
#include "core/diagram_geometry.h"

namespace pulsedex {

// scale × t in extended precision, truncated toward zero into 64 bits. Throws MathError
// "Floating point overflow" or "Invalid floating point operation" where it does not fit.
int64_t TruncatedProduct(long double scale, int32_t t);

// The x of a time whose truncated product with the scale is `product`: its low 32 bits past the
// left margin.
constexpr int32_t XOfProduct(int64_t product) { return WrapAdd(Wrap(product), kLeftMargin); }

// How many of the ticks t = k × step, k = 0 .. last, have an x: |scale × t| grows with t, so
// those that do are a prefix.
int64_t TicksWithX(long double scale, int32_t step, int64_t last);

struct Tick {
  int64_t time;
  int32_t x;
};

// One signal's row of ticks on a surface.
struct TickRow {
  Canvas::Size extent;
  int32_t baseline;
  // The width of the widest label, for the row whose ticks are labelled.
  std::optional<int32_t> label_width;
};

// The x range in which a tick of `row` can show, empty (min > max) when none can.
struct XRange {
  int64_t min = 1;
  int64_t max = 0;
  bool operator==(const XRange&) const = default;
};
XRange ShowingRange(const TickRow& row);

// What a search of the ticks did: the products it computed one by one, and the steps of its
// searches of their residues. A test's measure of work that must not grow with the ticks.
struct TickSearchWork {
  int64_t products = 0;
  int64_t residue_steps = 0;
};

// Of the ticks t = k × step for k below `count` (all of which have an x), those that can change a
// pixel, in tick order: a tick whose line and label lie wholly beside the surface is left out,
// and of ticks sharing one x only the last is kept, since its label is at least as wide and
// covers theirs (digits are of equal width). As many as the surface is wide at the most, however
// many ticks there are.
std::vector<Tick> VisibleTicks(long double scale, int32_t step, int64_t count, const TickRow& row);
// The same for the x range that a row shows: rows of equal range show the same ticks. Where the
// ticks far outnumber the columns, each column's last tick is found by a search of the products'
// residues modulo 2^32, without looking at the ticks between. A search of millions of ticks takes
// a second: it calls `poll` every few thousand products or search steps, and what that throws
// ends the search.
std::vector<Tick> VisibleTicks(long double scale, int32_t step, int64_t count, XRange range,
                               TickSearchWork* work = nullptr,
                               const std::function<void()>& poll = {});

// About how many products or search steps VisibleTicks takes for the range: the measure of a
// build's tick rows that `check` warns of.
int64_t TickSearchCost(long double scale, int32_t step, int64_t count, XRange range);

// The last k below `count` whose tick lands at `x`, or -1, found by that search alone; for a
// positive step and a long double of at most 64 bits of significand (else invalid_argument).
int64_t LastTickAt(long double scale, int32_t step, int64_t count, int32_t x,
                   TickSearchWork* work = nullptr);

}  // namespace pulsedex
