// SPDX-License-Identifier: MIT
#include "core/cell_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace pulsedex {
namespace {

// Exercises a table of texts addressed by column, then row. Fixed cases pin down what survives
// changed counts, how moves carry texts and widths, and that packed texts unpack to an equal
// table. The last test applies the same random edits to the table and to a plain map, then
// compares the cells after each edit. Each test builds its own table, so the tests share no state.
TEST(CellTable, KeepsTextsOutsideTheCountsUntilTheRowIsCleared) {
  CellTable t({5, 5, 1, 1, 32, 18});
  EXPECT_EQ(t.Cell(9, 9), "");
  t.SetCell(9, 9, "far");  // beyond both counts
  EXPECT_EQ(t.Cell(9, 9), "far");
  t.SetCell(3, 4, "x");
  t.SetRowCount(2);
  t.SetRowCount(5);
  EXPECT_EQ(t.Cell(3, 4), "x") << "lowering a count must not discard texts";
  t.ClearRow(9);
  EXPECT_EQ(t.Cell(9, 9), "") << "clearing reaches columns beyond ColCount";
  EXPECT_EQ(t.Cell(-1, 0), "");
  t.SetCell(-1, 0, "ignored");
  EXPECT_EQ(t.Cell(-1, 0), "");
  t.SetCell(1, 1, " ");
  EXPECT_EQ(t.Cell(1, 1), " ") << "a blank is a text of its own";
}

TEST(CellTable, CountsBelowOneBecomeOneAndFixedShrink) {
  CellTable t({23, 3, 1, 1, 32, 18});
  t.SetRowCount(0);
  // Zero and a negative count both end at 1. With one row and one column left, nothing can stay
  // fixed, so both fixed counts fall from 1 to 0.
  t.SetColCount(-5);
  EXPECT_EQ(t.RowCount(), 1);
  EXPECT_EQ(t.ColCount(), 1);
  EXPECT_EQ(t.FixedRows(), 0);
  EXPECT_EQ(t.FixedCols(), 0);
  t.SetRowCount(3);
  EXPECT_EQ(t.FixedRows(), 0) << "fixed rows do not come back by themselves";
}

TEST(CellTable, NewColumnsGetTheDefaultWidthAndDroppedOnesForgetTheirs) {
  CellTable t({4, 2, 1, 1, 32, 18});
  t.SetColWidth(3, 99);
  t.SetColWidth(1, 50);
  t.SetColCount(3);
  // Column 3 was dropped at count 3, so it returns with the constructor's width of 32 and not 99.
  // Column 1 stayed below the count and keeps 50.
  t.SetColCount(6);
  EXPECT_EQ(t.ColWidth(1), 50);
  EXPECT_EQ(t.ColWidth(3), 32);
  EXPECT_EQ(t.ColWidth(5), 32);
}

TEST(CellTable, MovingCarriesTextsAndWidths) {
  CellTable t({5, 5, 1, 1, 32, 18});
  for (int r = 0; r < 4; ++r) t.SetCell(1, r, "r" + std::to_string(r));
  // The row is taken out and put in at index 3, so r0 r1 r2 r3 becomes r0 r2 r3 r1.
  t.MoveRow(1, 3);
  EXPECT_EQ(t.Cell(1, 1), "r2");
  EXPECT_EQ(t.Cell(1, 2), "r3");
  EXPECT_EQ(t.Cell(1, 3), "r1");
  t.MoveRow(3, 1);
  EXPECT_EQ(t.Cell(1, 1), "r1");

  t.SetCell(4, 0, "c4");
  t.SetColWidth(4, 70);
  t.MoveColumn(4, 1);
  EXPECT_EQ(t.Cell(1, 0), "c4");
  EXPECT_EQ(t.Cell(2, 0), "r0");
  EXPECT_EQ(t.ColWidth(1), 70);
}

TEST(CellTable, LargeSparseTableStaysSmall) {
  CellTable t({10000, 10000, 1, 1, 32, 18});
  t.SetCell(9999, 9999, "corner");
  t.SetCell(0, 0, "origin");
  EXPECT_EQ(t.Cell(9999, 9999), "corner");
  // Reading never allocates, so empty rows hold no storage.
  EXPECT_EQ(t.Cell(5000, 5000), "");
  EXPECT_EQ(t.StoredRowCount(), 10000);
}

// The storage packs texts; a plain map of texts is the model it must agree with.
// Packed texts come back as they were: every kind of text, also the one-byte texts the packing
// cannot write as themselves, rows with trailing blanks and texts beyond the counts.
TEST(CellTable, PackedTextsUnpackToTheSameTable) {
  CellTable table({5, 4, 1, 1, 20, 18});
  const std::string texts[] = {
      "x", std::string(1, '\0'), "\xFF", "ab", std::string(300, 'y'), "Время", " "};
  // Text i goes to column i, row i, so the later ones lie beyond the 5 columns and 4 rows.
  for (int i = 0; i < static_cast<int>(std::size(texts)); ++i) table.SetCell(i % 9, i, texts[i]);
  table.SetCell(40, 2, "far");
  table.SetCell(3, 9, "below");
  table.SetCell(1, 0, "x");
  table.SetCell(1, 0, "");  // a stored row whose cells are all blank again
  const std::string packed = table.PackTexts();
  CellTable copy = table;
  copy.ClearTexts();
  // Without this check, a ClearTexts that did nothing would let the final equality pass.
  EXPECT_FALSE(copy == table);
  copy.UnpackTexts(packed);
  EXPECT_TRUE(copy == table);

  // A byte a cell of states, and a byte for each row's length.
  CellTable states({50, 100, 1, 1, 20, 18});
  for (int r = 0; r < 100; ++r) {
    for (int c = 0; c < 50; ++c) states.SetCell(c, r, (r + c) % 2 ? "1" : "0");
  }
  // 50 state bytes and one length byte make 51 a row, 5100 for the 100 rows.
  EXPECT_EQ(states.PackTexts().size(), 100u * 51u);
}

TEST(CellTable, AgreesWithAPlainMapUnderRandomEdits) {
  // The fixed seed repeats the same edits on each run, so a reported step number can be
  // reproduced.
  std::mt19937 rng(7);
  CellTable table({8, 6, 1, 1, 32, 18});
  std::map<std::pair<int, int>, std::string> model;  // (row, col) -> text
  const char* texts[] = {"", " ", "1", "X", "Время", "a longer text than fits", "Ж"};
  // Mirrors a move in the map: the entry at `from` goes to `to` and those between shift by one
  // towards the gap. Moving 2 to 5 turns 3, 4, 5 into 2, 3, 4.
  auto move = [&](bool rows, int from, int to) {
    std::map<std::pair<int, int>, std::string> moved;
    for (const auto& [key, text] : model) {
      int index = rows ? key.first : key.second;
      if (index == from) {
        index = to;
      } else if (from < to && index > from && index <= to) {
        --index;
      } else if (to < from && index >= to && index < from) {
        ++index;
      }
      moved[rows ? std::make_pair(index, key.second) : std::make_pair(key.first, index)] = text;
    }
    model = std::move(moved);
  };
  for (int step = 0; step < 20000; ++step) {
    // Columns up to 13 and rows up to 11 reach past the starting 8 by 6, so edits also hit cells
    // outside the counts.
    const int col = int(rng() % 14);
    const int row = int(rng() % 12);
    switch (rng() % 7) {
      case 0:
      case 1:
      case 2: {
        const std::string text = texts[rng() % std::size(texts)];
        table.SetCell(col, row, text);
        model[{row, col}] = text;
        break;
      }
      case 3:
        table.ClearRow(row);
        for (int c = 0; c < 14; ++c) model.erase({row, c});
        break;
      case 4:
        // The model is left alone here: lowering a count must hide no text from Cell.
        table.SetRowCount(1 + int(rng() % 12));
        table.SetColCount(1 + int(rng() % 14));
        break;
      case 5: {
        const int to = int(rng() % 12);
        table.MoveRow(row, to);
        move(true, row, to);
        break;
      }
      default: {
        const int to = int(rng() % 14);
        table.MoveColumn(col, to);
        move(false, col, to);
        break;
      }
    }
    for (int r = 0; r < 12; ++r) {
      for (int c = 0; c < 14; ++c) {
        const auto it = model.find({r, c});
        // A cell missing from the map and one holding an empty text must both read as empty.
        ASSERT_EQ(table.Cell(c, r), it == model.end() ? "" : it->second)
            << "step " << step << " cell " << c << "," << r;
      }
    }
  }
}

}  // namespace
}  // namespace pulsedex
