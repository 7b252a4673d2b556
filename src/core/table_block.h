// SPDX-License-Identifier: MIT
// A rectangular block of cell texts as it travels through the clipboard: tab-separated text for
// spreadsheets and text editors, an HTML table for office suites.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_table.h"

namespace pulsedex {

// Rows of cell texts; rows may differ in length.
using TextBlock = std::vector<std::vector<std::string>>;

// A block of cells, corners included, in table coordinates.
struct CellRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = -1;
  int32_t bottom = -1;

  int32_t Width() const { return right - left + 1; }
  int32_t Height() const { return bottom - top + 1; }
  bool Empty() const { return right < left || bottom < top; }
  bool operator==(const CellRect&) const = default;
};

// TABs separate cells and line breaks (CR LF, LF or CR) rows. One line break at the very end
// ends the last row and opens none. No text of the result holds a TAB or a line break.
TextBlock ParseBlock(std::string_view text);
// The other way: TABs between cells, LF between rows, none after the last.
std::string FormatBlock(const TextBlock& block);
// The same block as an HTML table with its texts escaped.
std::string HtmlBlock(const TextBlock& block);

// The texts of `rect` in `table`.
TextBlock ReadBlock(const CellTable& table, const CellRect& rect);
// A block of `rect`'s size holding `text` in every cell.
TextBlock FilledBlock(const CellRect& rect, const std::string& text);

// A text a single cell can hold: the data file keeps one cell per field and one table row per
// line, so each TAB and each line break (CR LF counting as one) becomes a blank.
std::string CellText(std::string_view text);

}  // namespace pulsedex
