// SPDX-License-Identifier: MIT
#include "core/cell_table.h"

#include <algorithm>

namespace pulsedex {
namespace {
const std::string kEmpty;

template <typename T>
void MoveElement(std::vector<T>& items, size_t from, size_t to) {
  if (from < to) {
    std::rotate(items.begin() + from, items.begin() + from + 1, items.begin() + to + 1);
  } else if (to < from) {
    std::rotate(items.begin() + to, items.begin() + from, items.begin() + from + 1);
  }
}
}  // namespace

CellTable::CellTable(const TableSettings& settings)
    : col_count_(std::max(settings.col_count, 1)),
      row_count_(std::max(settings.row_count, 1)),
      fixed_cols_(std::clamp(settings.fixed_cols, 0, col_count_ - 1)),
      fixed_rows_(std::clamp(settings.fixed_rows, 0, row_count_ - 1)),
      default_col_width_(settings.default_col_width),
      default_row_height_(settings.default_row_height) {
  col_widths_.assign(static_cast<size_t>(col_count_), default_col_width_);
}

const std::string& CellTable::Cell(int32_t col, int32_t row) const {
  if (col < 0 || row < 0 || static_cast<size_t>(row) >= rows_.size()) return kEmpty;
  const auto& cells = rows_[static_cast<size_t>(row)];
  if (static_cast<size_t>(col) >= cells.size()) return kEmpty;
  return cells[static_cast<size_t>(col)];
}

void CellTable::SetCell(int32_t col, int32_t row, std::string text) {
  if (col < 0 || row < 0) return;
  const auto r = static_cast<size_t>(row);
  const auto c = static_cast<size_t>(col);
  if (r >= rows_.size()) {
    if (text.empty()) return;
    rows_.resize(r + 1);
  }
  auto& cells = rows_[r];
  if (c >= cells.size()) {
    if (text.empty()) return;
    cells.resize(c + 1);
  }
  cells[c] = std::move(text);
}

void CellTable::ClearRow(int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  std::vector<std::string>().swap(rows_[static_cast<size_t>(row)]);
}

void CellTable::SetRowCount(int32_t count) {
  row_count_ = std::max(count, 1);
  if (fixed_rows_ >= row_count_) fixed_rows_ = row_count_ - 1;
}

void CellTable::SetColCount(int32_t count) {
  col_count_ = std::max(count, 1);
  if (fixed_cols_ >= col_count_) fixed_cols_ = col_count_ - 1;
  col_widths_.resize(static_cast<size_t>(col_count_), default_col_width_);
}

void CellTable::SetFixedRows(int32_t count) { fixed_rows_ = std::clamp(count, 0, row_count_ - 1); }

void CellTable::SetFixedCols(int32_t count) { fixed_cols_ = std::clamp(count, 0, col_count_ - 1); }

int32_t CellTable::ColWidth(int32_t col) const {
  if (col < 0 || col >= col_count_) return default_col_width_;
  return col_widths_[static_cast<size_t>(col)];
}

void CellTable::SetColWidth(int32_t col, int32_t width) {
  if (col < 0 || col >= col_count_) return;
  col_widths_[static_cast<size_t>(col)] = width;
}

void CellTable::MoveRow(int32_t from, int32_t to) {
  if (from < 0 || to < 0 || from == to) return;
  const auto needed = static_cast<size_t>(std::max(from, to)) + 1;
  if (rows_.size() < needed) rows_.resize(needed);
  MoveElement(rows_, static_cast<size_t>(from), static_cast<size_t>(to));
}

void CellTable::MoveColumn(int32_t from, int32_t to) {
  if (from < 0 || to < 0 || from == to) return;
  const auto needed = static_cast<size_t>(std::max(from, to)) + 1;
  for (auto& cells : rows_) {
    if (cells.size() <= static_cast<size_t>(std::min(from, to))) continue;
    if (cells.size() < needed) cells.resize(needed);
    MoveElement(cells, static_cast<size_t>(from), static_cast<size_t>(to));
  }
  if (static_cast<size_t>(std::max(from, to)) < col_widths_.size()) {
    MoveElement(col_widths_, static_cast<size_t>(from), static_cast<size_t>(to));
  }
}

}  // namespace pulsedex
