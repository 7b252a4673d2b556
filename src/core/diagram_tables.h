// SPDX-License-Identifier: MIT
// The three tables that are the whole diagram, their reset and their editing rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/cell_table.h"

namespace pulsedex {

enum class TableId { kSignals, kTimings, kComments };

// The texts of the three parameter fields, as typed.
struct Parameters {
  std::string Scale = "2";
  std::string DrawEndTime = "100";
  std::string DrawStep = "20";
};

struct DiagramTables {
  DiagramTables();  // the design state; call ResetTables before showing it

  CellTable Signals;
  CellTable Timings;
  CellTable Comments;
  // True when a diagram has been built since the last reset.
  bool DiagramBuilt = false;

  CellTable& Table(TableId id);
  const CellTable& Table(TableId id) const;
};

// Settings of the tables as the window is designed (before the first reset).
TableSettings SignalsDesign();
TableSettings TimingsDesign();
TableSettings CommentsDesign();

void ResetTables(DiagramTables& tables);

void SignalsSetEditText(DiagramTables& tables, int32_t col, int32_t row, const std::string& value);
void TimingsSetEditText(DiagramTables& tables, int32_t col, int32_t row, const std::string& value);
void CommentsSetEditText(DiagramTables& tables, int32_t col, int32_t row, const std::string& value);

// What a grid does when its cell editor commits: store the text when it differs, then run the
// table's rule, which sees the cell already holding `text`.
void CommitEdit(DiagramTables& tables, TableId table, int32_t col, int32_t row,
                const std::string& text);

// The part of the tables that one commit into (col, row) can change: the counts, the column
// widths and the few cells the editing rule writes. Taken before and after a commit, it is what
// an undo of that commit needs, at a cost that does not grow with the tables.
struct EditState {
  TableId table = TableId::kSignals;
  int32_t row_count = 0;
  int32_t col_count = 0;
  std::vector<int32_t> col_widths;
  struct CellText {
    int32_t col;
    int32_t row;
    std::string text;
    bool operator==(const CellText&) const = default;
  };
  std::vector<CellText> cells;
  bool operator==(const EditState&) const = default;
};

EditState CaptureEditState(const DiagramTables& tables, TableId table, int32_t col, int32_t row);
void RestoreEditState(DiagramTables& tables, const EditState& state);

}  // namespace pulsedex
