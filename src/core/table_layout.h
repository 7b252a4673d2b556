// SPDX-License-Identifier: MIT
// Where things stand in the three tables. Cells are addressed (column, row), both from 0. The
// last row of every table, and the last column of Signals, is the growth row or column: blank,
// it grows the table when typed into.
#pragma once

#include <cstdint>
#include <string_view>

namespace pulsedex {

// The fixed header row and column of Signals hold copies of the times and of the names, so
// that both stay in view when the table scrolls.
struct SignalsRow {
  static constexpr int32_t kHeader = 0;
  static constexpr int32_t kTime = 1;  // the time from which each state column holds
  static constexpr int32_t kFirstSignal = 2;
};

struct SignalsCol {
  static constexpr int32_t kHeader = 0;
  static constexpr int32_t kName = 1;
  static constexpr int32_t kType = 2;
  static constexpr int32_t kFirstState = 3;
};

// One dimension arrow per row.
struct TimingsRow {
  static constexpr int32_t kHeader = 0;
  static constexpr int32_t kFirst = 1;
};

struct TimingsCol {
  static constexpr int32_t kHandle = 0;  // fixed and empty: only a handle for dragging rows
  static constexpr int32_t kStartSignal = 1;
  static constexpr int32_t kStartTime = 2;
  static constexpr int32_t kEndSignal = 3;
  static constexpr int32_t kEndTime = 4;
  static constexpr int32_t kLabel = 5;
  static constexpr int32_t kCount = 6;
};

// One comment per row; the table has no fixed column.
struct CommentsRow {
  static constexpr int32_t kHeader = 0;
  static constexpr int32_t kFirst = 1;
};

struct CommentsCol {
  static constexpr int32_t kSignal = 0;
  static constexpr int32_t kTime = 1;
  static constexpr int32_t kText = 2;
  static constexpr int32_t kCount = 3;
};

// A cell holding nothing, or only the blank that the data file writes for an empty cell: in a
// state column it changes nothing, and a comment with such a time is not drawn.
inline bool IsBlankCell(std::string_view text) { return text.empty() || text == " "; }

}  // namespace pulsedex
