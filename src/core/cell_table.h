// SPDX-License-Identifier: MIT
// A grid of text cells addressed (column, row). Texts outside the current counts stay stored,
// because the grids the program imitates behave that way and the drawing relies on it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace pulsedex {

struct TableSettings {
  int32_t col_count = 5;
  int32_t row_count = 5;
  int32_t fixed_cols = 1;
  int32_t fixed_rows = 1;
  int32_t default_col_width = 64;
  int32_t default_row_height = 24;
};

class CellTable {
 public:
  explicit CellTable(const TableSettings& settings = {});

  // The empty text for a cell never written, cleared, or at a negative index. The reference
  // stays valid until that cell is written or its row is cleared.
  const std::string& Cell(int32_t col, int32_t row) const;
  // Stored whatever the counts are; negative indices are ignored.
  void SetCell(int32_t col, int32_t row, std::string text);
  // Every text of the row becomes empty, also in columns at or beyond ColCount.
  void ClearRow(int32_t row);

  int32_t RowCount() const { return row_count_; }
  int32_t ColCount() const { return col_count_; }
  // Below 1 becomes 1; fixed rows/columns shrink to fit.
  void SetRowCount(int32_t count);
  void SetColCount(int32_t count);
  int32_t FixedRows() const { return fixed_rows_; }
  int32_t FixedCols() const { return fixed_cols_; }
  // Clamped to count - 1.
  void SetFixedRows(int32_t count);

  int32_t DefaultColWidth() const { return default_col_width_; }
  int32_t DefaultRowHeight() const { return default_row_height_; }
  int32_t ColWidth(int32_t col) const;
  void SetColWidth(int32_t col, int32_t width);

  // Carry every stored text of a row or column to another place, shifting those in between.
  void MoveRow(int32_t from, int32_t to);
  void MoveColumn(int32_t from, int32_t to);

  // Blank rows or columns put in before `at` (at most the count), or those from `at` on taken
  // out, with every stored text behind them shifted; the count follows. New columns get the
  // default width. Deleting takes out at most what the count holds beyond `at`, and keeps 1.
  void InsertRows(int32_t at, int32_t count);
  void DeleteRows(int32_t at, int32_t count);
  void InsertColumns(int32_t at, int32_t count);
  void DeleteColumns(int32_t at, int32_t count);

  // The bytes the table holds on the heap, near enough to budget a history of copies.
  size_t MemoryUse() const;

  // Every stored text in a compact form, for a copy kept long (about a byte a cell of one
  // character, a quarter of what the table takes), and back. UnpackTexts replaces all texts;
  // ClearTexts drops them, counts and widths staying.
  std::string PackTexts() const;
  void UnpackTexts(std::string_view packed);
  void ClearTexts();

  // The same counts, fixed parts, widths and texts wherever they are stored.
  bool operator==(const CellTable& other) const;

  // Number of rows that hold storage (the highest written row + 1); for sizing loops that must
  // visit every stored text.
  int32_t StoredRowCount() const { return static_cast<int32_t>(rows_.size()); }
  // The same for the columns of one row.
  int32_t StoredColCount(int32_t row) const;

 private:
  // A cell holds a code instead of a text: a diagram of ten million cells is nearly all
  // one-character states, which then cost four bytes each. Code 0 is the empty text, codes 1 to
  // 256 the one-byte texts, and higher codes index texts_ (a deque, so that references to its
  // texts survive its growth).
  using Code = uint32_t;
  static constexpr Code kFirstStored = 257;
  Code Store(std::string&& text);
  void Release(Code code);

  std::vector<std::vector<Code>> rows_;
  std::deque<std::string> texts_;
  std::vector<Code> free_codes_;
  std::vector<int32_t> col_widths_;
  int32_t col_count_;
  int32_t row_count_;
  int32_t fixed_cols_;
  int32_t fixed_rows_;
  int32_t default_col_width_;
  int32_t default_row_height_;
};

}  // namespace pulsedex
