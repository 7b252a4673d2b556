// SPDX-License-Identifier: MIT
#include "core/time_axis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pulsedex {
namespace {

struct VisibleCase {
  const char* name;
  long double scale;
  int32_t step;
  int64_t count;
  Canvas::Size extent;
  int32_t baseline;
  std::optional<int32_t> label_width;
  std::string ticks;  // "time@x ..."
};

TEST(VisibleTicks, KeepTheLastTickAtEachXThatCanShow) {
  const VisibleCase cases[] = {
      {"all on the surface", 2, 10, 4, {784, 477}, 65, {}, "0@50 10@70 20@90 30@110"},
      {"several per pixel: the last", 0.5L, 1, 6, {784, 477}, 65, {}, "1@50 3@51 5@52"},
      {"right of the surface", 2, 100, 5, {440, 100}, 50, {}, "0@50 100@250"},
      {"a label reaches in from the right", 2, 100, 5, {440, 100}, 50, 20, "0@50 100@250 200@450"},
      {"a label too narrow to reach in", 2, 100, 5, {440, 100}, 50, 8, "0@50 100@250"},
      {"lines above the surface", 1, 10, 3, {100, 100}, -4, {}, ""},
      {"labels from above reach down", 1, 10, 3, {100, 100}, -4, 10, "0@50 10@60 20@70"},
      {"below the surface", 1, 10, 3, {100, 100}, 100, 10, ""},
      {"lowest line row on the surface", 1, 10, 3, {100, 100}, -3, {}, "0@50 10@60 20@70"},
      {"x wraps off the surface", 2, 1 << 30, 2, {784, 477}, 65, {}, "0@50"},
      {"negative scale", -1, 10, 5, {100, 100}, 50, {}, "0@50 10@40 20@30 30@20 40@10"},
      {"no ticks", 2, 10, 0, {784, 477}, 65, 10, ""},
  };
  for (const auto& c : cases) {
    std::string got;
    for (const Tick& tick :
         VisibleTicks(c.scale, c.step, c.count, {c.extent, c.baseline, c.label_width})) {
      got += (got.empty() ? "" : " ") + std::to_string(tick.time) + "@" + std::to_string(tick.x);
    }
    EXPECT_EQ(got, c.ticks) << c.name;
  }
}

// A vector picture may be up to 2^31 pixels wide: its rows of ticks are searched as a raster
// surface's are, without a slot per pixel. Checked against every tick looked at one by one.
TEST(VisibleTicks, OnSurfacesMillionsOfPixelsWideAsIfEachTickWereLookedAt) {
  struct WideCase {
    const char* name;
    long double scale;
    int32_t step;
    int64_t count;
    int32_t width;
  };
  const WideCase cases[] = {
      {"x wraps at every tick", 1e10L, 100, 81, 1939144854},
      {"a tick every few pixels", 3.7L, 7, 50000, 2147483647},
      {"several ticks per pixel", 0.25L, 1, 60000, 1 << 23},
      {"negative scale", -2, 3, 40000, 1 << 30},
      {"wraps a few times", 1e6L, 1, 60000, 1 << 23},
  };
  for (const auto& c : cases) {
    const TickRow row{{c.width, 1000}, 65, 30};
    const XRange range = ShowingRange(row);
    std::map<int32_t, int64_t> last_at;
    for (int64_t k = 0; k < c.count; ++k) {
      const int32_t x = XOfProduct(TruncatedProduct(c.scale, static_cast<int32_t>(k * c.step)));
      if (x >= range.min && x <= range.max) last_at[x] = k;
    }
    std::vector<std::pair<int64_t, int32_t>> expected;
    for (const auto& [x, k] : last_at) expected.emplace_back(k * c.step, x);
    std::sort(expected.begin(), expected.end());
    std::vector<std::pair<int64_t, int32_t>> got;
    for (const Tick& tick : VisibleTicks(c.scale, c.step, c.count, row)) {
      got.emplace_back(tick.time, tick.x);
    }
    EXPECT_EQ(got, expected) << c.name;
  }
}

// Putting a million visible ticks in order takes about as long as finding them: it is paced too,
// a poll for every 4096 columns of the range and every 4096 ticks placed, whichever way they were
// found. What the search spent is told before the ticks are placed.
TEST(VisibleTicks, PlacingManyTicksIsPacedLikeTheSearch) {
  const XRange range{0, 999999};
  for (const auto& [scale, count] : {std::pair{4.0L, int64_t{250000}}, {0.5L, int64_t{2000000}}}) {
    TickSearchWork work;
    int64_t polls_after_search = 0;
    const std::vector<Tick> ticks = VisibleTicks(scale, 1, count, range, &work, [&] {
      if (work.products > 0) ++polls_after_search;
    });
    ASSERT_GT(ticks.size(), 200000u);
    EXPECT_GE(polls_after_search,
              (range.max - range.min + 1 + static_cast<int64_t>(ticks.size())) / 4096 - 1);
  }
}

// Every tick looked at one by one: the last k at each x of the range.
std::map<int32_t, int64_t> LastAtEachX(long double scale, int32_t step, int64_t count,
                                       XRange range) {
  std::map<int32_t, int64_t> last_at;
  for (int64_t k = 0; k < count; ++k) {
    const int32_t x = XOfProduct(TruncatedProduct(scale, static_cast<int32_t>(k * step)));
    if (x >= range.min && x <= range.max) last_at[x] = k;
  }
  return last_at;
}

// Scales whose significands use every bit (the thirds), so that the products are rounded, ties
// included, and scales whose products wrap round 32 bits at every tick or every few.
struct SearchCase {
  const char* name;
  long double scale;
  int32_t step;
  int64_t count;
};
const SearchCase kSearchCases[] = {
    {"a tick every two pixels", 2, 1, 3000},
    {"several ticks per pixel", 0.3L, 3, 20000},
    {"a third, rounded", 1.0L / 3, 7, 20000},
    {"a large third, rounded and wrapping", 1e10L / 3, 1, 20000},
    {"near 2^32 / 33", 130150524, 1, 20000},
    {"2^31: every other tick at one x", 2147483648.0L, 1, 20000},
    {"negative and rounded", -1e9L / 7, 13, 20000},
    {"a fraction of a pixel per tick", 1e-7L, 1000, 20000},
    {"negative zero", -0.0L, 5, 100},
    {"a power of two beyond 32 bits", 8589934592.0L, 1, 100},
};

TEST(VisibleTicks, TheResidueSearchFindsTheLastTickAtEachX) {
  const XRange range{-40, 900};
  for (const auto& c : kSearchCases) {
    const auto expected = LastAtEachX(c.scale, c.step, c.count, range);
    for (int32_t x = static_cast<int32_t>(range.min); x <= range.max; ++x) {
      const auto it = expected.find(x);
      EXPECT_EQ(LastTickAt(c.scale, c.step, c.count, x), it == expected.end() ? -1 : it->second)
          << c.name << ", x = " << x;
    }
  }
}

// Rows with far more ticks than columns are searched column by column: the same ticks as
// looking at each, and no more products computed than a few per column.
TEST(VisibleTicks, ManyMoreTicksThanColumnsAreSearchedByColumn) {
  const TickRow row{{784, 477}, 65, 30};
  const XRange range = ShowingRange(row);
  for (const SearchCase& c : {SearchCase{"near 2^32 / 33", 130150524, 1, 400000},
                              SearchCase{"a large third", 1e10L / 3, 1, 6000000},
                              SearchCase{"negative, rounded", -1e9L / 7, 1, 6000000}}) {
    std::vector<std::pair<int64_t, int32_t>> expected;
    for (const auto& [x, k] : LastAtEachX(c.scale, c.step, c.count, range)) {
      expected.emplace_back(k * c.step, x);
    }
    std::sort(expected.begin(), expected.end());
    TickSearchWork work;
    std::vector<std::pair<int64_t, int32_t>> got;
    for (const Tick& tick : VisibleTicks(c.scale, c.step, c.count, range, &work)) {
      got.emplace_back(tick.time, tick.x);
    }
    EXPECT_EQ(got, expected) << c.name;
    EXPECT_LE(work.products, 2 + range.max - range.min + 1) << c.name;
    EXPECT_GT(work.residue_steps, 0) << c.name;
  }

  // 2^31 ticks of 2^31 pixels each: the even ones at x = 50, the odd ones 2^31 pixels left.
  TickSearchWork work;
  const auto ticks = VisibleTicks(2147483648.0L, 1, int64_t{1} << 31, range, &work);
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0].time, 2147483646);
  EXPECT_EQ(ticks[0].x, 50);
  EXPECT_LE(work.products, 3);
  EXPECT_LE(work.residue_steps, 100 * (range.max - range.min + 1));

  // About one tick per window of 2^32: too many to look at in a test, each found checked.
  work = {};
  const auto spread = VisibleTicks(130150524, 1, int64_t{1} << 31, range, &work);
  EXPECT_FALSE(spread.empty());
  for (const Tick& tick : spread) {
    EXPECT_EQ(tick.x, XOfProduct(TruncatedProduct(130150524, static_cast<int32_t>(tick.time))));
  }
  EXPECT_LE(work.products, 2 + range.max - range.min + 1);
}

TEST(VisibleTicks, TicksWithXAreThoseBeforeTheFirstFailingProduct) {
  EXPECT_EQ(TicksWithX(2, 10, 10), 11);
  // 1e10 × 880 × 2^20 is the first product of 2^63 or more.
  EXPECT_EQ(TicksWithX(1e10L, 1 << 20, 2047), 880);
  EXPECT_EQ(TicksWithX(1e30L, 1, 5), 1);
}

}  // namespace
}  // namespace pulsedex
