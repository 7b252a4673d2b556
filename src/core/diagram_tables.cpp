// SPDX-License-Identifier: MIT
#include "core/diagram_tables.h"

#include <algorithm>
#include <utility>

namespace pulsedex {

TableSettings SignalsDesign() { return {20, 3, 1, 1, 32, 18}; }
TableSettings TimingsDesign() { return {6, 2, 1, 1, 150, 18}; }
TableSettings CommentsDesign() { return {3, 2, 0, 1, 76, 18}; }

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
  // The order matters: rows are cleared before the counts drop, so no old text can come back
  // when the table grows again.
  for (int32_t r = 0; r < t.Signals.RowCount(); ++r) t.Signals.ClearRow(r);
  t.Signals.SetRowCount(3);
  t.Signals.SetColCount(23);
  t.Signals.SetCell(1, 0, "Сигнал");
  t.Signals.SetCell(2, 0, "Тип M/S");
  t.Signals.SetCell(1, 1, "Время");
  t.Signals.SetCell(2, 1, "-");
  t.Signals.SetColWidth(0, 30);
  t.Signals.SetColWidth(1, 40);
  t.Signals.SetColWidth(2, 40);

  for (int32_t r = 1; r < t.Timings.RowCount(); ++r) t.Timings.ClearRow(r);
  t.Timings.SetRowCount(2);
  t.Timings.SetFixedRows(1);
  t.Timings.SetCell(1, 0, "Нач. сигнал");
  t.Timings.SetCell(2, 0, "Нач. время");
  t.Timings.SetCell(3, 0, "Кон. сигнал");
  t.Timings.SetCell(4, 0, "Кон. время");
  t.Timings.SetCell(5, 0, "Комментарий");
  t.Timings.SetColWidth(0, 16);

  t.DiagramBuilt = false;

  t.Comments.SetColWidth(0, 60);
  t.Comments.SetColWidth(1, 60);
  t.Comments.SetColWidth(2, 540);
  t.Comments.SetCell(0, 0, "Сигнал");
  t.Comments.SetCell(1, 0, "Время");
  t.Comments.SetCell(2, 0, "Комментарий");
  for (int32_t r = 1; r < t.Comments.RowCount(); ++r) t.Comments.ClearRow(r);
  t.Comments.SetRowCount(2);
}

void SignalsSetEditText(DiagramTables& t, int32_t col, int32_t row, const std::string& value) {
  CellTable& s = t.Signals;
  if (col == 1 && row == 1) s.SetCell(1, 1, "Время");
  if (col == 2 && row == 1) s.SetCell(2, 1, "-");
  if (row == s.RowCount() - 1 && !value.empty()) s.SetRowCount(s.RowCount() + 1);
  if (col == 1) s.SetCell(0, row, value);
  if (col == s.ColCount() - 1 && !value.empty()) {
    s.SetColCount(s.ColCount() + 1);
    s.SetColWidth(s.ColCount() - 1, 32);
  }
  if (row == 1) s.SetCell(col, 0, value);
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
  if (table == TableId::kSignals) places.insert(places.end(), {{col, 0}, {0, row}, {1, 1}, {2, 1}});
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
