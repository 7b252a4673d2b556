// SPDX-License-Identifier: MIT
#include "heap_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace pulsedex::bench {
namespace {

// Relaxed: the figures are read between benchmark phases, never to order other memory.
std::atomic<size_t> live{0};
std::atomic<size_t> peak{0};

void* Allocate(size_t size) {
  // malloc(0) may return null, which the check below would take for exhausted memory.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  // fetch_add returns the count before the addition, so the block is added again: 100 live plus 24
  // usable gives 124.
  const size_t now =
      live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  size_t seen = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once now is stored or another thread's peak
  // is at least as high.
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  // Must precede free, which ends the block's validity.
  live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

size_t LiveHeapBytes() { return live.load(std::memory_order_relaxed); }
size_t PeakHeapBytes() { return peak.load(std::memory_order_relaxed); }
// Restarts from the bytes still held, not zero.
void ResetPeakHeapBytes() { peak.store(live.load(std::memory_order_relaxed)); }

}  // namespace pulsedex::bench

void* operator new(size_t size) { return pulsedex::bench::Allocate(size); }
void* operator new[](size_t size) { return pulsedex::bench::Allocate(size); }
void operator delete(void* p) noexcept { pulsedex::bench::Release(p); }
void operator delete[](void* p) noexcept { pulsedex::bench::Release(p); }
// The size goes unused: the requested bytes can be fewer than Allocate counted.
void operator delete(void* p, size_t) noexcept { pulsedex::bench::Release(p); }
void operator delete[](void* p, size_t) noexcept { pulsedex::bench::Release(p); }
