// SPDX-License-Identifier: MIT
// Reading a diagram back the way the drawing reads it, so that tests can ask what a signal shows
// at a time without caring which columns the importer chose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/diagram_tables.h"
#include "core/text.h"

namespace pulsedex::interop::testing {

inline int32_t RowNamed(const DiagramTables& t, const std::string& name) {
  for (int32_t r = 2; r < t.Signals.RowCount(); ++r) {
    if (t.Signals.Cell(1, r) == name) return r;
  }
  return -1;
}

// The state text in force at `time`: the last cell at or before it that the drawing treats as a
// change (not empty, not " ", not equal to the text before it). "U" before the first one.
inline std::string TextAt(const DiagramTables& t, const std::string& name, int64_t time) {
  const int32_t row = RowNamed(t, name);
  if (row < 0) return "<no signal " + name + ">";
  std::string in_force = "U";
  for (int32_t c = 3; c < t.Signals.ColCount(); ++c) {
    const auto column_time = TryStrToInt(t.Signals.Cell(c, 1));
    if (!column_time || *column_time > time) continue;
    const std::string& s = t.Signals.Cell(c, row);
    if (!s.empty() && s != " ") in_force = s;
  }
  return in_force;
}

inline std::string StateAt(const DiagramTables& t, const std::string& name, int64_t time) {
  return FirstChar(TextAt(t, name, time));
}

// True when a new stretch starts exactly at `time` (for a bus: a new value, drawn as a cross).
inline bool ChangesAt(const DiagramTables& t, const std::string& name, int64_t time) {
  return time == 0 ? TextAt(t, name, 0) != "U" : TextAt(t, name, time) != TextAt(t, name, time - 1);
}

}  // namespace pulsedex::interop::testing
