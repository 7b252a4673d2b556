// SPDX-License-Identifier: MIT
#include "core/diagram_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace pulsedex {
namespace {

// Everything a table holds that the user can see or save, for readable failures.
std::string Dump(const CellTable& table) {
  // The size and every column width go in first, so a change that moves no text, such as a growth
  // row added or a width set, still alters the string.
  std::string out = std::to_string(table.RowCount()) + "x" + std::to_string(table.ColCount());
  for (int32_t c = 0; c < table.ColCount(); ++c) out += " w" + std::to_string(table.ColWidth(c));
  // Both loops run two past the edge, so text left outside the table would show up as well. This
  // relies on Cell giving an empty string for positions out of range.
  for (int32_t r = 0; r < table.StoredRowCount() + 2; ++r) {
    for (int32_t c = 0; c < table.ColCount() + 2; ++c) {
      if (!table.Cell(c, r).empty())
        out += " (" + std::to_string(c) + "," + std::to_string(r) + ")=" + table.Cell(c, r);
    }
  }
  return out;
}

// The revision is left out on purpose of comparison: Undo raises it further instead of bringing it
// back, so including it would make a restored document look different.
std::string Dump(const DiagramDocument& d) {
  const Parameters& p = d.ParameterTexts();
  std::string out =
      p.Scale + "|" + p.DrawEndTime + "|" + p.DrawStep + (d.DiagramBuilt() ? "|B" : "");
  for (TableId id : kAllTables) out += "\n" + Dump(d.Table(id));
  return out;
}

// Signals start with times in row 1 from column 3 on, names in column 1 of rows 2 and 3, and row 4
// as the growth row. The tests count on these positions, so a change to the entries below shifts
// their expected numbers.
class Document : public ::testing::Test {
 protected:
  Document() {
    doc.AddListener([this](const DocumentChange&) { ++told; });
    // Two times, two signals, a timing and a comment, as typed.
    for (auto [col, row, text] : std::vector<std::tuple<int, int, const char*>>{{3, 1, "0"},
                                                                                {4, 1, "10"},
                                                                                {1, 2, "clk"},
                                                                                {2, 2, "S"},
                                                                                {3, 2, "1"},
                                                                                {4, 2, "0"},
                                                                                {1, 3, "bus"},
                                                                                {2, 3, "M"},
                                                                                {3, 3, "A5"}}) {
      doc.SetCell(TableId::kSignals, col, row, text);
    }
    doc.SetCell(TableId::kTimings, 1, 1, "clk");
    doc.SetCell(TableId::kComments, 2, 1, "start");
    // The listener was already attached while the entries above were typed, so their notifications
    // are dropped here and each test counts from zero.
    told = 0;
  }
  DiagramDocument doc;
  int told = 0;
};

// Each operation taken back leaves exactly what was there, and done again exactly what it made:
// growth rows and columns, header copies, widths, parameter texts and the flag included.
TEST_F(Document, EveryOperationIsUndoneAndRedoneExactly) {
  // Each operation returns the record of what it changed, which is all that Undo and Redo are
  // given to work from.
  struct Case {
    const char* what;
    std::function<DocumentChange(DiagramDocument&)> operation;
  } cases[] = {
      {"a name in the growth row",
       [](DiagramDocument& d) { return d.SetCell(TableId::kSignals, 1, 4, "data"); }},
      {"a time in the growth column",
       [](DiagramDocument& d) { return d.SetCell(TableId::kSignals, 22, 1, "90"); }},
      {"the time row's label, restored by the rule",
       [](DiagramDocument& d) { return d.SetCell(TableId::kSignals, 1, 1, "x"); }},
      {"clearing a name",
       [](DiagramDocument& d) { return d.SetCell(TableId::kSignals, 1, 2, ""); }},
      {"a timing in the growth row",
       [](DiagramDocument& d) { return d.SetCell(TableId::kTimings, 2, 2, "5"); }},
      {"a parameter text",
       [](DiagramDocument& d) { return d.SetParameter(ParameterId::kDrawStep, "5"); }},
      {"a block over the growth row and column",
       [](DiagramDocument& d) {
         // The block covers columns 21 to 23 and rows 3 and 4. Column 22 and row 4 are the growth
         // ones, so column 23 exists only once the table has grown during the same operation.
         return d.SetBlock(TableId::kSignals, 21, 3, {{"1", "0", "1"}, {"x", "y", "z"}});
       }},
      {"rows put in between signals",
       [](DiagramDocument& d) { return d.InsertRows(TableId::kSignals, 3, 2); }},
      {"a signal row taken out",
       [](DiagramDocument& d) { return d.DeleteRows(TableId::kSignals, 2, 1); }},
      {"a comment row taken out",
       [](DiagramDocument& d) { return d.DeleteRows(TableId::kComments, 1, 5); }},
      {"columns put in between times",
       [](DiagramDocument& d) { return d.InsertColumns(TableId::kSignals, 4, 3); }},
      {"a time column taken out, with a width of its own",
       [](DiagramDocument& d) {
         DocumentChange change = d.SetColumnWidth(TableId::kSignals, 3, 77);
         // Append joins both steps into one record, so a single Undo has to bring back the column
         // together with the width it had before 77 was set.
         change.Append(d.DeleteColumns(TableId::kSignals, 3, 1));
         return change;
       }},
      {"a row dragged", [](DiagramDocument& d) { return d.MoveRow(TableId::kSignals, 3, 1); }},
      {"a column dragged",
       [](DiagramDocument& d) { return d.MoveColumn(TableId::kSignals, 4, 1); }},
      {"a reset", [](DiagramDocument& d) { return d.Reset(); }},
      {"everything replaced",
       [](DiagramDocument& d) {
         DiagramTables tables;
         ResetTables(tables);
         CommitEdit(tables, TableId::kSignals, 1, 2, "other");
         return d.Replace(Parameters{"1", "50", "5"}, std::move(tables));
       }},
  };
  // All cases share one document, so each must leave it as it found it for the next to start from
  // the same entries.
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, so that an operation which clears the flag shows in the dump and
    // Undo has to bring it back.
    doc.SetDiagramBuilt(true);
    const std::string before = Dump(doc);
    // This is a copy, since the document's own tables change under the operation. Comparing it
    // later also covers state that the dump doesn't print.
    const DiagramTables tables_before = doc.Tables();
    const uint64_t revision = doc.Revision();
    told = 0;
    DocumentChange change = c.operation(doc);
    const std::string after = Dump(doc);
    // Without this, an operation that did nothing would pass the undo and redo checks below.
    EXPECT_NE(after, before);
    EXPECT_GT(doc.Revision(), revision);
    // At least one rather than exactly one, because a case may chain two operations, as the one
    // with the column width does.
    EXPECT_GE(told, 1);
    doc.Undo(change);
    EXPECT_EQ(Dump(doc), before);
    EXPECT_TRUE(doc.Tables() == tables_before);
    doc.Redo(change);
    EXPECT_EQ(Dump(doc), after);
    // Takes the redone operation back, which also shows that a record can be used again after a
    // Redo.
    doc.Undo(change);
  }
}

TEST_F(Document, AnOperationTellsTheListenersOnceAndOnlyWhenItChangedSomething) {
  const uint64_t revision = doc.Revision();
  DocumentChange change = doc.SetCell(TableId::kSignals, 1, 2, "clock");
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(change.Touches(TableId::kSignals));
  EXPECT_FALSE(change.Touches(TableId::kComments));
  EXPECT_FALSE(change.TouchesParameters());
  doc.Undo(change);
  EXPECT_EQ(told, 2);
  // One step for the edit and one for its Undo: taking a change back counts as a change of its
  // own.
  EXPECT_EQ(doc.Revision(), revision + 2);
  // Nothing to change: no record, nobody told, the same revision.
  for (DocumentChange nothing :
       {doc.SetCell(TableId::kSignals, 1, 2, "clk"), doc.SetParameter(ParameterId::kScale, "2"),
        doc.InsertRows(TableId::kSignals, 1, 1), doc.DeleteRows(TableId::kSignals, 4, 1),
        doc.InsertColumns(TableId::kTimings, 2, 1), doc.DeleteColumns(TableId::kSignals, 2, 1),
        doc.MoveRow(TableId::kTimings, 1, 1)}) {
    // All seven calls have run before the first pass of this loop, as they build the list. The
    // first finds "clk" already in place only because the Undo above restored it.
    EXPECT_TRUE(nothing.Empty());
  }
  EXPECT_EQ(told, 2);
  EXPECT_EQ(doc.Revision(), revision + 2);
}

// Rows and columns go in and out whole, so the header copies travel with them; the labels, the
// fixed parts and the growth row and column stay where they are.
TEST_F(Document, InsertAndDeleteKeepTheTablesShape) {
  // Held as a reference, so the checks below see the table after each operation without fetching
  // it again.
  const CellTable& s = doc.Table(TableId::kSignals);
  doc.InsertRows(TableId::kSignals, 3, 1);
  EXPECT_EQ(s.RowCount(), 6);
  EXPECT_EQ(s.Cell(1, 4), "bus");
  EXPECT_EQ(s.Cell(0, 4), "bus");
  EXPECT_EQ(s.Cell(1, 3), "");
  doc.InsertColumns(TableId::kSignals, 4, 1);
  EXPECT_EQ(s.ColCount(), 24);
  EXPECT_EQ(s.Cell(5, 1), "10");
  EXPECT_EQ(s.Cell(5, 0), "10");
  EXPECT_EQ(s.ColWidth(4), 32);
  // Past the entries the deletes stop short of the growth row and column.
  doc.DeleteRows(TableId::kSignals, 2, 100);
  // The table had six rows: rows 2 to 4 go, and the growth row slides from 5 to 2, below the
  // header and time rows.
  EXPECT_EQ(s.RowCount(), 3);
  EXPECT_EQ(s.Cell(1, 2), "");
  EXPECT_EQ(s.Cell(1, 1), "Время");
  doc.DeleteColumns(TableId::kSignals, 3, 100);
  // Columns 0 to 2 are fixed and the growth column slides down to 3, which makes four.
  EXPECT_EQ(s.ColCount(), 4);
  EXPECT_EQ(s.Cell(3, 1), "");
  EXPECT_EQ(s.Cell(2, 1), "-");
}

TEST_F(Document, ABlockIsTypedCellByCellAndGrowsTheTable) {
  const CellTable& t = doc.Table(TableId::kTimings);
  // Header, "clk" and the growth row. The counts below build on this, so the test stops here if it
  // doesn't hold.
  ASSERT_EQ(t.RowCount(), 3);
  // Rows of a block may differ in length. "10" lands at column 4, row 2 and "b" at column 5, row
  // 3; each of these two rows fills the growth row of the moment, taking the table from 3 rows to
  // 5.
  doc.SetBlock(TableId::kTimings, 4, 2, {{"10", "a", "beyond"}, {"20", "b"}, {"", ""}});
  EXPECT_EQ(t.RowCount(), 5);  // the third row of the block is blank: it grows nothing
  EXPECT_EQ(t.Cell(4, 2), "10");
  EXPECT_EQ(t.Cell(5, 3), "b");
  EXPECT_EQ(t.Cell(6, 2), "") << "outside the columns";
  doc.SetBlock(TableId::kSignals, 0, 1, {{"header", "n"}});
  EXPECT_EQ(doc.Table(TableId::kSignals).Cell(0, 1), "n") << "the fixed column is left out, "
                                                             "the name's copy is the rule's";
  // "n" was typed over the time row's label, which the rule puts back, while the copy in column 0
  // keeps the typed text.
  EXPECT_EQ(doc.Table(TableId::kSignals).Cell(1, 1), "Время");
}

}  // namespace
}  // namespace pulsedex
