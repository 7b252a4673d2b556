// SPDX-License-Identifier: MIT
// Products of two 32-bit-wide spans, such as a line of 2^32 steps stepped 2^32 times, need
// more than 64 bits.
#pragma once

namespace pulsedex {

__extension__ using Int128 = __int128;

}  // namespace pulsedex
