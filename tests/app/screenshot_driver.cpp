// SPDX-License-Identifier: MIT
// Drives the real main window for scripts/screenshots.sh: types a small diagram into the tables
// with simulated keys and clicks, then builds it. After each stage it prints "ready NAME" and
// waits for a line on standard input, so that the script can take its screenshot.
#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <iostream>
#include <string>

#include "app/application.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/string_grid.h"
#include "app/window_font.h"
#include "find_widget.h"

namespace {

using pulsedex::app::StringGrid;
using pulsedex::app::testing_support::Widget;

void ClickCell(StringGrid* grid, int col, int row) {
  const QModelIndex index =
      grid->Model()->index(row - grid->Table().FixedRows(), col - grid->Table().FixedCols());
  grid->scrollTo(index);
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->visualRect(index).center());
}

void TypeRow(StringGrid* grid, int row, int first_col, const QStringList& texts) {
  ClickCell(grid, first_col, row);
  for (const QString& text : texts) {
    if (!text.isEmpty()) QTest::keyClicks(grid->Editor(), text);
    QTest::keyClick(grid->Editor(), Qt::Key_Tab);
  }
}

// Prints "ready NAME WxH+X+Y" with the window's place on the screen.
void Stage(const char* name, const QWidget& window) {
  QCoreApplication::processEvents();
  QTest::qWait(300);
  const QRect r = window.frameGeometry();
  std::cout << "ready " << name << ' ' << r.width() << 'x' << r.height() << '+' << r.x() << '+'
            << r.y() << std::endl;
  std::string line;
  std::getline(std::cin, line);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace pulsedex::app;
  Application app(argc, argv);
  app.setFont(WindowFont());
  QtDialogs dialogs;
  MainWindow form(dialogs);
  form.show();
  form.activateWindow();
  if (!QTest::qWaitForWindowActive(&form)) return 2;

  StringGrid* s = Widget<StringGrid>(form, "Signals");
  TypeRow(s, 1, 3, {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"});
  TypeRow(s, 2, 1, {"CLK", "S", "0", "1", "0", "1", "0", "1", "0", "1", "0", "1", "0"});
  TypeRow(s, 3, 1, {"ADDR", "M", "X", "", "S", "", "", "", "X", "", "S", "", ""});
  TypeRow(s, 4, 1, {"RD", "S", "1", "", "", "0", "", "", "1", "", "", "", "Z"});
  TypeRow(s, 5, 1, {"DATA", "M", "Z", "", "", "", "S", "", "", "Z", "", "", ""});
  TypeRow(Widget<StringGrid>(form, "Timings"), 1, 1, {"RD", "30", "DATA", "40", "t=%t"});
  TypeRow(Widget<StringGrid>(form, "Comments"), 1, 0, {"ADDR", "30", "A0"});
  TypeRow(Widget<StringGrid>(form, "Comments"), 2, 0, {"DATA", "55", "D0"});
  Widget<QLineEdit>(form, "Scale")->setText(QStringLiteral("5"));
  Widget<QLineEdit>(form, "DrawEndTime")->setText(QStringLiteral("110"));
  Widget<QLineEdit>(form, "DrawStep")->setText(QStringLiteral("10"));
  ClickCell(s, 1, 2);
  Stage("main-window", form);

  QTest::mouseClick(Widget<QPushButton>(form, "StartButton"), Qt::LeftButton);
  Stage("diagram", form);
  return 0;
}
