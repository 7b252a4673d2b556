// SPDX-License-Identifier: MIT
#include "core/time_axis.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "core/error.h"
#include "core/int128.h"

namespace pulsedex {
namespace {

// No tick label is taller than this; a label row further above the surface cannot reach it.
constexpr int64_t kTallestLabel = 1024;

// Rows of ticks up to this wide keep a slot per x (32 MiB); wider ones keep what they meet, up
// to kMostSparseTicks (256 MiB).
constexpr uint64_t kDenseTickRange = uint64_t{1} << 22;
constexpr size_t kMostSparseTicks = size_t{1} << 24;

// Smallest k in [lo, hi] for which `pred` holds, or hi + 1; `pred` must be monotone.
template <typename Pred>
int64_t FirstTrue(int64_t lo, int64_t hi, Pred pred) {
  int64_t end = hi + 1;
  while (lo < end) {
    const int64_t mid = lo + (end - lo) / 2;
    if (pred(mid)) {
      end = mid;
    } else {
      lo = mid + 1;
    }
  }
  return end;
}

// Every x of a drawing is truncated here. On x87 the truncation switches the rounding mode and
// back, which stalls the processor, unless it has SSE3's truncating store.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("sse3"))) int64_t TruncateWithSse3(long double value) {
  return static_cast<int64_t>(value);
}
int64_t Truncate(long double value) {
  static const bool kSse3 = (__builtin_cpu_init(), __builtin_cpu_supports("sse3"));
  return kSse3 ? TruncateWithSse3(value) : static_cast<int64_t>(value);
}
#else
int64_t Truncate(long double value) { return static_cast<int64_t>(value); }
#endif

}  // namespace

XRange ShowingRange(const TickRow& row) {
  const Canvas::Size& extent = row.extent;
  const int64_t b = row.baseline;
  XRange range;
  if (row.label_width) {
    const int64_t widest = *row.label_width + int64_t{1};
    const int64_t label_top = b + kTickLength;
    if (label_top < extent.height && label_top + kTallestLabel >= 0) {
      range = {-widest, extent.width + widest};
    }
  }
  const bool line_rows = b < extent.height && b + kTickLength - 1 >= 0;
  if (range.min > range.max && line_rows) range = {0, extent.width - int64_t{1}};
  return range;
}

int64_t TruncatedProduct(long double scale, int32_t t) {
  const long double value = scale * static_cast<long double>(t);
  if (std::isinf(value)) throw MathError("Floating point overflow");
  // The truncated product fits in 64 bits exactly when the product lies strictly between
  // -2^63 - 1 and 2^63 (both exact in extended precision); the conversion then truncates. No
  // separate rounding step: changing the x87 rounding mode costs more than all the rest.
  constexpr long double kAbove = 9223372036854775808.0L;   // 2^63
  constexpr long double kBelow = -9223372036854775809.0L;  // -2^63 - 1
  if (!(value < kAbove && value > kBelow)) throw MathError("Invalid floating point operation");
  return Truncate(value);
}

int64_t TicksWithX(long double scale, int32_t step, int64_t last) {
  const auto fails = [&](int64_t k) {
    try {
      TruncatedProduct(scale, static_cast<int32_t>(k * step));
      return false;
    } catch (const MathError&) {
      return true;
    }
  };
  return fails(last) ? FirstTrue(0, last, fails) : last + 1;
}

std::vector<Tick> VisibleTicks(long double scale, int32_t step, int64_t count, const TickRow& row) {
  return VisibleTicks(scale, step, count, ShowingRange(row));
}

std::vector<Tick> VisibleTicks(long double scale, int32_t step, int64_t count, XRange range) {
  const int64_t x_min = range.min;
  const int64_t x_max = range.max;
  if (x_min > x_max || count <= 0) return {};
  const auto raw = [&](int64_t k) {
    return TruncatedProduct(scale, static_cast<int32_t>(k * step));
  };

  // The last tick at each x that can show: in a slot per x where the surface is narrow enough
  // (a raster surface always is), else gathered and sorted, since a vector picture may be 2^31
  // pixels wide and hold only a few ticks.
  const uint64_t width = static_cast<uint64_t>(x_max - x_min) + 1;
  const bool dense = width <= kDenseTickRange;
  std::vector<int64_t> last_at(dense ? static_cast<size_t>(width) : 0, -1);
  std::vector<std::pair<int32_t, int64_t>> seen;  // (x, k), where not dense
  const auto visit = [&](int32_t x, int64_t k) {
    if (x < x_min || x > x_max) return;
    if (dense) {
      int64_t& at = last_at[static_cast<size_t>(x - x_min)];
      at = std::max(at, k);
      return;
    }
    // More ticks than this would make a document of many gigabytes per row.
    if (seen.size() == kMostSparseTicks) throw std::bad_alloc();
    seen.emplace_back(x, k);
  };
  // x = 50 + low 32 bits of raw(k), and raw(k) is monotone in k: the ticks that land in
  // [x_min, x_max] are those whose raw value lies in one of the windows spaced 2^32 apart.
  const bool rising = scale >= 0;
  const Int128 lo0 = x_min - kLeftMargin;
  const Int128 hi0 = x_max - kLeftMargin;
  const Int128 period = Int128{1} << 32;
  const Int128 r_first = raw(0);
  const Int128 r_last = raw(count - 1);
  const Int128 r_low = std::min(r_first, r_last);
  const Int128 r_high = std::max(r_first, r_last);
  const auto floor_div = [&](Int128 a) {
    return a >= 0 ? a / period : -((-a + period - 1) / period);
  };
  const Int128 j_first = floor_div(r_low - hi0);
  const Int128 j_last = floor_div(r_high - lo0) + 1;
  // A window costs a few searches over the ticks; where there are more windows than ticks can
  // pay for, each tick is looked at instead.
  int64_t searches = 2;
  for (int64_t n = count; n > 0; n /= 2) ++searches;
  if ((j_last - j_first + 1) * searches > count) {
    // Every tick below count has an x, so the product is truncated without raw's checks.
    for (int64_t k = 0; k < count; ++k) {
      const long double t = static_cast<int32_t>(k * step);
      visit(XOfProduct(Truncate(scale * t)), k);
    }
  } else {
    for (Int128 j = j_first; j <= j_last; ++j) {
      const Int128 lo = lo0 + j * period;
      const Int128 hi = hi0 + j * period;
      if (hi < r_low || lo > r_high) continue;
      int64_t k = rising ? FirstTrue(0, count - 1, [&](int64_t q) { return raw(q) >= lo; })
                         : FirstTrue(0, count - 1, [&](int64_t q) { return raw(q) <= hi; });
      while (k < count) {
        const int64_t value = raw(k);
        if (value < lo || value > hi) break;
        // The last tick with the same raw value, hence the same x.
        const int64_t run_end =
            rising ? FirstTrue(k, count - 1, [&](int64_t q) { return raw(q) > value; })
                   : FirstTrue(k, count - 1, [&](int64_t q) { return raw(q) < value; });
        visit(XOfProduct(raw(run_end - 1)), run_end - 1);
        k = run_end;
      }
    }
  }

  std::vector<std::pair<int64_t, int32_t>> order;  // (k, x)
  for (size_t i = 0; i < last_at.size(); ++i) {
    if (last_at[i] >= 0) order.emplace_back(last_at[i], static_cast<int32_t>(x_min + int64_t(i)));
  }
  std::sort(seen.begin(), seen.end());
  for (size_t i = 0; i < seen.size(); ++i) {
    if (i + 1 == seen.size() || seen[i + 1].first != seen[i].first) {
      order.emplace_back(seen[i].second, seen[i].first);
    }
  }
  std::sort(order.begin(), order.end());
  std::vector<Tick> ticks;
  ticks.reserve(order.size());
  for (const auto& [k, x] : order) ticks.push_back({k * step, x});
  return ticks;
}

}  // namespace pulsedex
