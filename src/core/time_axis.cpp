// SPDX-License-Identifier: MIT
#include "core/time_axis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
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

// Products or search steps between two polls of a long search of the ticks: well under a
// millisecond.
constexpr int64_t kWorkPerPoll = 4096;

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

__extension__ using UInt128 = unsigned __int128;

// a × k = quot × m + rem, for the k that a search found.
struct Residue {
  UInt128 k;
  UInt128 quot;
  UInt128 rem;
};

// The smallest k in [0, k_max] with (a × k) mod m in [l, r], for a < m, l <= r < m, m <= 2^127.
// Where no multiple of a below m lands in [l, r], the k that do land there wrap y times, and
// the y are found by the same question one step down Euclid's algorithm, about (m mod a) × y
// modulo a; so each search takes as many steps as Euclid's algorithm on a and m.
std::optional<Residue> FirstInRange(UInt128 a, UInt128 m, UInt128 l, UInt128 r, UInt128 k_max,
                                    int64_t& steps) {
  ++steps;
  if (l == 0) return Residue{0, 0, 0};
  if (a == 0) return std::nullopt;
  const UInt128 first = (l - 1) / a + 1;  // below l + a < 2^128
  if (a * first <= r) {
    if (first > k_max) return std::nullopt;
    return Residue{first, 0, a * first};
  }
  // [l, r] holds no multiple of a, so its ends leave remainders l_rem <= r_rem, l_rem >= 1.
  const UInt128 l_rem = l % a;
  const UInt128 r_rem = r % a;
  // y <= k, as a < m.
  const auto wraps = FirstInRange(m % a, a, a - r_rem, a - l_rem, k_max, steps);
  if (!wraps) return std::nullopt;
  // m × y = q × a × y + (m mod a) × y, whose second part the step below gave as quot × a + rem;
  // k is the first with a × k >= l + m × y.
  const UInt128 q = m / a;
  const UInt128 y = wraps->k;
  if (y != 0 && q > k_max / y) return std::nullopt;
  const UInt128 up = l_rem + wraps->rem <= a ? 1 : 2;
  const UInt128 k = q * y + wraps->quot + l / a + up;
  if (k > k_max) return std::nullopt;
  return Residue{k, y, (l - l_rem) + (a * up - wraps->rem)};
}

// The ticks' truncated products as integer arithmetic. The product scale × k × step is the
// scale's significand times k × step, scaled by a power of two, rounded to the significand's
// precision. Over a run of k in which that exact product keeps one bit length, the rounding
// drops the same d low bits, and the truncation of the rounded product is
// floor((a × k + b) / 2^shift) with b = 2^(d - 1): a tie rounded to even moves the rounded
// value by one unit of its last bit only where that bit is then cut off, and a rounded product
// whose units are whole has no x (it is 2^63 or more) unless nothing was rounded.
struct ProductRun {
  int64_t k_first;
  int64_t k_last;
  UInt128 a;
  UInt128 b;
  int shift;  // at most 95, so that the residues modulo 2^(shift + 32) fit in 128 bits
};

struct ProductModel {
  bool negative = false;  // the truncated product is then minus the run's value
  std::vector<ProductRun> runs;
};

// nullopt where the model does not apply: a long double wider than 64 bits of significand, a
// step that is not positive.
std::optional<ProductModel> ModelProducts(long double scale, int32_t step, int64_t count) {
  constexpr int kDigits = std::numeric_limits<long double>::digits;
  if (kDigits > 64 || step <= 0 || count <= 0 || !std::isfinite(scale)) return std::nullopt;
  ProductModel model;
  model.negative = std::signbit(scale);
  model.runs.push_back({0, 0, 0, 0, 0});  // the product at time 0 is 0
  const long double magnitude = std::fabs(scale);
  if (count == 1) return model;
  if (magnitude == 0) {
    model.runs.push_back({1, count - 1, 0, 0, 0});
    return model;
  }
  int exponent = 0;
  const long double fraction = std::frexp(magnitude, &exponent);
  UInt128 a = static_cast<uint64_t>(std::ldexp(fraction, kDigits)) * UInt128(uint32_t(step));
  int e = exponent - kDigits;  // scale × t = a × k × 2^e exactly
  const int zeros = std::countr_zero(static_cast<uint64_t>(a)) +
                    (static_cast<uint64_t>(a) == 0 ? std::countr_zero(uint64_t(a >> 64)) : 0);
  a >>= zeros;
  e += zeros;
  const auto bit_length = [](UInt128 v) {
    const auto high = static_cast<uint64_t>(v >> 64);
    return high != 0 ? 128 - std::countl_zero(high)
                     : 64 - std::countl_zero(static_cast<uint64_t>(v));
  };
  for (int64_t k = 1; k < count;) {
    // a × k < 2^95: k × step is a 32-bit time.
    const int bits = bit_length(a * UInt128(uint64_t(k)));
    const auto last = static_cast<int64_t>(
        std::min<UInt128>(UInt128(uint64_t(count - 1)), ((UInt128{1} << bits) - 1) / a));
    const int dropped = std::max(bits - kDigits, 0);
    ProductRun run{k, last, a, 0, 0};
    if (e >= 0) {
      if (dropped > 0) return std::nullopt;  // no x: the caller's count is wrong
      // Only the low 32 bits of the product make its x.
      run.a = e >= 32 ? 0 : (a << e) & 0xFFFFFFFFu;
    } else if (-e >= 96) {
      run.a = 0;  // below 1 for every time
    } else {
      if (dropped >= -e) return std::nullopt;
      run.b = dropped > 0 ? UInt128{1} << (dropped - 1) : 0;
      run.shift = -e;
    }
    // Runs that round alike are one.
    ProductRun& before = model.runs.back();
    if (before.k_first > 0 && before.a == run.a && before.b == run.b && before.shift == run.shift) {
      before.k_last = run.k_last;
    } else {
      model.runs.push_back(run);
    }
    k = last + 1;
  }
  return model;
}

// The last tick below the model's count whose truncated product has the low 32 bits `target`,
// or -1.
int64_t LastWithLowBits(const ProductModel& model, uint32_t target, int64_t& steps) {
  const uint32_t wanted = model.negative ? 0u - target : target;
  for (auto run = model.runs.rbegin(); run != model.runs.rend(); ++run) {
    // (a × k + b) mod 2^(shift + 32) in [wanted × 2^shift, (wanted + 1) × 2^shift - 1], k counted
    // down from the run's last as k_last - j, which turns the largest k into the smallest j.
    const UInt128 mask = (UInt128{1} << (run->shift + 32)) - 1;
    const UInt128 low = UInt128{wanted} << run->shift;
    const UInt128 high = low + ((UInt128{1} << run->shift) - 1);
    const UInt128 at_last = (run->a * UInt128(uint64_t(run->k_last)) + run->b) & mask;
    const UInt128 l = (low - at_last) & mask;
    const UInt128 r = (high - at_last) & mask;
    const UInt128 span = UInt128(uint64_t(run->k_last - run->k_first));
    // A range that wraps round the modulus holds 0: the run's last tick.
    const auto j = l > r ? std::optional<Residue>(Residue{0, 0, 0})
                         : FirstInRange((0 - run->a) & mask, mask + 1, l, r, span, steps);
    if (j) return run->k_last - static_cast<int64_t>(j->k);
  }
  return -1;
}

// How the ticks of a row are found, and what that costs in products or search steps.
struct TickPlan {
  enum class Route { kNone, kByColumn, kEachTick, kByWindow } route = Route::kNone;
  Int128 cost = 0;
  // x = 50 + low 32 bits of the product, and the product is monotone in k: the ticks that land
  // in the range are those whose product lies in one of the windows spaced 2^32 apart.
  Int128 lo0 = 0, hi0 = 0, r_low = 0, r_high = 0, j_first = 0, j_last = -1;
  std::optional<ProductModel> model;
};

constexpr Int128 kPeriod = Int128{1} << 32;

TickPlan PlanTicks(long double scale, int32_t step, int64_t count, XRange range,
                   int64_t& products) {
  TickPlan plan;
  if (range.min > range.max || count <= 0) return plan;
  const auto raw = [&](int64_t k) {
    ++products;
    return TruncatedProduct(scale, static_cast<int32_t>(k * step));
  };
  plan.lo0 = range.min - kLeftMargin;
  plan.hi0 = range.max - kLeftMargin;
  const Int128 r_first = raw(0);
  const Int128 r_last = raw(count - 1);
  plan.r_low = std::min(r_first, r_last);
  plan.r_high = std::max(r_first, r_last);
  const auto floor_div = [&](Int128 a) {
    return a >= 0 ? a / kPeriod : -((-a + kPeriod - 1) / kPeriod);
  };
  plan.j_first = floor_div(plan.r_low - plan.hi0);
  plan.j_last = floor_div(plan.r_high - plan.lo0) + 1;
  // A window costs a few searches over the ticks; a pixel column a search of the residues
  // (about as many steps as Euclid's algorithm on 96-bit numbers) in each run of the products'
  // rounding. The cheapest is taken: where there are more windows than ticks and more columns
  // than ticks can pay for, each tick is looked at.
  int64_t searches = 2;
  for (int64_t n = count; n > 0; n /= 2) ++searches;
  const Int128 window_cost = (plan.j_last - plan.j_first + 1) * searches;
  plan.route = window_cost > count ? TickPlan::Route::kEachTick : TickPlan::Route::kByWindow;
  plan.cost = std::min<Int128>(window_cost, count);
  constexpr int64_t kStepsPerColumn = 128;
  const Int128 width = Int128(range.max) - range.min + 1;
  if (width * kStepsPerColumn < plan.cost) {
    auto model = ModelProducts(scale, step, count);
    const Int128 column_cost =
        model ? width * kStepsPerColumn * Int128(model->runs.size()) : plan.cost;
    if (column_cost < plan.cost) {
      plan.route = TickPlan::Route::kByColumn;
      plan.cost = column_cost;
      plan.model = std::move(model);
    }
  }
  return plan;
}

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

int64_t LastTickAt(long double scale, int32_t step, int64_t count, int32_t x,
                   TickSearchWork* work) {
  const auto model = ModelProducts(scale, step, count);
  if (!model) throw std::invalid_argument("LastTickAt: no model of the products");
  int64_t steps = 0;
  const int64_t k = LastWithLowBits(*model, static_cast<uint32_t>(int64_t{x} - kLeftMargin), steps);
  if (work) work->residue_steps += steps;
  return k;
}

int64_t TickSearchCost(long double scale, int32_t step, int64_t count, XRange range) {
  int64_t products = 0;
  const TickPlan plan = PlanTicks(scale, step, count, range, products);
  return static_cast<int64_t>(
      std::min<Int128>(plan.cost + products, std::numeric_limits<int64_t>::max()));
}

std::vector<Tick> VisibleTicks(long double scale, int32_t step, int64_t count, XRange range,
                               TickSearchWork* work, const std::function<void()>& poll) {
  const int64_t x_min = range.min;
  const int64_t x_max = range.max;
  if (x_min > x_max || count <= 0) return {};
  TickSearchWork spent;
  const auto raw = [&](int64_t k) {
    ++spent.products;
    return TruncatedProduct(scale, static_cast<int32_t>(k * step));
  };
  int64_t next_poll = kWorkPerPoll;
  const auto pace = [&] {
    const int64_t done = spent.products + spent.residue_steps;
    if (!poll || done < next_poll) return;
    next_poll = done + kWorkPerPoll;
    poll();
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
  TickPlan plan = PlanTicks(scale, step, count, range, spent.products);
  if (plan.route == TickPlan::Route::kByColumn) {
    const int64_t x_end = std::min<int64_t>(x_max, std::numeric_limits<int32_t>::max());
    for (int64_t x = std::max<int64_t>(x_min, std::numeric_limits<int32_t>::min()); x <= x_end;
         ++x) {
      pace();
      const int64_t k =
          LastWithLowBits(*plan.model, static_cast<uint32_t>(x - kLeftMargin), spent.residue_steps);
      if (k < 0) continue;
      // The model is checked against the product it stands for; should they ever differ, the
      // ticks are looked at one by one instead.
      if (XOfProduct(raw(k)) != x) {
        std::fill(last_at.begin(), last_at.end(), -1);
        seen.clear();
        plan.route = TickPlan::Route::kEachTick;
        break;
      }
      visit(static_cast<int32_t>(x), k);
    }
  }
  const bool rising = scale >= 0;
  if (plan.route == TickPlan::Route::kEachTick) {
    // Every tick below count has an x, so the product is truncated without raw's checks.
    for (int64_t k = 0; k < count; ++k) {
      ++spent.products;
      pace();
      const long double t = static_cast<int32_t>(k * step);
      visit(XOfProduct(Truncate(scale * t)), k);
    }
  } else if (plan.route == TickPlan::Route::kByWindow) {
    for (Int128 j = plan.j_first; j <= plan.j_last; ++j) {
      const Int128 lo = plan.lo0 + j * kPeriod;
      const Int128 hi = plan.hi0 + j * kPeriod;
      if (hi < plan.r_low || lo > plan.r_high) continue;
      pace();
      int64_t k = rising ? FirstTrue(0, count - 1, [&](int64_t q) { return raw(q) >= lo; })
                         : FirstTrue(0, count - 1, [&](int64_t q) { return raw(q) <= hi; });
      while (k < count) {
        const int64_t value = raw(k);
        if (value < lo || value > hi) break;
        pace();
        // The last tick with the same raw value, hence the same x.
        const int64_t run_end =
            rising ? FirstTrue(k, count - 1, [&](int64_t q) { return raw(q) > value; })
                   : FirstTrue(k, count - 1, [&](int64_t q) { return raw(q) < value; });
        visit(XOfProduct(raw(run_end - 1)), run_end - 1);
        k = run_end;
      }
    }
  }
  if (work) {
    work->products += spent.products;
    work->residue_steps += spent.residue_steps;
  }

  // Putting a million ticks in order takes a while too: it is paced like the search.
  int64_t placed = 0;
  const auto pace_placing = [&] {
    if (poll && ++placed % kWorkPerPoll == 0) poll();
  };
  std::vector<std::pair<int64_t, int32_t>> order;  // (k, x)
  for (size_t i = 0; i < last_at.size(); ++i) {
    pace_placing();
    if (last_at[i] >= 0) order.emplace_back(last_at[i], static_cast<int32_t>(x_min + int64_t(i)));
  }
  std::sort(seen.begin(), seen.end());
  for (size_t i = 0; i < seen.size(); ++i) {
    pace_placing();
    if (i + 1 == seen.size() || seen[i + 1].first != seen[i].first) {
      order.emplace_back(seen[i].second, seen[i].first);
    }
  }
  // Ticks gathered by x are in order already where the scale rises and no time wraps.
  if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
  std::vector<Tick> ticks;
  ticks.reserve(order.size());
  for (const auto& [k, x] : order) {
    pace_placing();
    ticks.push_back({k * step, x});
  }
  return ticks;
}

}  // namespace pulsedex
