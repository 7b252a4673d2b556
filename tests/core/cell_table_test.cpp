// SPDX-License-Identifier: MIT
#include "core/cell_table.h"

#include <gtest/gtest.h>

namespace pulsedex {
namespace {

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
  t.SetColCount(6);
  EXPECT_EQ(t.ColWidth(1), 50);
  EXPECT_EQ(t.ColWidth(3), 32);
  EXPECT_EQ(t.ColWidth(5), 32);
}

TEST(CellTable, MovingCarriesTextsAndWidths) {
  CellTable t({5, 5, 1, 1, 32, 18});
  for (int r = 0; r < 4; ++r) t.SetCell(1, r, "r" + std::to_string(r));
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

}  // namespace
}  // namespace pulsedex
