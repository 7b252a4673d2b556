// SPDX-License-Identifier: MIT
#include "core/cell_table.h"

#include <algorithm>
#include <cstddef>

namespace pulsedex {
namespace {
// Keeps the grid as jagged rows of codes, each row only as long as writes, moves or unpacking have
// made it; a read past its end gives the shared empty text. Store and Release hand out and take
// back the slots of texts_ through free_codes_, so a longer text belongs to one cell at a time.
// Counts, fixed parts and widths are kept apart from the stored rows: changing a count drops no
// text, while the insert and delete methods shift both. Packing flattens the rows to bytes, and
// unpacking builds fresh codes from them.
const std::string kEmpty;

// The texts of one byte, one for each byte value, shared by every table.
const std::string& OneByteText(unsigned char byte) {
  // Built once on first use and never freed, so references to these texts stay valid even while
  // other static objects are destroyed at exit.
  static const std::vector<std::string>* const texts = [] {
    auto* all = new std::vector<std::string>;
    all->reserve(256);
    for (int b = 0; b < 256; ++b) all->emplace_back(1, static_cast<char>(b));
    return all;
  }();
  return (*texts)[byte];
}

// Packed texts: per stored row its length in cells, then each cell as one byte: 0 for the empty
// text, the byte itself for a text of one byte other than 0 and 0xFF, else 0xFF, the length
// and the bytes. Lengths are written seven bits a byte, lowest first.
constexpr unsigned char kLongText = 0xFF;

// The high bit marks that more bytes follow: 300 is written as AC 02, its low seven bits 44 with
// the mark, then 300 >> 7 = 2.
void PutLength(std::string& out, size_t n) {
  while (n >= 0x80) {
    out += static_cast<char>(0x80 | (n & 0x7F));
    n >>= 7;
  }
  out += static_cast<char>(n);
}

// Leaves `pos` just after the length. Input that ends in the middle of a length gives the bits
// read so far.
size_t GetLength(std::string_view in, size_t& pos) {
  size_t n = 0;
  for (int shift = 0; pos < in.size(); shift += 7) {
    const auto byte = static_cast<unsigned char>(in[pos++]);
    n |= static_cast<size_t>(byte & 0x7F) << shift;
    if (byte < 0x80) break;
  }
  return n;
}

// Rotates only the span between the two places, both of which must exist: in a b c d, moving 0 to
// 2 gives b c a d, and moving 2 to 0 gives c a b d.
template <typename T>
void MoveElement(std::vector<T>& items, size_t from, size_t to) {
  if (from < to) {
    std::rotate(items.begin() + from, items.begin() + from + 1, items.begin() + to + 1);
  } else if (to < from) {
    std::rotate(items.begin() + to, items.begin() + from, items.begin() + from + 1);
  }
}
}  // namespace

// The counts are declared before the fixed parts and so are set first; being at least 1, they keep
// the upper limit of each clamp from falling below 0.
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
  const Code code = cells[static_cast<size_t>(col)];
  if (code == 0) return kEmpty;
  if (code < kFirstStored) return OneByteText(static_cast<unsigned char>(code - 1));
  return texts_[code - kFirstStored];
}

CellTable::Code CellTable::Store(std::string&& text) {
  if (text.empty()) return 0;
  // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes code 234, and "A"
  // becomes 66.
  if (text.size() == 1) return Code{static_cast<unsigned char>(text[0])} + 1;
  if (free_codes_.empty()) {
    texts_.push_back(std::move(text));
    return static_cast<Code>(texts_.size() - 1) + kFirstStored;
  }
  const Code code = free_codes_.back();
  free_codes_.pop_back();
  texts_[code - kFirstStored] = std::move(text);
  return code;
}

// The caller must overwrite or drop the cell that held the code, since the next Store may give the
// same slot to another cell.
void CellTable::Release(Code code) {
  if (code < kFirstStored) return;
  // Swapping with a new string gives the text's heap memory back, which clear() need not do.
  std::string().swap(texts_[code - kFirstStored]);
  free_codes_.push_back(code);
  // Once no stored text is left (after a reset), the slots go too.
  if (free_codes_.size() == texts_.size()) {
    // Equal sizes mean that every slot is free, so no other cell holds an index into texts_ and
    // numbering can start again at 257.
    std::deque<std::string>().swap(texts_);
    std::vector<Code>().swap(free_codes_);
  }
}

// The text comes by value, so a reference obtained from Cell of this same table may be passed in.
// Writing an empty text where nothing is stored allocates nothing.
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
    const auto cols = static_cast<size_t>(col_count_);
    if (c < cols) {
      // A row inside the counts is usually filled to its last column: one allocation of
      // exactly that size, and no growth for the cells that follow.
      cells.resize(cols);
    } else {
      // Beyond the counts the row grows geometrically, so that writing column after column
      // stays linear.
      if (c >= cells.capacity()) cells.reserve(std::max(c + 1, cells.capacity() * 2));
      cells.resize(c + 1);
    }
  }
  Code& code = cells[c];
  // A longer text replacing another keeps its slot and code, leaving the free list alone.
  if (code >= kFirstStored && text.size() > 1) {
    texts_[code - kFirstStored] = std::move(text);
    return;
  }
  // Release needs the old code, so it runs before the assignment. Neither call touches rows_, so
  // the reference `code` stays valid.
  Release(code);
  code = Store(std::move(text));
}

// The row stays in rows_ with no cells, so the rows below keep their indices.
void CellTable::ClearRow(int32_t row) {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return;
  auto& cells = rows_[static_cast<size_t>(row)];
  for (const Code code : cells) Release(code);
  std::vector<Code>().swap(cells);
}

void CellTable::SetRowCount(int32_t count) {
  row_count_ = std::max(count, 1);
  if (fixed_rows_ >= row_count_) fixed_rows_ = row_count_ - 1;
}

// Unlike texts, the widths of columns cut off are lost: growing the count again gives them the
// default width.
void CellTable::SetColCount(int32_t count) {
  col_count_ = std::max(count, 1);
  if (fixed_cols_ >= col_count_) fixed_cols_ = col_count_ - 1;
  col_widths_.resize(static_cast<size_t>(col_count_), default_col_width_);
}

void CellTable::SetFixedRows(int32_t count) { fixed_rows_ = std::clamp(count, 0, row_count_ - 1); }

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
    // A row that ends at or before the smaller index has only empty texts in the span, so the move
    // changes nothing in it.
    if (cells.size() <= static_cast<size_t>(std::min(from, to))) continue;
    // A row of 3 cells with column 1 moved to 5 first grows to 6, so that the target place exists.
    if (cells.size() < needed) cells.resize(needed);
    MoveElement(cells, static_cast<size_t>(from), static_cast<size_t>(to));
  }
  // Widths exist only for columns inside the count, so they move only when both places are within
  // it.
  if (static_cast<size_t>(std::max(from, to)) < col_widths_.size()) {
    MoveElement(col_widths_, static_cast<size_t>(from), static_cast<size_t>(to));
  }
}

int32_t CellTable::StoredColCount(int32_t row) const {
  if (row < 0 || static_cast<size_t>(row) >= rows_.size()) return 0;
  return static_cast<int32_t>(rows_[static_cast<size_t>(row)].size());
}

void CellTable::InsertRows(int32_t at, int32_t count) {
  if (at < 0 || count <= 0 || at > row_count_) return;
  // Rows at or beyond the stored ones are empty already; inserting there only raises the count.
  if (static_cast<size_t>(at) < rows_.size()) {
    rows_.insert(rows_.begin() + at, static_cast<size_t>(count), std::vector<Code>());
  }
  row_count_ += count;
}

void CellTable::DeleteRows(int32_t at, int32_t count) {
  if (at < 0 || at >= row_count_) return;
  count = std::min(count, row_count_ - at);
  if (count <= 0) return;
  const auto first = static_cast<size_t>(at);
  const size_t last = std::min(rows_.size(), first + static_cast<size_t>(count));
  // Each row is cleared before the erase to return its slots; erasing alone would leave their
  // texts in texts_ with no cell pointing to them.
  for (size_t r = first; r < last; ++r) ClearRow(static_cast<int32_t>(r));
  if (first < last) rows_.erase(rows_.begin() + at, rows_.begin() + static_cast<ptrdiff_t>(last));
  // Deleting every row asks for 0 here, which becomes 1, and the fixed rows shrink along with it.
  SetRowCount(row_count_ - count);
}

void CellTable::InsertColumns(int32_t at, int32_t count) {
  if (at < 0 || count <= 0 || at > col_count_) return;
  const auto first = static_cast<size_t>(at);
  for (auto& cells : rows_) {
    if (first < cells.size()) cells.insert(cells.begin() + at, static_cast<size_t>(count), 0);
  }
  col_widths_.insert(col_widths_.begin() + at, static_cast<size_t>(count), default_col_width_);
  col_count_ += count;
}

void CellTable::DeleteColumns(int32_t at, int32_t count) {
  if (at < 0 || at >= col_count_) return;
  count = std::min(count, col_count_ - at);
  if (count <= 0) return;
  const auto first = static_cast<size_t>(at);
  for (auto& cells : rows_) {
    const size_t last = std::min(cells.size(), first + static_cast<size_t>(count));
    if (first >= last) continue;
    for (size_t c = first; c < last; ++c) Release(cells[c]);
    cells.erase(cells.begin() + at, cells.begin() + static_cast<ptrdiff_t>(last));
  }
  // When all columns go, this empties the widths, and SetColCount then adds one of default width.
  col_widths_.erase(col_widths_.begin() + at, col_widths_.begin() + at + count);
  SetColCount(col_count_ - count);
}

size_t CellTable::MemoryUse() const {
  size_t bytes = rows_.capacity() * sizeof(std::vector<Code>);
  for (const auto& cells : rows_) bytes += cells.capacity() * sizeof(Code);
  for (const std::string& text : texts_) {
    bytes += sizeof(std::string);
    // An estimate: a capacity below the size of the string object is taken to fit inside it, and
    // so is not counted twice.
    if (text.capacity() >= sizeof(std::string)) bytes += text.capacity() + 1;
  }
  bytes += free_codes_.capacity() * sizeof(Code) + col_widths_.capacity() * sizeof(int32_t);
  return bytes;
}

std::string CellTable::PackTexts() const {
  std::string out;
  for (size_t r = 0; r < rows_.size(); ++r) {
    PutLength(out, rows_[r].size());
    for (size_t c = 0; c < rows_[r].size(); ++c) {
      const Code code = rows_[r][c];
      // Codes 2 to 255 are the bytes 1 to 254 and go out as they are. Codes 1 and 256, the bytes 0
      // and 0xFF, would read as markers, so they take the long form below: byte 0 becomes FF 01
      // 00, as "AB" becomes FF 02 41 42.
      if (code > 1 && code < kLongText + 1u) {
        out += static_cast<char>(code - 1);
      } else if (code == 0) {
        out += '\0';
      } else {
        const std::string& text = Cell(static_cast<int32_t>(c), static_cast<int32_t>(r));
        out += static_cast<char>(kLongText);
        PutLength(out, text.size());
        out += text;
      }
    }
  }
  return out;
}

void CellTable::UnpackTexts(std::string_view packed) {
  ClearTexts();
  size_t pos = 0;
  while (pos < packed.size()) {
    auto& cells = rows_.emplace_back(GetLength(packed, pos), 0);
    for (Code& code : cells) {
      // Input that ends early leaves the remaining cells of the row empty.
      if (pos >= packed.size()) break;
      const auto byte = static_cast<unsigned char>(packed[pos++]);
      if (byte != kLongText) {
        code = byte == 0 ? 0 : Code{byte} + 1;
        continue;
      }
      const size_t length = std::min(GetLength(packed, pos), packed.size() - pos);
      // Store picks the code by length, so the one-byte texts packed in long form get their codes
      // 1 and 256 back and take no slot.
      code = Store(std::string(packed.substr(pos, length)));
      pos += length;
    }
  }
}

// All three go together, because the codes in rows_ and free_codes_ are indices into texts_.
void CellTable::ClearTexts() {
  std::vector<std::vector<Code>>().swap(rows_);
  std::deque<std::string>().swap(texts_);
  std::vector<Code>().swap(free_codes_);
}

bool CellTable::operator==(const CellTable& other) const {
  if (col_count_ != other.col_count_ || row_count_ != other.row_count_ ||
      fixed_cols_ != other.fixed_cols_ || fixed_rows_ != other.fixed_rows_ ||
      default_col_width_ != other.default_col_width_ ||
      default_row_height_ != other.default_row_height_ || col_widths_ != other.col_widths_) {
    return false;
  }
  // Codes of longer texts depend on the order they were stored in: compare the texts.
  const size_t rows = std::max(rows_.size(), other.rows_.size());
  // Runs to the longer of both tables and rows. Cell gives the empty text past the end, so
  // trailing empty cells or rows make no difference.
  for (size_t r = 0; r < rows; ++r) {
    const size_t a = r < rows_.size() ? rows_[r].size() : 0;
    const size_t b = r < other.rows_.size() ? other.rows_[r].size() : 0;
    for (size_t c = 0; c < std::max(a, b); ++c) {
      const auto col = static_cast<int32_t>(c);
      const auto row = static_cast<int32_t>(r);
      if (Cell(col, row) != other.Cell(col, row)) return false;
    }
  }
  return true;
}

}  // namespace pulsedex
