// SPDX-License-Identifier: MIT
// The exporters write each stretch at its column's time, so a column that holds states needs a
// time that reads and increases; the error names the column as the tables count it.
#pragma once

#include <cstdint>
#include <string>

#include "core/diagram_model.h"
#include "core/table_layout.h"

namespace pulsedex::interop {

// The time of Signals column `column`: present, a whole number, not negative and after the
// time of the nearest column before it that has one. Throws E otherwise.
template <typename E>
int64_t CheckedColumnTime(const DiagramModel& model, int32_t column) {
  const IntReading reading = model.ColumnTime(column);
  const std::string where = "Signals column " + std::to_string(column) + ": ";
  if (reading.text().empty()) throw E(where + "holds states but no time");
  if (!reading.ok()) throw E(where + reading.FailureMessage());
  const int64_t time = *reading.value();
  if (time < 0) throw E(where + "the time " + std::to_string(time) + " is negative");
  for (int32_t c = column - 1; c >= SignalsCol::kFirstState; --c) {
    const IntReading before = model.ColumnTime(c);
    if (!before.ok()) continue;
    if (*before.value() >= time) {
      throw E(where + "the time " + std::to_string(time) + " is not after " +
              std::string(before.text()));
    }
    break;
  }
  return time;
}

}  // namespace pulsedex::interop
