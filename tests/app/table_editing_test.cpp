// SPDX-License-Identifier: MIT
// The tables edited like a spreadsheet through the real widgets and keys: blocks through the
// clipboard, rows and time columns put in and taken out, the fills, and the keys that leave a
// table or open the menus.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include "core/table_layout.h"
#include "form_fixture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::Widget;

// Drives the grids of the main form with simulated clicks and keys, then reads cells, selection,
// undo stack and clipboard to see what happened. A test seeds a table through the document,
// selects cells, sends a command and checks the result, often again after Ctrl+Z. Cells are
// addressed column first, then row. Dialogs are answered by dialogs_.answer_modal, which stays in
// place until it is replaced, and messages gather in dialogs_.errors. These, the clipboard and the
// tables carry over from step to step, so the steps of a test depend on their order.
class TableEditingTest : public FormTest {
 protected:
  StringGrid* Grid(const char* name) { return Widget<StringGrid>(Form(), name); }
  // Writes straight into the document, past keys and clipboard, so a test can set up its cells
  // without using the commands it is about to check. The block's first text lands at (col, row),
  // and each inner list is one row.
  void SetBlock(TableId table, int col, int row, const TextBlock& block) {
    Form().Document().SetBlock(table, col, row, block);
  }
  // Every stored text of a table, to see that nothing holds a TAB or a line break.
  static bool AnyCellHolds(const CellTable& table, const char* characters) {
    // The bounds are the stored counts, asked for each row separately, so rows of different stored
    // length are scanned without reading past their ends.
    for (int r = 0; r < table.StoredRowCount(); ++r) {
      for (int c = 0; c < table.StoredColCount(r); ++c) {
        if (table.Cell(c, r).find_first_of(characters) != std::string::npos) return true;
      }
    }
    return false;
  }
  // A file that cannot be opened reads as no bytes at all, so a save that never happened shows up
  // as a difference from the example.
  static QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
};

TEST_F(TableEditingTest, ABlockCopiesAsTabSeparatedTextAndAnHtmlTable) {
  SetBlock(TableId::kComments, 0, 1, {{"a", "b"}, {"c", "d"}});
  StringGrid* c = Grid("Comments");
  ClickCell(c, 0, 1);
  Key(c, Qt::Key_Right, Qt::ShiftModifier);
  Key(c, Qt::Key_Down, Qt::ShiftModifier);
  // CellRect holds left, top, right, bottom, all inclusive: columns 0 to 1 and rows 1 to 2. Row 0
  // is the table's header, so the block seeded at row 1 is the first data.
  EXPECT_EQ(c->SelectedBlock(), (CellRect{0, 1, 1, 2}));
  Key(c, Qt::Key_C, Qt::ControlModifier);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->text(), Q("a\tb\nc\td"));
  ASSERT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->html().contains(Q("<tr><td>c</td><td>d</td></tr>")));
  // Cut: the same text, and the block cleared in one undo step.
  Key(c, Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), Q("a\tb\nc\td"));
  // Joining the four texts checks them in one go: the sum is empty only if each of them is.
  EXPECT_EQ(Cell(c, 0, 1) + Cell(c, 1, 1) + Cell(c, 0, 2) + Cell(c, 1, 2), "");
  Key(c, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Cell(c, 1, 2), "d");
  // Part of the editor's text selected: Ctrl+C is the editor's own.
  ClickCell(c, 2, 1);
  Type(c, "hello");
  c->Editor()->setSelection(1, 2);
  Key(c, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), Q("el"));
}

TEST_F(TableEditingTest, APastedBlockFillsItsCellsWithoutATabAndUndoesInOneStep) {
  StringGrid* s = Grid("Signals");
  ClickCell(s, 3, 2);  // a state cell of the growth row
  // The text has CRLF line ends and a closing line break, as spreadsheets write it. It must be
  // read as two rows of two texts: neither the "\r" may end up in a cell nor the last break count
  // as a third row.
  QApplication::clipboard()->setText(Q("1\t2\r\n3\t4\r\n"));
  const int steps = Form().UndoStack()->count();
  Key(s, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Form().UndoStack()->count(), steps + 1) << "the paste is one step";
  EXPECT_EQ(Cell(s, 3, 2), "1");
  EXPECT_EQ(Cell(s, 4, 2), "2");
  EXPECT_EQ(Cell(s, 3, 3), "3");
  EXPECT_EQ(Cell(s, 4, 3), "4");
  // The paste starts on the growth row, row 2 of 3. Its texts take rows 2 and 3, and a fresh blank
  // row 4 follows, which makes 5. The undo below has to take the added rows back too, down to 3.
  EXPECT_EQ(s->Table().RowCount(), 5) << "grown as typing would, the growth row last and blank";
  EXPECT_FALSE(AnyCellHolds(s->Table(), "\t\r\n"));
  EXPECT_EQ(s->SelectedBlock(), (CellRect{3, 2, 4, 3}));
  Key(s, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Cell(s, 3, 2) + Cell(s, 4, 2) + Cell(s, 3, 3) + Cell(s, 4, 3), "");
  EXPECT_EQ(s->Table().RowCount(), 3);
}

TEST_F(TableEditingTest, OneTextFillsASelectedBlockAndDeleteClearsIt) {
  StringGrid* t = Grid("Timings");
  SetBlock(TableId::kTimings, 1, 1, {{"a", "0", "b", "10", "x"}, {"c", "5", "d", "20", "y"}});
  // A click on a row's header cell selects the row, Shift+click extends the block.
  QHeaderView* rows = t->verticalHeader();
  // Section 0 of the vertical header is table row 1, because the table's header row is not part of
  // the view's rows. The offset of 4 pixels puts the click inside the section, clear of its
  // border, where a drag would resize it.
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(4, rows->sectionViewportPosition(0) + 4));
  EXPECT_EQ(t->SelectedBlock(), (CellRect{1, 1, 5, 1}));
  ClickCell(t, 2, 2);
  // Model indexes are row first and leave out the fixed row and column of Timings, so index(0, 3)
  // is the table's cell at column 4, row 1.
  const QModelIndex corner = t->Model()->index(0, 3);
  QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                    t->visualRect(corner).center());
  // The anchor (2, 2) lies below the clicked corner (4, 1), yet the rectangle comes back in order,
  // with top 1 and bottom 2.
  ASSERT_EQ(t->SelectedBlock(), (CellRect{2, 1, 4, 2}));
  // One text with a closing line break still counts as a single text, so it fills all 3 x 2
  // selected cells instead of only the first.
  QApplication::clipboard()->setText(Q("7\n"));
  Key(t, Qt::Key_V, Qt::ControlModifier);
  for (int col = 2; col <= 4; ++col) {
    EXPECT_EQ(Cell(t, col, 1), "7");
    EXPECT_EQ(Cell(t, col, 2), "7");
  }
  EXPECT_EQ(Cell(t, 5, 2), "y");
  Key(t, Qt::Key_Delete);
  EXPECT_EQ(Cell(t, 3, 1) + Cell(t, 4, 2), "");
  EXPECT_EQ(Cell(t, 1, 2), "c");
  // Ctrl+A selects every cell of the table; Delete then clears the labels' neighbours only.
  StringGrid* s = Grid("Signals");
  SetBlock(TableId::kSignals, 1, 2, {{"clk", "S", "1"}});
  s->setFocus();
  Key(s, Qt::Key_A, Qt::ControlModifier);
  // Seeding row 2 turned the growth row into data and added row 3 below it. The selection
  // therefore runs to row 3 and to column 22, the last of 23, and leaves out the header row and
  // column 0.
  EXPECT_EQ(s->SelectedBlock(), (CellRect{1, 1, 22, 3}));
  Key(s, Qt::Key_Delete);
  EXPECT_EQ(Cell(s, 1, 2), "");
  EXPECT_EQ(Cell(s, 0, 2), "") << "the name's header copy follows";
  // The labels at the start of the time row lie inside the selection, but Delete must pass over
  // them.
  EXPECT_EQ(Cell(s, 1, 1), "Время");
  EXPECT_EQ(Cell(s, 2, 1), "-");
}

TEST_F(TableEditingTest, ATimeColumnPutInTypedAndTakenOutSavesTheFileUnchanged) {
  const QString example = Q(PULSEDEX_EXAMPLES "/spi-transfer.dtx");
  Form().LoadFile(example);
  ASSERT_TRUE(dialogs_.errors.empty());
  StringGrid* s = Grid("Signals");
  const std::string sclk = Cell(s, 12, 3);
  ClickCell(s, 12, 3);
  Key(s, Qt::Key_Insert, Qt::AltModifier | Qt::ShiftModifier);
  // The example opens with 23 columns. The new one goes in before the current column 12, so what
  // was in 12, time 90 included, is now in 13.
  EXPECT_EQ(s->Table().ColCount(), 24);
  EXPECT_EQ(Cell(s, 13, 3), sclk) << "the states move with their columns";
  EXPECT_EQ(Cell(s, 13, 1), "90") << "the times of the others stay";
  EXPECT_EQ(Cell(s, 12, 1), "");
  ClickCell(s, 12, 1);
  Type(s, "85");
  ClickCell(s, 12, 3);
  Type(s, "1");
  // The header shows the time just typed, which proves that both edits reached the table before
  // the column is removed with them.
  EXPECT_EQ(ColumnHeader(s, 12), "85");
  Key(s, Qt::Key_Delete, Qt::AltModifier | Qt::ShiftModifier);
  EXPECT_EQ(s->Table().ColCount(), 23);
  // The whole table copied and pasted back onto itself, as through a spreadsheet.
  Key(s, Qt::Key_A, Qt::ControlModifier);
  Key(s, Qt::Key_C, Qt::ControlModifier);
  Key(s, Qt::Key_V, Qt::ControlModifier);
  QTemporaryDir dir;
  // The save dialog's answer has to be set before OnSaveDataAs asks for it. After the insert, the
  // removal and the paste onto the same cells, the saved file must equal the example byte for
  // byte.
  dialogs_.save_answer = dir.filePath(Q("again.dtx"));
  Form().OnSaveDataAs();
  ASSERT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(Bytes(*dialogs_.save_answer), Bytes(example));
}

TEST_F(TableEditingTest, RowsGoInAboveAndOutOfEachTableAndTheGrowthRowStays) {
  SetBlock(TableId::kComments, 0, 1, {{"a", "1", "x"}, {"b", "2", "y"}});
  StringGrid* c = Grid("Comments");
  ClickCell(c, 1, 2);
  Key(c, Qt::Key_Insert, Qt::AltModifier);
  // Four rows became five: header, "a", the new blank row 2, "b" moved down to 3, and the growth
  // row at 4.
  EXPECT_EQ(c->Table().RowCount(), 5);
  EXPECT_EQ(Cell(c, 0, 2), "");
  EXPECT_EQ(Cell(c, 0, 3), "b");
  // The two rows below selected, the growth row with them: it stays.
  Key(c, Qt::Key_Down, Qt::ShiftModifier);
  Key(c, Qt::Key_Down, Qt::ShiftModifier);
  Key(c, Qt::Key_Delete, Qt::AltModifier);
  // Rows 2 to 4 are selected, but only the blank row and "b" go: 5 - 2 = 3. Row 2 is then the
  // growth row, hence blank.
  EXPECT_EQ(c->Table().RowCount(), 3);
  EXPECT_EQ(Cell(c, 0, 1), "a");
  EXPECT_EQ(Cell(c, 0, 2), "");
  Key(c, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Cell(c, 0, 3), "b");
  // In Signals the name's header copy travels with its row.
  SetBlock(TableId::kSignals, 1, 2, {{"clk"}, {"data"}});
  StringGrid* s = Grid("Signals");
  ClickCell(s, 1, 2);
  Key(s, Qt::Key_Delete, Qt::AltModifier);
  EXPECT_EQ(Cell(s, 1, 2), "data");
  EXPECT_EQ(RowHeader(s, 2), "data");
}

TEST_F(TableEditingTest, ClockFillOf250PeriodsIsUndoneByOneCtrlZ) {
  EditTables([](DiagramTables& t) {
    // Columns 3 to 1002 are 1000 state cells, which is 250 periods of 4, and column 1003 is left
    // as the growth column.
    t.Signals.SetColCount(1004);
    t.Signals.SetRowCount(4);
    t.Signals.SetCell(1, 2, "clk");
  });
  StringGrid* s = Grid("Signals");
  s->setFocus();
  s->SelectBlock({3, 2, 1002, 2});
  dialogs_.answer_modal = [](QDialog* dialog) {
    Widget<QRadioButton>(*dialog, "ClockKind")->setChecked(true);
    Widget<QSpinBox>(*dialog, "PeriodBox")->setValue(4);
    Widget<QSpinBox>(*dialog, "HighBox")->setValue(2);
    Widget<QSpinBox>(*dialog, "PhaseBox")->setValue(1);
    return int(QDialog::Accepted);
  };
  Key(s, Qt::Key_F, Qt::ControlModifier);
  ASSERT_EQ(dialogs_.modal_shown, 1);
  std::vector<int> rising;
  std::string level;
  for (int col = SignalsCol::kFirstState; col < 1004; ++col) {
    const std::string& text = Cell(s, col, 2);
    // A blank cell says nothing new about the level, so it is skipped and the last level is kept.
    // An edge is thus counted once, whether the fill writes every cell or only the changes.
    if (text.empty()) continue;
    if (text == "1" && level != "1") rising.push_back(col);
    level = text;
  }
  ASSERT_EQ(rising.size(), 250u);
  // The selection starts at column 3 and the phase of 1 delays the first rise to column 4. The
  // rises follow every 4 columns: 4, 8, and so on to 4 + 4 * 249 = 1000.
  for (size_t i = 0; i < rising.size(); ++i) EXPECT_EQ(rising[i], 4 + 4 * int(i));
  Key(s, Qt::Key_Z, Qt::ControlModifier);
  for (int col = SignalsCol::kFirstState; col < 1004; ++col) ASSERT_EQ(Cell(s, col, 2), "");
}

TEST_F(TableEditingTest, SeriesRepeatAndShiftOfTheTimes) {
  StringGrid* s = Grid("Signals");
  s->setFocus();
  s->SelectBlock({3, 1, 3, 1});
  dialogs_.answer_modal = [](QDialog* dialog) {
    // A selection in the time row offers the series.
    EXPECT_TRUE(Widget<QRadioButton>(*dialog, "SeriesKind")->isChecked());
    Widget<QSpinBox>(*dialog, "StartBox")->setValue(100);
    Widget<QSpinBox>(*dialog, "StepBox")->setValue(5);
    Widget<QCheckBox>(*dialog, "SeriesToEnd")->setChecked(true);
    return int(QDialog::Accepted);
  };
  Form().OnFill();
  EXPECT_EQ(Cell(s, 3, 1), "100");
  // The series runs from column 3 to column 21, 18 steps of 5 after the first time: 100 + 18 * 5 =
  // 190.
  EXPECT_EQ(Cell(s, 21, 1), "190");
  EXPECT_EQ(ColumnHeader(s, 21), "190");
  EXPECT_EQ(Cell(s, 22, 1), "") << "the growth column stays blank";
  // The block of two columns repeated twice to its right.
  SetBlock(TableId::kSignals, 1, 2, {{"d", "S", "1", "0"}});
  s->SelectBlock({3, 2, 4, 2});
  dialogs_.answer_modal = [](QDialog* dialog) {
    Widget<QRadioButton>(*dialog, "RepeatKind")->setChecked(true);
    Widget<QSpinBox>(*dialog, "TimesBox")->setValue(2);
    return int(QDialog::Accepted);
  };
  Form().OnFill();
  // The copies of "1", "0" fill columns 5 to 8. Column 9 is joined in as well to show that nothing
  // was written past the second copy.
  EXPECT_EQ(Cell(s, 5, 2) + Cell(s, 6, 2) + Cell(s, 7, 2) + Cell(s, 8, 2) + Cell(s, 9, 2), "1010");
  // Millions of copies are refused before any memory is taken.
  dialogs_.answer_modal = [](QDialog* dialog) {
    // Only the count is set here, so the dialog has to come up with the repeat already chosen. Two
    // columns a million times over would be 2000000, beyond the limit of 1000000.
    Widget<QSpinBox>(*dialog, "TimesBox")->setValue(1'000'000);
    return int(QDialog::Accepted);
  };
  const int columns = s->Table().ColCount();
  Form().OnFill();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, Q("Повтор дал бы больше 1000000 столбцов."));
  EXPECT_EQ(s->Table().ColCount(), columns);
  // The list is emptied because the check further down expects exactly one message of its own.
  dialogs_.errors.clear();
  // The times of the selected columns shifted; one that does not convert changes nothing.
  s->SelectBlock({4, 1, 5, 1});
  dialogs_.answer_modal = [](QDialog* dialog) {
    Widget<QSpinBox>(*dialog, "AmountBox")->setValue(-3);
    return int(QDialog::Accepted);
  };
  Key(s, Qt::Key_T, Qt::ControlModifier);
  // Columns 4 and 5 held 105 and 110 and lose 3 each. Their neighbours at 100 and 115 lie outside
  // the selection and stay.
  EXPECT_EQ(Cell(s, 3, 1) + "|" + Cell(s, 4, 1) + "|" + Cell(s, 5, 1) + "|" + Cell(s, 6, 1),
            "100|102|107|115");
  SetBlock(TableId::kSignals, 5, 1, {{"abc"}});
  s->SelectBlock({4, 1, 5, 1});
  Key(s, Qt::Key_T, Qt::ControlModifier);
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, Q("'abc' is not a valid integer value."));
  // Column 4 comes before the bad one and could have become 99. It keeps 102, so a failed shift
  // leaves no half-done change.
  EXPECT_EQ(Cell(s, 4, 1), "102");
}

TEST_F(TableEditingTest, CtrlTabLeavesATableAndTheMenusOpenFromTheKeyboard) {
  StringGrid* s = Grid("Signals");
  ASSERT_TRUE(s->Editor()->hasFocus());
  Key(s, Qt::Key_Tab);
  EXPECT_TRUE(s->Editor()->hasFocus()) << "Tab moves inside the table";
  Key(s, Qt::Key_Tab, Qt::ControlModifier);
  StringGrid* t = Grid("Timings");
  ASSERT_NE(t->Editor(), nullptr);
  EXPECT_TRUE(t->Editor()->hasFocus());
  // A QTabWidget normally takes Ctrl+Tab to change its page; page 0 must stay in front while the
  // focus moves between the tables.
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 0);
  // Qt reports Shift+Tab as Key_Backtab, so the way back is sent as that key together with both
  // modifiers.
  QTest::keyClick(t->Editor(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(s->Editor()->hasFocus());
  // Comments, then the build button.
  for (int i = 0; i < 3; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(),
            static_cast<QWidget*>(Widget<QPushButton>(Form(), "StartButton")));

  // F10 opens the first menu; Alt with the underlined letter opens its menu.
  QMenuBar* bar = Widget<QMenuBar>(Form(), "MainMenu1");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
  EXPECT_EQ(bar->activeAction(), Widget<QAction>(Form(), "N1"));
  QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
  // The first Escape may close the popup but leave the menu bar active. The second goes to a popup
  // if one is still open and otherwise to the form, so that no menu is open when Alt is tried.
  QTest::keyClick(QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                    : static_cast<QWidget*>(&Form()),
                  Qt::Key_Escape);
  QWidget* edit_menu = Widget<QMenu>(Form(), "EditMenu");
  ASSERT_FALSE(edit_menu->isVisible());
  // Qt names no constants for Cyrillic keys: the key is the code of the capital letter, and the
  // typed text is passed along with it. Press and release are sent apart because both need that
  // text.
  QTest::sendKeyEvent(QTest::Press, QApplication::focusWidget(), Qt::Key(0x41F), Q("п"),
                      Qt::AltModifier);
  QTest::sendKeyEvent(QTest::Release, QApplication::focusWidget(), Qt::Key(0x41F), Q("п"),
                      Qt::AltModifier);
  EXPECT_TRUE(edit_menu->isVisible());
  // Each new command shows its shortcut in the menu.
  for (const char* name :
       {"CutCellsAction", "CopyCellsAction", "PasteCellsAction", "ClearCellsAction",
        "SelectAllAction", "InsertRowsAction", "DeleteRowsAction", "InsertColumnsAction",
        "DeleteColumnsAction", "ShiftTimeAction", "FillAction"}) {
    EXPECT_FALSE(Widget<QAction>(Form(), name)->shortcut().isEmpty()) << name;
  }
}

}  // namespace
}  // namespace pulsedex::app
