// SPDX-License-Identifier: MIT
#include "core/diagram_tables.h"

#include <algorithm>
#include <utility>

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
  return Comments;
}

const CellTable& DiagramTables::Table(TableId id) const {
  return const_cast<DiagramTables&>(*this).Table(id);
}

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

void SignalsSetEditText(DiagramTables& t, int32_t col, int32_t row, const std::string& value) {
  CellTable& s = t.Signals;
  if (row == SignalsRow::kTime && col == SignalsCol::kName) s.SetCell(col, row, kTimeLabel);
  if (row == SignalsRow::kTime && col == SignalsCol::kType) s.SetCell(col, row, kTypeLabel);
  if (row == s.RowCount() - 1 && !value.empty()) s.SetRowCount(s.RowCount() + 1);
  if (col == SignalsCol::kName) s.SetCell(SignalsCol::kHeader, row, value);
  if (col == s.ColCount() - 1 && !value.empty()) {
    s.SetColCount(s.ColCount() + 1);
    s.SetColWidth(s.ColCount() - 1, 32);
  }
  if (row == SignalsRow::kTime) s.SetCell(col, SignalsRow::kHeader, value);
}

namespace {
void GrowOnLastRow(CellTable& table, int32_t row, const std::string& value) {
  if (row == table.RowCount() - 1 && !value.empty()) table.SetRowCount(table.RowCount() + 1);
}
}  // namespace

void TimingsSetEditText(DiagramTables& t, int32_t, int32_t row, const std::string& value) {
  GrowOnLastRow(t.Timings, row, value);
}

void CommentsSetEditText(DiagramTables& t, int32_t, int32_t row, const std::string& value) {
  GrowOnLastRow(t.Comments, row, value);
}

void CommitEdit(DiagramTables& t, TableId table, int32_t col, int32_t row,
                const std::string& text) {
  CellTable& cells = t.Table(table);
  if (cells.Cell(col, row) != text) cells.SetCell(col, row, text);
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

EditState CaptureEditState(const DiagramTables& t, TableId table, int32_t col, int32_t row) {
  const CellTable& cells = t.Table(table);
  EditState state;
  state.table = table;
  state.row_count = cells.RowCount();
  state.col_count = cells.ColCount();
  state.col_widths.reserve(static_cast<size_t>(state.col_count));
  for (int32_t c = 0; c < state.col_count; ++c) state.col_widths.push_back(cells.ColWidth(c));
  // The edited cell, and for Signals the header copies and the two restored labels.
  std::vector<std::pair<int32_t, int32_t>> places{{col, row}};
  if (table == TableId::kSignals) {
    places.insert(places.end(), {{col, SignalsRow::kHeader},
                                 {SignalsCol::kHeader, row},
                                 {SignalsCol::kName, SignalsRow::kTime},
                                 {SignalsCol::kType, SignalsRow::kTime}});
  }
  for (const std::pair<int32_t, int32_t>& place : places) {
    const bool seen =
        std::any_of(state.cells.begin(), state.cells.end(), [&place](const EditState::CellText& x) {
          return x.col == place.first && x.row == place.second;
        });
    if (!seen) {
      state.cells.push_back({place.first, place.second, cells.Cell(place.first, place.second)});
    }
  }
  return state;
}

void RestoreEditState(DiagramTables& t, const EditState& state) {
  CellTable& cells = t.Table(state.table);
  // Counts first: cells of a dropped growth row or column are empty in either state.
  cells.SetRowCount(state.row_count);
  cells.SetColCount(state.col_count);
  for (int32_t c = 0; c < static_cast<int32_t>(state.col_widths.size()); ++c) {
    if (cells.ColWidth(c) != state.col_widths[static_cast<size_t>(c)]) {
      cells.SetColWidth(c, state.col_widths[static_cast<size_t>(c)]);
    }
  }
  for (const EditState::CellText& cell : state.cells) {
    if (cells.Cell(cell.col, cell.row) != cell.text) cells.SetCell(cell.col, cell.row, cell.text);
  }
}

}  // namespace pulsedex
