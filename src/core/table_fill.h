// SPDX-License-Identifier: MIT
// The blocks that fill a selection of Signals: a clock, a block repeated to the right, a series
// of times and the times shifted. Each is computed whole before anything is written, so that a
// value that does not convert changes nothing; the document then writes it as one block.
#pragma once

#include <cstdint>

#include "core/cell_table.h"
#include "core/table_block.h"

namespace pulsedex {

// A clock counted in columns: `high` columns at "1" out of every `period`, the first rising edge
// `phase` columns after the start (taken modulo the period).
struct ClockFill {
  int32_t period = 2;
  int32_t high = 1;
  int32_t phase = 0;
};

// The clock over the state columns `rect` of the signal rows `rect`, as cells of the block: a
// "0" or "1" only where the level changes from the state in force before it, empty elsewhere,
// so that the row reads as the clock. Throws Error for a period below 1 or a high time outside
// 0 .. period.
TextBlock ClockBlock(const CellTable& signals, const CellRect& rect, const ClockFill& clock);

// `source` laid side by side, from its first column on again, until the result is `width`
// columns wide (the last copy may be cut).
TextBlock RepeatBlock(const TextBlock& source, int32_t width);

// One row of `count` times: start, start + step, ... Throws Error when one leaves the range of
// the times (32-bit integers).
TextBlock TimeSeries(int64_t start, int64_t step, int32_t count);

// The times of the time row from column `left` to `right`, each moved by `amount`; an empty or
// blank cell stays as it is. Throws ConvertError for a time that does not convert and Error for
// one that leaves the range.
TextBlock ShiftedTimes(const CellTable& signals, int32_t left, int32_t right, int64_t amount);

}  // namespace pulsedex
