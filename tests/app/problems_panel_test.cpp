// SPDX-License-Identifier: MIT
// The problems panel and the one box of a build.
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "form_fixture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::Widget;

// Opens the panel's list from a form whose tables a test has filled with faults, then checks that
// the rows, the background marks in the grids and the message boxes agree. Helpers address cells
// in table coordinates, fixed rows and columns included. Following a row by click or Enter must
// put the current cell or the focus on the place it names.
class ProblemsTest : public FormTest {
 protected:
  QTreeWidget* List() { return Widget<QTreeWidget>(Form(), "ProblemsList"); }
  // Runs the event loop until the count matches, so a list refreshed after the edit returns still
  // passes; a timeout gives false.
  bool ListHas(int rows) {
    return QTest::qWaitFor([&] { return List()->topLevelItemCount() == rows; });
  }
  // The row must exist, since the item is used unchecked. It is scrolled into view first because
  // the click goes to viewport coordinates: row 37 of 50 could otherwise lie outside.
  void ClickRow(int row) {
    QTreeWidgetItem* item = List()->topLevelItem(row);
    List()->scrollToItem(item);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      List()->visualItemRect(item).center());
  }
  // The model leaves out the fixed cells and takes the row first. In Signals, with one fixed row
  // and one fixed column, table cell (3, 2) is model index (1, 2). An invalid result means the
  // cell has no mark.
  QVariant Mark(const char* grid, int col, int row) {
    StringGrid* g = Widget<StringGrid>(Form(), grid);
    return g->Model()->data(
        g->Model()->index(row - g->Table().FixedRows(), col - g->Table().FixedCols()),
        Qt::BackgroundRole);
  }
};

// One signal without a type whose state changes at each of 50 times: 50 stretches that the
// build cannot read.
TEST_F(ProblemsTest, FiftyFaultySegmentsAreOneBoxAndFiftyRowsThatLeadToTheirCells) {
  constexpr int kStretches = 50;
  EditTables([](DiagramTables& t) {
    CellTable& s = t.Signals;
    // Three leading columns, 50 for the times and a blank one at the end: 54 columns, with the
    // stretches in 3 to 52.
    s.SetColCount(3 + kStretches + 1);
    for (int i = 0; i < kStretches; ++i) {
      s.SetCell(3 + i, 1, std::to_string(i * 2));
      // Neighbouring states differ, so a new stretch starts in each column; times run 0, 2, 4 up
      // to 98.
      s.SetCell(3 + i, 2, i % 2 ? "1" : "0");
    }
    // Only the name is set. The type in cell (2, 2) stays empty, and that is the single cause of
    // the 50 failures.
    s.SetCell(1, 2, "A");
  });
  Widget<QPushButton>(Form(), "StartButton")->click();
  ASSERT_TRUE(dialogs_.errors.empty());
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  // A blank line parts the first failure's own text from the summary of the others.
  const QStringList box = dialogs_.messages[0].text.split(Q("\n\n"));
  ASSERT_EQ(box.size(), 2);
  // The first stretch runs from column 3 (time 0, state 0) to column 4 (time 2).
  EXPECT_EQ(box[0],
            Q("Shit happens, Row=2, StartColumn=3, EndColumn=4, State=0, StartTime=0, EndTime=2"));
  // The first of the 50 is spelled out above, which leaves 49.
  EXPECT_TRUE(box[1].startsWith(Q("Ещё проблем: 49."))) << box[1].toStdString();
  EXPECT_TRUE(box[1].contains(Q("«Проблемы»")));
  EXPECT_TRUE(Widget<QDockWidget>(Form(), "ProblemsPanel")->isVisible());
  // The build went on past the failures and shows its picture.
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 1);

  ASSERT_EQ(List()->topLevelItemCount(), kStretches);
  for (int i = 0; i < kStretches; ++i) {
    // The panel counts rows and columns from 1: cell (3, 2) is listed as row 3, column 4.
    EXPECT_EQ(List()->topLevelItem(i)->text(0), Q("Сигналы, строка 3, столбец %1").arg(i + 4));
    EXPECT_TRUE(Mark("Signals", 3 + i, 2).isValid()) << i;
  }
  EXPECT_TRUE(Mark("Signals", 2, 2).isValid()) << "the empty type is marked too";
  EXPECT_FALSE(Mark("Signals", 1, 2).isValid());

  // List row 37 stands for table column 3 + 37 = 40. The build left the picture's tab in front, so
  // the click must also bring back the tables' tab.
  ClickRow(37);
  StringGrid* signals_grid = Widget<StringGrid>(Form(), "Signals");
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 0);
  EXPECT_EQ(signals_grid->Col(), 3 + 37);
  EXPECT_EQ(signals_grid->Row(), 2);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  // The focus may sit on the grid itself or on the cell editor inside it.
  EXPECT_TRUE(QApplication::focusWidget() == signals_grid ||
              signals_grid->isAncestorOf(QApplication::focusWidget()));

  // A type typed in the cell it leads to: the panel follows and the marks go.
  signals_grid->SetCurrentCell(2, 2);
  Type(signals_grid, "S");
  ASSERT_EQ(Cell(signals_grid, 2, 2), "S");
  // No build runs here: the edit alone empties the list.
  ASSERT_TRUE(ListHas(0));
  EXPECT_FALSE(Mark("Signals", 3, 2).isValid());
  // Drops the first build's box, so that the check below sees only the second build.
  dialogs_.messages.clear();
  Form().OnBuild();
  EXPECT_TRUE(dialogs_.messages.empty());
}

// Two findings that need no build: a draw step of 0, and a timing whose end signal "a" differs
// from the existing "A" only in case.
TEST_F(ProblemsTest, FindingsAndFieldsAreListedAndEnterGoesToThem) {
  EditTables([](DiagramTables& t) {
    t.Signals.SetCell(3, 1, "0");
    t.Signals.SetCell(1, 2, "A");
    t.Signals.SetCell(2, 2, "S");
    t.Signals.SetCell(3, 2, "1");
    t.Timings.SetCell(1, 1, "A");
    t.Timings.SetCell(2, 1, "0");
    t.Timings.SetCell(3, 1, "a");
    t.Timings.SetCell(4, 1, "10");
  });
  Widget<QLineEdit>(Form(), "DrawStep")->setText("0");
  ASSERT_TRUE(ListHas(2));
  // The field's finding comes before the table's, and the row numbers used below rely on this
  // order.
  EXPECT_EQ(List()->topLevelItem(0)->text(0), Q("поле «Цена деления»"));
  EXPECT_EQ(List()->topLevelItem(0)->text(1), Q("0 — не больше нуля: деления не рисуются"));
  EXPECT_EQ(List()->topLevelItem(1)->text(0), Q("Обозначения, строка 2, столбец 4"));
  EXPECT_EQ(List()->topLevelItem(1)->text(1),
            Q("конечный сигнал «a»: такого сигнала нет (может быть, «A»?)"));
  EXPECT_TRUE(Mark("Timings", 3, 1).isValid());
  // Scale has no finding, so its application palette gives the unmarked background to compare
  // with.
  const QColor plain =
      QApplication::palette(Widget<QLineEdit>(Form(), "Scale")).color(QPalette::Base);
  EXPECT_NE(Widget<QLineEdit>(Form(), "DrawStep")->palette().color(QPalette::Base), plain);
  EXPECT_EQ(Widget<QLineEdit>(Form(), "Scale")->palette().color(QPalette::Base), plain);

  // Enter on a row, as on a click.
  Widget<QDockWidget>(Form(), "ProblemsPanel")->show();
  List()->setFocus();
  List()->setCurrentItem(List()->topLevelItem(1));
  QTest::keyClick(List(), Qt::Key_Return);
  StringGrid* timings = Widget<StringGrid>(Form(), "Timings");
  EXPECT_EQ(timings->Col(), 3);
  EXPECT_EQ(timings->Row(), 1);
  List()->setCurrentItem(List()->topLevelItem(0));
  QTest::keyClick(List(), Qt::Key_Return);
  // A field takes the focus itself, so here the widget must match exactly.
  EXPECT_EQ(QApplication::focusWidget(), Widget<QLineEdit>(Form(), "DrawStep"));

  // The build's one failure with these findings: its message exactly, then the count.
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText("x");
  Form().OnBuild();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_TRUE(dialogs_.errors[0].text.startsWith(Q("'x' is not a valid integer value.\n\n")));
  // The last stretch reads DrawEndTime too; the two findings stay.
  EXPECT_TRUE(dialogs_.errors[0].text.contains(Q("Ещё проблем: 3.")));
  // This failure is reported as an error, unlike the unreadable stretches of the first test, which
  // arrive as a message.
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(ProblemsTest, TheViewMenuTogglesThePanel) {
  auto* panel = Widget<QDockWidget>(Form(), "ProblemsPanel");
  QAction* toggle = Widget<QAction>(Form(), "ProblemsAction");
  EXPECT_FALSE(panel->isVisible());
  // value(0) gives null for an empty menu, so the comparison fails instead of reading out of
  // range.
  EXPECT_EQ(Widget<QMenu>(Form(), "ViewMenu")->actions().value(0), toggle);
  EXPECT_EQ(toggle->shortcut(), QKeySequence(Q("Ctrl+Shift+M")));
  // The keys go to the form, so the shortcut is tested without opening the menu. The action's
  // check mark must follow the panel both ways.
  QTest::keyClick(&Form(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(toggle->isChecked());
  toggle->trigger();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(toggle->isChecked());
}

}  // namespace
}  // namespace pulsedex::app
