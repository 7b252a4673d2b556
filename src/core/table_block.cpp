// SPDX-License-Identifier: MIT
#include "core/table_block.h"

#include <algorithm>

#include "core/text.h"

namespace pulsedex {

TextBlock ParseBlock(std::string_view text) {
  TextBlock block(1);
  // There is a current cell from the start, so the appends below need no check; an empty text
  // gives one row with one empty cell.
  block.back().emplace_back();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\t') {
      block.back().emplace_back();
    } else if (c == '\r' || c == '\n') {
      // Skipping the LF of a CR LF pair here also lets the test below see whether the pair ends
      // the text.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      // "a\n" is one row, but "a\n\n" is two, the second holding one empty cell.
      if (i + 1 == text.size()) break;  // the break that ends the last row
      // The 1 is the new row's cell count: it opens with one empty cell, ready for text.
      block.emplace_back(1);
    } else {
      block.back().back() += c;
    }
  }
  return block;
}

std::string FormatBlock(const TextBlock& block) {
  std::string out;
  for (size_t r = 0; r < block.size(); ++r) {
    // Separators go before all but the first row and cell, so nothing trails the last one.
    if (r > 0) out += '\n';
    for (size_t c = 0; c < block[r].size(); ++c) {
      if (c > 0) out += '\t';
      out += block[r][c];
    }
  }
  return out;
}

std::string HtmlBlock(const TextBlock& block) {
  std::string out = "<html><head><meta charset=\"utf-8\"></head><body><table>\n";
  for (const auto& row : block) {
    out += "<tr>";
    for (const std::string& text : row) {
      out += "<td>" + EscapeXml(text) + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table></body></html>\n";
  return out;
}

TextBlock ReadBlock(const CellTable& table, const CellRect& rect) {
  TextBlock block;
  // This must precede the reserves: a negative height or width cast to size_t would ask for a huge
  // block.
  if (rect.Empty()) return block;
  block.reserve(static_cast<size_t>(rect.Height()));
  for (int32_t r = rect.top; r <= rect.bottom; ++r) {
    auto& row = block.emplace_back();
    row.reserve(static_cast<size_t>(rect.Width()));
    for (int32_t c = rect.left; c <= rect.right; ++c) row.push_back(table.Cell(c, r));
  }
  return block;
}

TextBlock FilledBlock(const CellRect& rect, const std::string& text) {
  // As in ReadBlock, an empty rectangle must not reach the casts of its size.
  if (rect.Empty()) return {};
  return TextBlock(static_cast<size_t>(rect.Height()),
                   std::vector<std::string>(static_cast<size_t>(rect.Width()), text));
}

std::string CellText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // c still holds the CR while i moves on to the LF, so "a\r\nb" becomes "a b" with a single
    // blank.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += (c == '\t' || c == '\r' || c == '\n') ? ' ' : c;
  }
  return out;
}

}  // namespace pulsedex
