// SPDX-License-Identifier: MIT
#include "core/diagram_tables.h"

#include <algorithm>
#include <utility>

#include "core/diagram_document.h"
#include "core/table_layout.h"

namespace pulsedex {
namespace {

// The labels of the time row, which the editing rule puts back whenever they are edited.
constexpr char kTimeLabel[] = "Время";
constexpr char kTypeLabel[] = "-";

}  // namespace

TableSettings SignalsDesign() { return {20, 3, 1, 1, 32, 18}; }
TableSettings TimingsDesign() { return {TimingsCol::kCount, 2, 1, 1, 150, 18}; }
TableSettings CommentsDesign() { return {CommentsCol::kCount, 2, 0, 1, 76, 18}; }

DiagramTables::DiagramTables()
    : Signals(SignalsDesign()), Timings(TimingsDesign()), Comments(CommentsDesign()) {}

CellTable& DiagramTables::Table(TableId id) {
  switch (id) {
    case TableId::kSignals:
      return Signals;
    case TableId::kTimings:
      return Timings;
    case TableId::kComments:
      break;
  }
  // Also reached by a value outside the enumeration, so every path returns a table.
  return Comments;
}

// The cast is sound because the other overload just picks a member and changes nothing, and the
// result is const again.
const CellTable& DiagramTables::Table(TableId id) const {
  return const_cast<DiagramTables&>(*this).Table(id);
}

// Writes straight to the tables and not through a TableWriter, so none of this reaches an edit
// record. Signals is cleared from row 0 because its header row holds copies of the times, and its
// labels are written afresh afterwards. The other two are cleared from their first data row, since
// their header texts are simply overwritten.
void ResetTables(DiagramTables& t) {
  // Each table keeps its header rows and the growth row. The order matters: rows are cleared
  // before the counts drop, so no old text can come back when the table grows again.
  for (int32_t r = 0; r < t.Signals.RowCount(); ++r) t.Signals.ClearRow(r);
  t.Signals.SetRowCount(SignalsRow::kFirstSignal + 1);
  t.Signals.SetColCount(23);
  t.Signals.SetCell(SignalsCol::kName, SignalsRow::kHeader, "Сигнал");
  t.Signals.SetCell(SignalsCol::kType, SignalsRow::kHeader, "Тип M/S");
  t.Signals.SetCell(SignalsCol::kName, SignalsRow::kTime, kTimeLabel);
  t.Signals.SetCell(SignalsCol::kType, SignalsRow::kTime, kTypeLabel);
  t.Signals.SetColWidth(SignalsCol::kHeader, 30);
  t.Signals.SetColWidth(SignalsCol::kName, 40);
  t.Signals.SetColWidth(SignalsCol::kType, 40);

  for (int32_t r = TimingsRow::kFirst; r < t.Timings.RowCount(); ++r) t.Timings.ClearRow(r);
  // The header and one empty row remain; a text entered in that last row makes the table grow
  // again through GrowOnLastRow.
  t.Timings.SetRowCount(TimingsRow::kFirst + 1);
  t.Timings.SetFixedRows(1);
  t.Timings.SetCell(TimingsCol::kStartSignal, TimingsRow::kHeader, "Нач. сигнал");
  t.Timings.SetCell(TimingsCol::kStartTime, TimingsRow::kHeader, "Нач. время");
  t.Timings.SetCell(TimingsCol::kEndSignal, TimingsRow::kHeader, "Кон. сигнал");
  t.Timings.SetCell(TimingsCol::kEndTime, TimingsRow::kHeader, "Кон. время");
  t.Timings.SetCell(TimingsCol::kLabel, TimingsRow::kHeader, "Комментарий");
  t.Timings.SetColWidth(TimingsCol::kHandle, 16);

  t.DiagramBuilt = false;

  t.Comments.SetColWidth(CommentsCol::kSignal, 60);
  t.Comments.SetColWidth(CommentsCol::kTime, 60);
  t.Comments.SetColWidth(CommentsCol::kText, 540);
  t.Comments.SetCell(CommentsCol::kSignal, CommentsRow::kHeader, "Сигнал");
  t.Comments.SetCell(CommentsCol::kTime, CommentsRow::kHeader, "Время");
  t.Comments.SetCell(CommentsCol::kText, CommentsRow::kHeader, "Комментарий");
  for (int32_t r = CommentsRow::kFirst; r < t.Comments.RowCount(); ++r) t.Comments.ClearRow(r);
  t.Comments.SetRowCount(CommentsRow::kFirst + 1);
}

// Hands out the text itself, so assigning through the reference changes the parameter. A
// DiagramModel already built has its own copy and goes on with the old text.
std::string& Parameters::Text(ParameterId id) {
  switch (id) {
    case ParameterId::kScale:
      return Scale;
    case ParameterId::kDrawEndTime:
      return DrawEndTime;
    case ParameterId::kDrawStep:
      break;
  }
  return DrawStep;
}

const std::string& Parameters::Text(ParameterId id) const {
  return const_cast<Parameters&>(*this).Text(id);
}

// With a record, a negative position or an unchanged text is dropped, so the record holds real
// changes only. The old text has to be recorded before the cell is overwritten, and `text` is
// moved from last because the record needs it too.
void TableWriter::SetCell(TableId table, int32_t col, int32_t row, std::string text) {
  CellTable& cells = tables_.Table(table);
  if (record_ != nullptr) {
    if (col < 0 || row < 0 || cells.Cell(col, row) == text) return;
    record_->AddCell(table, col, row, cells.Cell(col, row), text);
  }
  cells.SetCell(col, row, std::move(text));
}

// The comparison and the record use a count of at least 1. Asking a one-row table for 0 rows
// therefore records nothing, and going from 5 rows to 0 is recorded as 5 to 1.
void TableWriter::SetRowCount(TableId table, int32_t count) {
  CellTable& cells = tables_.Table(table);
  if (record_ != nullptr) {
    if (cells.RowCount() == std::max(count, 1)) return;
    record_->AddRowCount(table, cells.RowCount(), std::max(count, 1));
  }
  cells.SetRowCount(count);
}

// Follows the same rule as SetRowCount, with the count held to at least 1 before it is compared
// and recorded.
void TableWriter::SetColCount(TableId table, int32_t count) {
  CellTable& cells = tables_.Table(table);
  if (record_ != nullptr) {
    if (cells.ColCount() == std::max(count, 1)) return;
    record_->AddColCount(table, cells.ColCount(), std::max(count, 1));
  }
  cells.SetColCount(count);
}

// The range is tested with or without a record, so a width for a column that does not exist yet is
// lost. The column has to be added first, as GrowOnLastColumn does.
void TableWriter::SetColWidth(TableId table, int32_t col, int32_t width) {
  CellTable& cells = tables_.Table(table);
  if (col < 0 || col >= cells.ColCount()) return;
  if (record_ != nullptr) {
    if (cells.ColWidth(col) == width) return;
    record_->AddColWidth(table, col, cells.ColWidth(col), width);
  }
  cells.SetColWidth(col, width);
}

// The two tests are independent: a name goes to the row's header, a time to the column's header,
// and the cell where the name column meets the time row goes to both.
void CopyIntoHeaders(TableWriter& t, int32_t col, int32_t row, const std::string& text) {
  if (col == SignalsCol::kName) t.SetCell(TableId::kSignals, SignalsCol::kHeader, row, text);
  if (row == SignalsRow::kTime) t.SetCell(TableId::kSignals, col, SignalsRow::kHeader, text);
}

// Keeps the headers in step with the cell but neither grows the table nor puts the time row's
// labels back; CommitEdit does both.
void SetSignalsText(TableWriter& t, int32_t col, int32_t row, const std::string& text) {
  t.SetCell(TableId::kSignals, col, row, text);
  CopyIntoHeaders(t, col, row, text);
}

// In a table of 5 rows a text in row 4 makes it 6, while an empty text or one in row 3 leaves it
// at 5. Emptying a cell does not shrink the table.
void GrowOnLastRow(TableWriter& t, TableId table, int32_t row, const std::string& text) {
  const int32_t rows = t.Table(table).RowCount();
  if (row == rows - 1 && !text.empty()) t.SetRowCount(table, rows + 1);
}

// The old count is also the index of the new column: with 23 columns, a text in column 22 makes it
// 24 and the width goes to column 23. The count must be raised first, or SetColWidth would ignore
// that column.
void GrowOnLastColumn(TableWriter& t, int32_t col, const std::string& text) {
  const int32_t cols = t.Table(TableId::kSignals).ColCount();
  if (col != cols - 1 || text.empty()) return;
  t.SetColCount(TableId::kSignals, cols + 1);
  t.SetColWidth(TableId::kSignals, cols, 32);
}

// Expects the typed text to be in its cell already and does not store it. Growth and header copies
// go by `value`, not by what the cell holds after a label is put back.
void SignalsSetEditText(TableWriter& t, int32_t col, int32_t row, const std::string& value) {
  // The labels of the time row cannot be typed over; their header copies take the text typed.
  if (row == SignalsRow::kTime && col == SignalsCol::kName) {
    t.SetCell(TableId::kSignals, col, row, kTimeLabel);
  }
  if (row == SignalsRow::kTime && col == SignalsCol::kType) {
    t.SetCell(TableId::kSignals, col, row, kTypeLabel);
  }
  GrowOnLastRow(t, TableId::kSignals, row, value);
  GrowOnLastColumn(t, col, value);
  CopyIntoHeaders(t, col, row, value);
}

// The column does not matter here: a text in any cell of the last row adds a row.
void TimingsSetEditText(TableWriter& t, int32_t, int32_t row, const std::string& value) {
  GrowOnLastRow(t, TableId::kTimings, row, value);
}

void CommentsSetEditText(TableWriter& t, int32_t, int32_t row, const std::string& value) {
  GrowOnLastRow(t, TableId::kComments, row, value);
}

// The cell is written before the table's own rule runs, because the rule for Signals may replace
// it with a fixed label. In the other order the typed text would stay over the label.
void CommitEdit(TableWriter& t, TableId table, int32_t col, int32_t row, const std::string& text) {
  t.SetCell(table, col, row, text);
  switch (table) {
    case TableId::kSignals:
      SignalsSetEditText(t, col, row, text);
      break;
    case TableId::kTimings:
      TimingsSetEditText(t, col, row, text);
      break;
    case TableId::kComments:
      CommentsSetEditText(t, col, row, text);
      break;
  }
}

// The same edit for a caller that holds just the tables: a writer made for this one call takes it
// through the same growth and header rules.
void CommitEdit(DiagramTables& tables, TableId table, int32_t col, int32_t row,
                const std::string& text) {
  TableWriter writer(tables);
  CommitEdit(writer, table, col, row, text);
}

}  // namespace pulsedex
