// SPDX-License-Identifier: MIT
// The three tables that are the whole diagram, their reset and their editing rules.
#pragma once

#include <cstdint>
#include <string>

#include "core/cell_table.h"

namespace pulsedex {

enum class TableId { kSignals, kTimings, kComments };
inline constexpr TableId kAllTables[] = {TableId::kSignals, TableId::kTimings, TableId::kComments};

enum class ParameterId { kScale, kDrawEndTime, kDrawStep };

// The texts of the three parameter fields, as typed.
struct Parameters {
  std::string Scale = "2";
  std::string DrawEndTime = "100";
  std::string DrawStep = "20";

  std::string& Text(ParameterId id);
  const std::string& Text(ParameterId id) const;
  bool operator==(const Parameters&) const = default;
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
  bool operator==(const DiagramTables&) const = default;
};

// Settings of the tables as the window is designed (before the first reset).
TableSettings SignalsDesign();
TableSettings TimingsDesign();
TableSettings CommentsDesign();

void ResetTables(DiagramTables& tables);

class DocumentChange;

// Every write of the rules below passes here, so that a document can record what it changed.
// Without a record the writes just happen (a load, an import, a test building tables).
class TableWriter {
 public:
  explicit TableWriter(DiagramTables& tables, DocumentChange* record = nullptr)
      : tables_(tables), record_(record) {}

  const CellTable& Table(TableId id) const { return tables_.Table(id); }
  void SetCell(TableId table, int32_t col, int32_t row, std::string text);
  void SetRowCount(TableId table, int32_t count);
  void SetColCount(TableId table, int32_t count);
  void SetColWidth(TableId table, int32_t col, int32_t width);

 private:
  DiagramTables& tables_;
  DocumentChange* record_;
};

// Signals keeps copies of the names in its fixed column and of the times in its fixed row, so
// that both stay in sight when the table scrolls: `text` written at (col, row) is copied there.
void CopyIntoHeaders(TableWriter& tables, int32_t col, int32_t row, const std::string& text);
// A text (col, row) of Signals with its header copies.
void SetSignalsText(TableWriter& tables, int32_t col, int32_t row, const std::string& text);
// The last row of each table, and the last column of Signals, is blank: a text typed into it
// adds a new blank one after it.
void GrowOnLastRow(TableWriter& tables, TableId table, int32_t row, const std::string& text);
void GrowOnLastColumn(TableWriter& tables, int32_t col, const std::string& text);

void SignalsSetEditText(TableWriter& tables, int32_t col, int32_t row, const std::string& value);
void TimingsSetEditText(TableWriter& tables, int32_t col, int32_t row, const std::string& value);
void CommentsSetEditText(TableWriter& tables, int32_t col, int32_t row, const std::string& value);

// What a grid does when its cell editor commits: store the text when it differs, then run the
// table's rule, which sees the cell already holding `text`.
void CommitEdit(TableWriter& tables, TableId table, int32_t col, int32_t row,
                const std::string& text);
void CommitEdit(DiagramTables& tables, TableId table, int32_t col, int32_t row,
                const std::string& text);

}  // namespace pulsedex
