// SPDX-License-Identifier: MIT
#include "core/table_fill.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/table_layout.h"
#include "core/text.h"

namespace pulsedex {
namespace {

std::string TimeText(int64_t time) {
  // The time arrives in 64 bits, so a sum that has left the 32-bit range is still seen here
  // instead of wrapping.
  if (time < std::numeric_limits<int32_t>::min() || time > std::numeric_limits<int32_t>::max()) {
    throw Error("Время " + std::to_string(time) + " вне допустимого диапазона");
  }
  return IntToStr(time);
}

// The text of the state in force just before column `col` of a row: its last non-blank state
// cell, or the empty text when there is none.
const std::string& StateBefore(const CellTable& signals, int32_t row, int32_t col) {
  static const std::string kNone;
  // The scan runs leftwards and stops at the first state column, so a name or type is not taken
  // for a state.
  for (int32_t c = col - 1; c >= SignalsCol::kFirstState; --c) {
    const std::string& text = signals.Cell(c, row);
    if (!IsBlankCell(text)) return text;
  }
  return kNone;
}

}  // namespace

TextBlock ClockBlock(const CellTable& signals, const CellRect& rect, const ClockFill& clock) {
  // The period is checked before anything else uses it, since it divides the phase below.
  if (clock.period < 1) throw Error("Период должен быть не меньше 1");
  if (clock.high < 0 || clock.high > clock.period) {
    throw Error("Время высокого уровня должно быть от 0 до периода");
  }
  static const std::string kLevels[] = {"0", "1"};
  // Where in its period each column of the block falls, the same for every row.
  std::vector<const std::string*> levels;
  levels.reserve(static_cast<size_t>(std::max(0, rect.Width())));
  const int64_t period = clock.period;
  // The first column's place in the period, brought into 0 .. period - 1 because % keeps the sign
  // of a negative number. Phase 1 of period 4 gives 3: the first column is the period's last, and
  // the next one rises. Widening before the minus keeps the lowest 32-bit phase from overflowing.
  int64_t place = ((-static_cast<int64_t>(clock.phase)) % period + period) % period;
  for (int32_t i = 0; i < rect.Width(); ++i) {
    // A high time of 0 makes each column "0", one equal to the period makes each "1".
    levels.push_back(&kLevels[place < clock.high ? 1 : 0]);
    if (++place == period) place = 0;
  }
  TextBlock block;
  if (rect.Empty()) return block;
  block.reserve(static_cast<size_t>(rect.Height()));
  for (int32_t r = rect.top; r <= rect.bottom; ++r) {
    auto& row = block.emplace_back(static_cast<size_t>(rect.Width()));
    // Looked up anew for each row, as rows may enter the block in different states.
    const std::string* in_force = &StateBefore(signals, r, rect.left);
    for (size_t i = 0; i < levels.size(); ++i) {
      // With "1" in force, the levels 1, 0, 1 give the cells "", "0", "1".
      if (*levels[i] != *in_force) {
        row[i] = *levels[i];
        in_force = levels[i];
      }
    }
  }
  return block;
}

TextBlock RepeatBlock(const TextBlock& source, int32_t width) {
  TextBlock block;
  block.reserve(source.size());
  for (const auto& source_row : source) {
    auto& row = block.emplace_back();
    // An empty source row stays an empty row; going on would take the index below modulo 0.
    if (source_row.empty() || width <= 0) continue;
    row.reserve(static_cast<size_t>(width));
    // A source of 2 columns and a width of 5 takes the columns 0, 1, 0, 1, 0.
    for (int32_t i = 0; i < width; ++i) row.push_back(source_row[i % source_row.size()]);
  }
  return block;
}

TextBlock TimeSeries(int64_t start, int64_t step, int32_t count) {
  TextBlock block(1);
  // The step is 64 bits wide, so the product and the sum are too, and TimeText can judge the
  // result.
  for (int32_t i = 0; i < count; ++i) block[0].push_back(TimeText(start + step * i));
  return block;
}

TextBlock ShiftedTimes(const CellTable& signals, int32_t left, int32_t right, int64_t amount) {
  TextBlock block(1);
  for (int32_t c = left; c <= right; ++c) {
    const std::string& text = signals.Cell(c, SignalsRow::kTime);
    // The sum is rewritten in decimal whatever the cell's spelling: "$10" moved by 1 becomes "17".
    block[0].push_back(IsBlankCell(text) ? text : TimeText(StrToInt(text) + amount));
  }
  return block;
}

}  // namespace pulsedex
