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

TEST(VisibleTicks, TicksWithXAreThoseBeforeTheFirstFailingProduct) {
  EXPECT_EQ(TicksWithX(2, 10, 10), 11);
  // 1e10 × 880 × 2^20 is the first product of 2^63 or more.
  EXPECT_EQ(TicksWithX(1e10L, 1 << 20, 2047), 880);
  EXPECT_EQ(TicksWithX(1e30L, 1, 5), 1);
}

}  // namespace
}  // namespace pulsedex
