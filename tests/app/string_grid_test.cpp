// SPDX-License-Identifier: MIT
// The grids as a user types into them, through the real widgets.
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QWheelEvent>

#include "form_fixture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::Widget;

using GridTest = FormTest;

// Clicks and keys go through the real widgets, and the tests then compare the table's texts, the
// headers and the editor. Cells are given as (column, row) with the fixed ones counted, while
// models and header sections leave those out, so in Signals table column 6 is section 5. Typing in
// the last row or column makes the table grow, and leaving a cell commits its text to the headers.
TEST_F(GridTest, StartStateCurrentCellsAndEditorOnTheTimeLabel) {
  EXPECT_EQ(Widget<StringGrid>(Form(), "Signals")->Col(), 1);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Signals")->Row(), 1);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Timings")->Col(), 1);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Timings")->Row(), 1);
  // Comments has no fixed column, so its first cell is in column 0.
  EXPECT_EQ(Widget<StringGrid>(Form(), "Comments")->Col(), 0);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Comments")->Row(), 1);
  // The first control of the tab order has the focus; its editor shows the label selected.
  GridEditor* editor = Widget<StringGrid>(Form(), "Signals")->Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->text(), Q("Время"));
  // With the label selected, the first key typed replaces it.
  EXPECT_EQ(editor->selectedText(), Q("Время"));
  // The other tables have not had the focus yet.
  EXPECT_EQ(Widget<StringGrid>(Form(), "Timings")->Editor(), nullptr);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Comments")->Editor(), nullptr);
}

TEST_F(GridTest, FirstKeyInTheGrowthRowAddsARowAndDeletingKeepsIt) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  // A fresh Signals has rows 0 to 2, so row 2 is the growth row.
  ClickCell(s, 1, 2);
  ASSERT_EQ(s->Row(), 2);
  Type(s, "a");
  EXPECT_EQ(s->Table().RowCount(), 4);
  // One less than the table, as the fixed row is not in the model.
  EXPECT_EQ(s->Model()->rowCount(), 3);
  // In Signals the fixed column repeats the text of column 1 as it is typed.
  EXPECT_EQ(Cell(s, 0, 2), "a");
  EXPECT_EQ(RowHeader(s, 2), "a");
  Key(s, Qt::Key_Backspace);
  // Growth is not undone: the row stays although its text is gone.
  EXPECT_EQ(s->Table().RowCount(), 4);
  EXPECT_EQ(Cell(s, 1, 2), "");
  EXPECT_EQ(RowHeader(s, 2), "");
}

TEST_F(GridTest, FirstKeyInTheGrowthRowOfTimingsAndCommentsAddsARow) {
  for (StringGrid* grid :
       {Widget<StringGrid>(Form(), "Timings"), Widget<StringGrid>(Form(), "Comments")}) {
    const int rows = grid->Table().RowCount();
    // The second editable column is used, to show that growth does not depend on the first. That
    // is column 2 in Timings and column 1 in Comments.
    ClickCell(grid, grid->Table().FixedCols() + 1, rows - 1);
    Type(grid, "7");
    EXPECT_EQ(grid->Table().RowCount(), rows + 1) << grid->objectName().toStdString();
    // The table now has rows + 1, of which the fixed row is not in the model.
    EXPECT_EQ(grid->Model()->rowCount(), rows) << grid->objectName().toStdString();
  }
}

TEST_F(GridTest, TimeTypedInTheGrowthColumnAddsA32PixelColumnAndShowsInTheHeader) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  // A fresh Signals has 23 columns, so 22 is the last.
  ClickCell(s, 22, 1);
  ASSERT_EQ(s->Col(), 22);
  Type(s, "95");
  EXPECT_EQ(s->Table().ColCount(), 24);
  EXPECT_EQ(s->Model()->columnCount(), 23);
  EXPECT_EQ(s->Table().ColWidth(23), 32);
  EXPECT_EQ(s->horizontalHeader()->sectionSize(22), 32);  // column 23 of the table
  EXPECT_EQ(ColumnHeader(s, 22), "95");
  // Row 0 repeats the time typed in row 1, and the header shows it.
  EXPECT_EQ(Cell(s, 22, 0), "95");
  // Row 1 is not the last row, so only a column is added.
  EXPECT_EQ(s->Table().RowCount(), 3);
}

TEST_F(GridTest, BottomRightCellAddsARowAndAColumnWithOneKey) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  // Cell (22, 2) lies in both the growth column and the growth row: 3 rows become 4 and 23 columns
  // become 24.
  ClickCell(s, 22, 2);
  Type(s, "1");
  EXPECT_EQ(s->Table().RowCount(), 4);
  EXPECT_EQ(s->Table().ColCount(), 24);
}

TEST_F(GridTest, XOverTheTimeLabelShowsInTheHeadersWhileTheCellKeepsTheLabel) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  Type(s, "x");  // the editor starts on (1, 1) with "Время" selected
  // The typed text reaches only the fixed cells beside and above; the cell itself goes back to its
  // label.
  EXPECT_EQ(Cell(s, 1, 1), "Время");
  EXPECT_EQ(Cell(s, 0, 1), "x");
  EXPECT_EQ(Cell(s, 1, 0), "x");
  EXPECT_EQ(RowHeader(s, 1), "x");
  EXPECT_EQ(ColumnHeader(s, 1), "x");
  // The label is selected again after the key, so the next one starts afresh: "y" gives "y", not
  // "xy".
  EXPECT_EQ(s->Editor()->text(), Q("Время"));
  EXPECT_EQ(s->Editor()->selectedText(), Q("Время"));
  // The next key replaces the label again.
  Type(s, "y");
  EXPECT_EQ(Cell(s, 0, 1), "y");
  EXPECT_EQ(s->Editor()->text(), Q("Время"));
  // Moving away commits "Время" there.
  Key(s, Qt::Key_Down);
  EXPECT_EQ(s->Row(), 2);
  EXPECT_EQ(Cell(s, 0, 1), "Время");
  EXPECT_EQ(Cell(s, 1, 0), "Время");
}

TEST_F(GridTest, TypeLabelRestoredAndItsHeaderBecomesTheDash) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  Key(s, Qt::Key_Right);  // the label is all selected: the arrow moves the cell
  ASSERT_EQ(s->Col(), 2);
  Type(s, "q");
  // The type label's cell falls back to a dash, while the header above holds the typed text until
  // the cell is left.
  EXPECT_EQ(Cell(s, 2, 1), "-");
  EXPECT_EQ(Cell(s, 2, 0), "q");
  Key(s, Qt::Key_Right);
  // Leaving the cell commits its dash over the "q".
  EXPECT_EQ(Cell(s, 2, 0), "-");
  EXPECT_EQ(ColumnHeader(s, 2), "-");
}

TEST_F(GridTest, FirstClickIntoSignalsMakesTheColumnOneHeaderReadTime) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  EXPECT_EQ(ColumnHeader(s, 1), Q("Сигнал"));
  // The current cell leaves (1, 1), which commits that cell's label over the header's first
  // caption.
  ClickCell(s, 5, 2);
  EXPECT_EQ(ColumnHeader(s, 1), Q("Время"));
  EXPECT_EQ(RowHeader(s, 1), Q("Время"));
  // Column 2 was never the current one, so its caption stays.
  EXPECT_EQ(ColumnHeader(s, 2), Q("Тип M/S"));
}

TEST_F(GridTest, APressOnAHeaderCommitsAndSelectsItsColumn) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  Type(s, "x");
  ASSERT_EQ(Cell(s, 0, 1), "x");
  QHeaderView* header = s->horizontalHeader();
  // Section 5 is table column 6. Ten pixels in keeps the press away from the section's border,
  // where it would start a resize.
  QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(header->sectionViewportPosition(5) + 10, 5));
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(5) + 10, 5));
  EXPECT_EQ(Cell(s, 0, 1), "Время");
  // The block covers column 6 from row 1 to row 2, without the fixed row.
  EXPECT_EQ(s->SelectedBlock(), (CellRect{6, 1, 6, 2}));
  EXPECT_EQ(s->Col(), 6);
}

TEST_F(GridTest, APressOnTheCurrentCellsRowBesideTheEditorCommits) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  Type(s, "x");
  // Empty space below the last row.
  QTest::mouseClick(s->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(10, s->viewport()->height() - 3));
  // The press hits no cell, yet it ends the edit: the label replaces the "x" in the header.
  EXPECT_EQ(Cell(s, 0, 1), "Время");
}

TEST_F(GridTest, ResetAfterGrowthBringsBackNoOldText) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  // Grow to 6 rows and 30 columns by typing, then fill every cell.
  for (int r = 2; r < 5; ++r) {
    ClickCell(s, 1, r);
    Type(s, "n");
  }
  ClickCell(s, 3, 1);
  // Columns 3 to 21 are there already; 22 to 29 are each the last one when typed in and add one:
  // 23 + 8 = 31.
  for (int c = 3; c < 30; ++c) {
    s->SetCurrentCell(c, 1);
    Type(s, QString::number(c));
  }
  ASSERT_EQ(s->Table().RowCount(), 6);
  ASSERT_EQ(s->Table().ColCount(), 31);
  // Puts a marker in each cell, the fixed ones included, so that old text is easy to spot after
  // the reset.
  EditTables([](DiagramTables& t) {
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 31; ++c) t.Signals.SetCell(c, r, "t");
    }
  });
  // The key goes to the cell editor, so the shortcut must work while a cell is being edited.
  QTest::keyClick(s->Editor(), Qt::Key_N, Qt::ControlModifier);  // "Новая диаграмма"
  EXPECT_EQ(s->Table().RowCount(), 3);
  EXPECT_EQ(s->Table().ColCount(), 23);
  EXPECT_EQ(s->Model()->rowCount(), 2);
  EXPECT_EQ(s->Model()->columnCount(), 22);
  // The current cell moved into the table; the editor shows that cell's text.
  EXPECT_LE(s->Row(), 2);
  EXPECT_LE(s->Col(), 22);
  EXPECT_EQ(s->Editor()->text().toStdString(), Cell(s, s->Col(), s->Row()));
  // Growing again: the new rows and columns are blank.
  ClickCell(s, 22, 2);
  // The bottom right cell adds a row and a column; the "w" typed in the new row 3 then adds
  // another, which makes 5 rows and 24 columns.
  Type(s, "z");
  ClickCell(s, 1, 3);
  Type(s, "w");
  EXPECT_EQ(s->Table().RowCount(), 5);
  EXPECT_EQ(s->Table().ColCount(), 24);
  // Covers row 3, row 4 and column 23, which held markers before the reset and were dropped by it.
  for (int c = 0; c < 24; ++c) {
    for (int r = 0; r < 5; ++r) {
      const std::string text = Cell(s, c, r);
      EXPECT_NE(text, "t") << c << "," << r;
    }
  }
  // The column that grew back has the width of a new one.
  EXPECT_EQ(s->Table().ColWidth(23), 32);
}

TEST_F(GridTest, EnterTogglesTheSelectionAndBuildsNothing) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  GridEditor* editor = s->Editor();
  ASSERT_EQ(editor->selectedText(), Q("Время"));
  Key(s, Qt::Key_Return);
  EXPECT_FALSE(editor->hasSelectedText());
  // The caret goes to the end of the label, which has five letters.
  EXPECT_EQ(editor->cursorPosition(), 5);
  Key(s, Qt::Key_Return);
  EXPECT_EQ(editor->selectedText(), Q("Время"));
  // Enter stays within the editor: the tab does not change, no diagram is built and the current
  // cell stays put.
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 0);
  EXPECT_FALSE(Form().Tables().DiagramBuilt);
  EXPECT_EQ(s->Col(), 1);
  EXPECT_EQ(s->Row(), 1);
}

TEST_F(GridTest, TabAndShiftTabWrapInsideTheTable) {
  StringGrid* t = Widget<StringGrid>(Form(), "Timings");
  ClickCell(t, 5, 1);  // last cell of Timings (2 rows: header and growth row)
  ASSERT_EQ(t->Col(), 5);
  // Row 1 is the only editable row, so Tab wraps from column 5 to column 1 of the same row,
  // passing over the fixed column.
  Key(t, Qt::Key_Tab);
  EXPECT_EQ(t->Col(), 1);
  EXPECT_EQ(t->Row(), 1);
  // The focus stays in the grid and does not go on to the next control.
  EXPECT_TRUE(t->Editor()->hasFocus());
  // Qt reports Shift+Tab as a key of its own, Backtab.
  Key(t, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(t->Col(), 5);
  EXPECT_EQ(t->Row(), 1);
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  ClickCell(s, 22, 1);
  // With another row below, Tab at the end of row 1 goes on to the start of row 2.
  Key(s, Qt::Key_Tab);
  EXPECT_EQ(s->Col(), 1);
  EXPECT_EQ(s->Row(), 2);
  EXPECT_TRUE(s->Editor()->hasFocus());
}

TEST_F(GridTest, ArrowsMoveTheCaretInsideATextAndTheCellAtItsEdges) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  ClickCell(s, 1, 2);
  Type(s, "ab");  // caret at the end, nothing selected
  // The caret goes from 2 to 1, and the next press takes it to 0, both inside the text.
  Key(s, Qt::Key_Left);
  EXPECT_EQ(s->Col(), 1);
  EXPECT_EQ(s->Editor()->cursorPosition(), 1);
  Key(s, Qt::Key_Left);
  EXPECT_EQ(s->Col(), 1);
  Key(s, Qt::Key_Left);    // caret at the start: the cell moves
  EXPECT_EQ(s->Col(), 1);  // column 1 is the first non-fixed one
  // Puts the caret back at the end of the text, from where Right leaves the cell.
  Key(s, Qt::Key_End);
  Key(s, Qt::Key_Right);
  EXPECT_EQ(s->Col(), 2);
}

TEST_F(GridTest, ALineBreakOrTabPastedIntoTheEditorItselfBecomesABlank) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  ClickCell(s, 1, 2);
  // Three separators, of which the first is a two-character line break that must give one blank,
  // not two.
  QApplication::clipboard()->setText(Q("a\r\nb\tc\nd"));
  // The paste replaces the selection, so the cell holds nothing but the pasted text.
  s->Editor()->selectAll();
  s->Editor()->paste();  // the editor's own paste, as a middle click or its menu would
  EXPECT_EQ(Cell(s, 1, 2), "a b c d");
  EXPECT_EQ(s->Editor()->text(), Q("a b c d"));
}

TEST_F(GridTest, TheWheelMovesTheCurrentRowAndCommits) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  ClickCell(s, 1, 2);
  Type(s, "n");
  ASSERT_EQ(s->Table().RowCount(), 4);
  // Goes back to the label cell (1, 1), where a typed "x" stays in the header until a commit. That
  // makes the commit by the wheel visible.
  Key(s, Qt::Key_Up);
  Type(s, "x");
  ASSERT_EQ(Cell(s, 0, 1), "x");
  const QPoint at = s->viewport()->rect().center();
  // An angle of -120 is one notch of a usual wheel, turned down; no pixel distance is given.
  QWheelEvent down(at, s->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(s->viewport(), &down);
  EXPECT_EQ(s->Row(), 2);
  EXPECT_EQ(Cell(s, 0, 1), "Время");
}

TEST_F(GridTest, RowDraggedByTheFixedColumnCarriesItsTexts) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  ClickCell(s, 1, 2);
  Type(s, "a");
  // Row 3 is the new growth row, so "b" adds a fifth.
  Key(s, Qt::Key_Down);
  Type(s, "b");
  ASSERT_EQ(s->Table().RowCount(), 5);
  // The header's drag ends in a section move: row 2 to row 3.
  s->verticalHeader()->moveSection(1, 2);
  EXPECT_EQ(Cell(s, 1, 2), "b");
  EXPECT_EQ(Cell(s, 0, 2), "b");
  EXPECT_EQ(Cell(s, 1, 3), "a");
  EXPECT_EQ(Cell(s, 0, 3), "a");
  EXPECT_EQ(RowHeader(s, 2), "b");
  // The texts move in the table and the header goes back to its own order. If the sections stayed
  // moved, a section's place would no longer give its table row.
  EXPECT_EQ(s->verticalHeader()->visualIndex(1), 1);  // the sections stay in order
  // The current cell (row 3, "b") travelled with its row to row 2.
  EXPECT_EQ(s->Row(), 2);
  EXPECT_EQ(s->Editor()->text(), Q("b"));
}

TEST_F(GridTest, ColumnDraggedByItsHeaderInSignalsCarriesItsTextsAndWidth) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  ClickCell(s, 3, 1);
  Type(s, "0");
  // The caret stands after the "0", so Right goes on to column 4.
  Key(s, Qt::Key_Right);
  Type(s, "10");
  ASSERT_TRUE(s->horizontalHeader()->sectionsMovable());
  s->horizontalHeader()->moveSection(2, 3);  // table column 3 to column 4
  EXPECT_EQ(Cell(s, 3, 1), "10");
  EXPECT_EQ(Cell(s, 3, 0), "10");
  EXPECT_EQ(Cell(s, 4, 1), "0");
  // As with rows, the header is put back in order after the texts have moved.
  EXPECT_EQ(s->horizontalHeader()->visualIndex(2), 2);
}

TEST_F(GridTest, OnlySignalsColumnsAndNotCommentsRowsDrag) {
  EXPECT_FALSE(Widget<StringGrid>(Form(), "Timings")->horizontalHeader()->sectionsMovable());
  EXPECT_TRUE(Widget<StringGrid>(Form(), "Timings")->verticalHeader()->sectionsMovable());
  EXPECT_FALSE(Widget<StringGrid>(Form(), "Comments")->horizontalHeader()->sectionsMovable());
  // With the row header hidden, Comments has nothing to drag a row by.
  EXPECT_TRUE(Widget<StringGrid>(Form(), "Comments")->verticalHeader()->isHidden());
}

TEST_F(GridTest, ShiftArrowsSelectARangeInEveryTable) {
  StringGrid* c = Widget<StringGrid>(Form(), "Comments");
  ClickCell(c, 0, 1);
  // The text adds row 2, so that there is a row below to extend the selection into.
  Type(c, "s");
  Key(c, Qt::Key_Right);
  Key(c, Qt::Key_Down, Qt::ShiftModifier);
  Key(c, Qt::Key_Right, Qt::ShiftModifier);
  // From (1, 1) the range grows down to row 2 and right to column 2: two by two cells.
  EXPECT_EQ(c->selectionModel()->selectedIndexes().size(), 4);
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  s->setFocus();
  Key(s, Qt::Key_Down, Qt::ShiftModifier);
  // The range starts at the current cell (1, 1) and takes in the one below.
  EXPECT_EQ(s->SelectedBlock(), (CellRect{1, 1, 1, 2}));
}

TEST_F(GridTest, ColumnWidthsAfterReset) {
  // A reference to the live table, so the last check sees the width changed through the header.
  const CellTable& s = Widget<StringGrid>(Form(), "Signals")->Table();
  // The fixed column is drawn as the row header, so its width of 30 is found there and in column 0
  // of the table.
  EXPECT_EQ(Widget<StringGrid>(Form(), "Signals")->verticalHeader()->width(), 30);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Signals")->horizontalHeader()->sectionSize(0), 40);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Signals")->horizontalHeader()->sectionSize(1), 40);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Signals")->horizontalHeader()->sectionSize(2), 32);
  EXPECT_EQ(s.ColWidth(0), 30);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Timings")->verticalHeader()->width(), 16);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Timings")->horizontalHeader()->sectionSize(0), 150);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Comments")->horizontalHeader()->sectionSize(0), 60);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Comments")->horizontalHeader()->sectionSize(1), 60);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Comments")->horizontalHeader()->sectionSize(2), 540);
  // A width the user drags stays in the table.
  Widget<StringGrid>(Form(), "Signals")->horizontalHeader()->resizeSection(5, 50);
  // Section 5 is table column 6, as the fixed column has no section.
  EXPECT_EQ(s.ColWidth(6), 50);
}

TEST(BlanksForLineBreaks, EachBreakIsOneBlank) {
  // A carriage return with its line feed counts as one break, and a tab counts too: four breaks,
  // four blanks.
  EXPECT_EQ(BlanksForLineBreaks(QStringLiteral("a\r\nb\rc\nd\te")), QStringLiteral("a b c d e"));
  // Breaks in a row are not merged: two give two blanks.
  EXPECT_EQ(BlanksForLineBreaks(QStringLiteral("\n\n")), QStringLiteral("  "));
  EXPECT_EQ(BlanksForLineBreaks(QStringLiteral("plain")), QStringLiteral("plain"));
}

}  // namespace
}  // namespace pulsedex::app
