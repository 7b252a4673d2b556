// SPDX-License-Identifier: MIT
// Bytes held by operator new, for the memory figures of the benchmarks. Linking
// heap_meter.cpp replaces the global operator new and delete of the whole program.
#pragma once

#include <cstddef>

namespace pulsedex::bench {

// Bytes allocated through operator new and not yet freed (as malloc_usable_size counts them).
size_t LiveHeapBytes();
// The highest LiveHeapBytes since the last ResetPeakHeapBytes.
size_t PeakHeapBytes();
void ResetPeakHeapBytes();

}  // namespace pulsedex::bench
