// SPDX-License-Identifier: MIT
#include "core/diagram_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace pulsedex {
namespace {

// Checks how a reset and committed edits shape the signal, timing and comment tables. Each test
// starts from freshly reset tables, and those that edit cells go through CommitEdit, directly or
// one keystroke at a time. Growth depends on which row and column are last at that moment, so the
// order of the edits matters and later expected sizes build on earlier ones.
class Tables : public ::testing::Test {
 protected:
  Tables() { ResetTables(t); }
  // What the grid does for each keystroke: commit the editor's whole new text.
  void Type(TableId id, int col, int row, const std::string& text) {
    std::string so_far;
    // Typing "40" commits "4" and then "40". An empty text commits nothing here, so emptying a
    // cell takes a direct CommitEdit with "".
    for (char ch : text) {
      so_far += ch;
      CommitEdit(t, id, col, row, so_far);
    }
  }
  DiagramTables t;
};

TEST_F(Tables, ResetGivesTheEmptyLabelledState) {
  EXPECT_EQ(t.Signals.RowCount(), 3);
  EXPECT_EQ(t.Signals.ColCount(), 23);
  EXPECT_EQ(t.Signals.Cell(1, 0), "Сигнал");
  EXPECT_EQ(t.Signals.Cell(2, 0), "Тип M/S");
  EXPECT_EQ(t.Signals.Cell(1, 1), "Время");
  EXPECT_EQ(t.Signals.Cell(2, 1), "-");
  EXPECT_EQ(t.Signals.ColWidth(0), 30);
  EXPECT_EQ(t.Signals.ColWidth(1), 40);
  EXPECT_EQ(t.Signals.ColWidth(2), 40);
  EXPECT_EQ(t.Signals.ColWidth(22), 32);
  EXPECT_EQ(t.Timings.RowCount(), 2);
  EXPECT_EQ(t.Timings.Cell(5, 0), "Комментарий");
  EXPECT_EQ(t.Timings.ColWidth(0), 16);
  EXPECT_EQ(t.Comments.RowCount(), 2);
  EXPECT_EQ(t.Comments.Cell(0, 0), "Сигнал");
  EXPECT_EQ(t.Comments.ColWidth(2), 540);
  EXPECT_FALSE(t.DiagramBuilt);
}

TEST_F(Tables, GrowthRowAndColumnGrowOnTheFirstCharacterOnly) {
  Type(TableId::kSignals, 1, 2, "A");
  EXPECT_EQ(t.Signals.RowCount(), 4);
  EXPECT_EQ(t.Signals.Cell(0, 2), "A");
  CommitEdit(t, TableId::kSignals, 1, 2, "");
  EXPECT_EQ(t.Signals.RowCount(), 4) << "emptying again removes nothing";
  EXPECT_EQ(t.Signals.Cell(0, 2), "");

  Type(TableId::kSignals, 22, 1, "40");
  // Column 22 is the last of 23 when "4" arrives and adds one; the commit of "40" finds it no
  // longer last and must add nothing.
  EXPECT_EQ(t.Signals.ColCount(), 24);
  EXPECT_EQ(t.Signals.ColWidth(23), 32);
  EXPECT_EQ(t.Signals.Cell(22, 0), "40");

  Type(TableId::kSignals, 23, 3, "1");  // bottom right cell
  // Row 3 of 4 and column 23 of 24 are both last, so one character adds a row and a column.
  EXPECT_EQ(t.Signals.RowCount(), 5);
  EXPECT_EQ(t.Signals.ColCount(), 25);

  CommitEdit(t, TableId::kTimings, 2, 1, "");
  EXPECT_EQ(t.Timings.RowCount(), 2) << "committing the empty text adds nothing";
  Type(TableId::kTimings, 2, 1, "5");
  EXPECT_EQ(t.Timings.RowCount(), 3);
  Type(TableId::kComments, 0, 1, "c");
  EXPECT_EQ(t.Comments.RowCount(), 3);
}

TEST_F(Tables, LabelCellsComeBackWhileTheHeadersShowTheCommittedText) {
  CommitEdit(t, TableId::kSignals, 1, 1, "x");
  EXPECT_EQ(t.Signals.Cell(1, 1), "Время");
  // Cell (1, 1) feeds the headers of both row 1 and column 1, so they keep "x" until the label
  // text is committed again.
  EXPECT_EQ(t.Signals.Cell(0, 1), "x");
  EXPECT_EQ(t.Signals.Cell(1, 0), "x");
  CommitEdit(t, TableId::kSignals, 1, 1, "Время");  // the editor leaves the cell
  EXPECT_EQ(t.Signals.Cell(0, 1), "Время");
  EXPECT_EQ(t.Signals.Cell(1, 0), "Время");
  CommitEdit(t, TableId::kSignals, 2, 1, "-");
  EXPECT_EQ(t.Signals.Cell(2, 0), "-");
  EXPECT_EQ(t.Signals.Cell(2, 1), "-");
}

TEST_F(Tables, ResetAfterGrowthBringsBackNoOldText) {
  for (int r = 2; r < 6; ++r) Type(TableId::kSignals, 1, r, "s" + std::to_string(r));
  for (int c = 22; c < 29; ++c) Type(TableId::kSignals, c, 1, std::to_string(c));
  t.Signals.SetColWidth(10, 77);
  // Four rows and seven columns typed at the growing edge take the table from 3 x 23 to 7 x 30.
  ASSERT_EQ(t.Signals.RowCount(), 7);
  ASSERT_EQ(t.Signals.ColCount(), 30);
  t.DiagramBuilt = true;
  ResetTables(t);
  EXPECT_FALSE(t.DiagramBuilt);
  EXPECT_EQ(t.Signals.ColWidth(10), 77) << "a widened column keeps its width";
  // One row and one column more than before the reset, up to 8 x 31, so every cell position that
  // existed earlier is exposed again.
  for (int r = 2; r < 7; ++r) Type(TableId::kSignals, 1, r, "n");
  for (int c = 22; c < 30; ++c) Type(TableId::kSignals, c, 1, "9");
  for (int r = 0; r < 8; ++r) {
    for (int c = 2; c < 31; ++c) {
      const std::string& text = t.Signals.Cell(c, r);
      if (r <= 1 && c == 2) continue;  // the type label and its header
      EXPECT_TRUE(text.empty() || text == "n" || text == "9") << c << "," << r << ": " << text;
    }
  }
  EXPECT_EQ(t.Signals.ColWidth(25), 32) << "a column beyond 22 comes back with 32 pixels";
}

}  // namespace
}  // namespace pulsedex
