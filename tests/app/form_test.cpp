// SPDX-License-Identifier: MIT
// The main window: start state, menu, layout, about box, errors.
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include "app/about_dialog.h"
#include "app/diagram_image.h"
#include "core/error.h"
#include "form_fixture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::Widget;

TEST_F(FormTest, StartsOnTheDataTabWithTheDesignFieldsAndTheResetTables) {
  EXPECT_EQ(Form().windowTitle(), Q("Pulsedex - Построение временных диаграмм"));
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 0);
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->tabText(0), Q("Данные"));
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->tabText(1), Q("Диаграмма"));
  EXPECT_EQ(Widget<QLineEdit>(Form(), "Scale")->text(), "2");
  EXPECT_EQ(Widget<QLineEdit>(Form(), "DrawEndTime")->text(), "100");
  EXPECT_EQ(Widget<QLineEdit>(Form(), "DrawStep")->text(), "20");
  // The tables count their fixed header row and column, the grid's model does not. Signals is
  // therefore 23 by 3 as a table and 22 by 2 in the model, the same shift that ClickCell takes off
  // its coordinates.
  const CellTable& s = Form().Tables().Signals;
  EXPECT_EQ(s.ColCount(), 23);
  EXPECT_EQ(s.RowCount(), 3);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Signals")->Model()->columnCount(), 22);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Signals")->Model()->rowCount(), 2);
  EXPECT_EQ(Form().Tables().Timings.RowCount(), 2);
  EXPECT_EQ(Form().Tables().Comments.RowCount(), 2);
  // Two separate states are checked: the flag kept with the tables, and the surface of the
  // picture. A reset after a build clears the first and leaves the second, as the Ctrl+N test
  // shows.
  EXPECT_FALSE(Form().Tables().DiagramBuilt);
  EXPECT_FALSE(Widget<DiagramImage>(Form(), "Diagram")->Surface().HasSurface());
  EXPECT_EQ(Widget<QGroupBox>(Form(), "GroupBox1")->title(), Q("Данные для диаграммы"));
  EXPECT_EQ(Widget<QPushButton>(Form(), "StartButton")->text(), Q("Построить диаграмму"));
}

// Within a pixel or three of where the window's designer put them, now that layouts place them;
// the three fields stand in one line, at the first one's height.
TEST_F(FormTest, ClientAreaAndControlsAtTheirDesignPlaces) {
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->size(), QSize(792, 505));
  // Compares the four edges and not the sizes. For Scale, designed at x 64 and 53 wide, the left
  // edge may lie from 61 to 67 and the right edge from 113 to 119, so the width itself may be off
  // by up to 6.
  const auto near = [](const QRect& got, const QRect& design) {
    return std::abs(got.left() - design.left()) <= 3 && std::abs(got.top() - design.top()) <= 3 &&
           std::abs(got.right() - design.right()) <= 3 &&
           std::abs(got.bottom() - design.bottom()) <= 3;
  };
  const struct {
    const char* name;
    QRect design;
  } controls[] = {
      {"Scale", QRect(64, 16, 53, 21)},         {"DrawEndTime", QRect(236, 16, 53, 21)},
      {"DrawStep", QRect(388, 16, 53, 21)},     {"Signals", QRect(4, 64, 780, 109)},
      {"Timings", QRect(4, 194, 780, 127)},     {"Comments", QRect(4, 335, 780, 110)},
      {"StartButton", QRect(52, 450, 680, 21)},
  };
  for (const auto& c : controls) {
    // geometry() is relative to the widget's parent, so the design rectangles above are in parent
    // coordinates too. Moving a control into another container changes its numbers even if it
    // stays put on the screen.
    const QRect got = Widget<QWidget>(Form(), c.name)->geometry();
    // EXPECT and not ASSERT, so that one run reports each control that is out of place, with the
    // geometry it got.
    EXPECT_TRUE(near(got, c.design)) << c.name << " at " << got.x() << "," << got.y() << " "
                                     << got.width() << "x" << got.height();
  }
}

// A large window gives the tables its width; in a small one nothing
// overlaps: the data page scrolls.
TEST_F(FormTest, TheDataPageFollowsTheWindowAndScrollsWhenSmall) {
  Form().resize(1270, 1000);
  // The new size reaches the nested layouts through the event loop. Geometries read before it has
  // run could still be those of the old size.
  QCoreApplication::processEvents();
  EXPECT_GT(Widget<StringGrid>(Form(), "Signals")->width(), 1200);
  EXPECT_EQ(Widget<StringGrid>(Form(), "Timings")->width(),
            Widget<StringGrid>(Form(), "Signals")->width());
  EXPECT_LE(Widget<StringGrid>(Form(), "Signals")->geometry().right(),
            Widget<QWidget>(Form(), "TabSheet1")->width());

  Form().resize(400, 300);
  QCoreApplication::processEvents();
  EXPECT_GE(Widget<StringGrid>(Form(), "Signals")->height(), 60);
  // The comparison is strict: the table's last pixel row must lie above the label's first.
  // Together with the minimum height of 60 this shows that the small window neither squeezes the
  // table away nor pushes it over its neighbour.
  EXPECT_LT(Widget<StringGrid>(Form(), "Signals")->geometry().bottom(),
            Widget<QLabel>(Form(), "Label2")->geometry().top());
  EXPECT_LT(Widget<QLineEdit>(Form(), "DrawStep")->geometry().bottom(),
            Widget<QLabel>(Form(), "Label6")->geometry().top());
  auto* scroll = Widget<QScrollArea>(Form(), "DataScroll");
  EXPECT_LE(Widget<QPushButton>(Form(), "StartButton")->geometry().bottom(),
            Widget<QGroupBox>(Form(), "GroupBox1")->height());
  // A maximum above 0 means the page is larger than the viewport in that direction, so what does
  // not fit in 400 by 300 can be reached by scrolling.
  EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
  EXPECT_GT(scroll->horizontalScrollBar()->maximum(), 0);
}

// The texts as the menus show them: "&" only marks the letter that Alt opens an entry with.
QString Plain(const QAction* action) { return action->text().remove(u'&'); }

TEST_F(FormTest, MenuCaptionsOrderAndShortcuts) {
  const QList<QAction*> top = Widget<QMenuBar>(Form(), "MainMenu1")->actions();
  ASSERT_EQ(top.size(), 5);
  // The bar lists actions, not menus. N1, N7 and N8 are found as the actions themselves, while
  // EditMenu and ViewMenu are found as menus and have to be compared through menuAction().
  EXPECT_EQ(top[0], Widget<QAction>(Form(), "N1"));
  EXPECT_EQ(top[1], Widget<QMenu>(Form(), "EditMenu")->menuAction());
  EXPECT_EQ(top[2], Widget<QMenu>(Form(), "ViewMenu")->menuAction());
  EXPECT_EQ(top[3], Widget<QAction>(Form(), "N7"));
  EXPECT_EQ(top[4], Widget<QAction>(Form(), "N8"));
  EXPECT_EQ(Plain(top[1]), Q("Правка"));
  // Alt with the underlined letter opens each menu.
  EXPECT_EQ(top[0]->text(), Q("&Файл"));
  EXPECT_EQ(top[1]->text(), Q("&Правка"));
  EXPECT_EQ(top[2]->text(), Q("&Вид"));
  EXPECT_EQ(top[3]->text(), Q("&Диаграмма"));
  QList<QAction*> view = Widget<QMenu>(Form(), "ViewMenu")->actions();
  ASSERT_EQ(view.size(), 3);
  EXPECT_EQ(view[0], Widget<QAction>(Form(), "ProblemsAction"));
  EXPECT_EQ(Plain(view[1]), Q("Предпросмотр"));
  EXPECT_EQ(view[1]->shortcut(), QKeySequence(Qt::Key_F8));
  EXPECT_TRUE(view[1]->isCheckable());
  EXPECT_EQ(Plain(view[2]), Q("Предпросмотр под таблицами"));
  QList<QAction*> edit = Widget<QMenu>(Form(), "EditMenu")->actions();
  // Separators are actions as well. Without them the count of 13 and the indexes below mean real
  // entries; the lists of the other menus are not filtered, so a separator added there changes
  // their counts.
  edit.removeIf([](const QAction* action) { return action->isSeparator(); });
  ASSERT_EQ(edit.size(), 13);
  EXPECT_EQ(Plain(edit[0]), Q("Отменить"));
  EXPECT_EQ(edit[0]->shortcut(), QKeySequence(Q("Ctrl+Z")));
  EXPECT_EQ(Plain(edit[1]), Q("Повторить"));
  // shortcuts() gives the whole list, and its order matters: shortcut() returns only the first,
  // which is also the one a menu shows.
  EXPECT_EQ(edit[1]->shortcuts(),
            (QList<QKeySequence>{QKeySequence(Q("Ctrl+Shift+Z")), QKeySequence(Q("Ctrl+Y"))}));
  EXPECT_EQ(Plain(Widget<QAction>(Form(), "N1")), Q("Файл"));
  EXPECT_EQ(Plain(Widget<QAction>(Form(), "N7")), Q("Диаграмма"));
  EXPECT_EQ(Plain(Widget<QAction>(Form(), "N8")), Q("?"));
  const QList<QAction*> file = Widget<QAction>(Form(), "N1")->menu()->actions();
  const char* const captions[] = {"Новая диаграмма",
                                  "Новая по образцу...",
                                  "Загрузить данные",
                                  "Последние файлы",
                                  "Сохранить данные",
                                  "Сохранить данные как...",
                                  "Сохранить диаграмму",
                                  "Экспорт",
                                  "Печать...",
                                  "Предварительный просмотр",
                                  "Выход"};
  // The sizes must agree before the loop and the fixed index 7 below use them; ASSERT ends the
  // test here instead of reading past the end.
  ASSERT_EQ(file.size(), static_cast<qsizetype>(std::size(captions)));
  for (size_t i = 0; i < std::size(captions); ++i) EXPECT_EQ(Plain(file[i]), Q(captions[i]));
  // Index 7 is the export entry, counting from 0 in captions. A caption inserted above it moves
  // this index too.
  EXPECT_EQ(file[7]->menu(), Widget<QMenu>(Form(), "ExportMenu"));
  QStringList exports;
  for (QAction* action : file[7]->menu()->actions()) exports << Plain(action);
  EXPECT_EQ(exports, QStringList({Q("LaTeX (tikz-timing)..."), Q("VCD..."), Q("WaveJSON...")}));
  EXPECT_EQ(Widget<QAction>(Form(), "SaveDataAsAction")->shortcut(),
            QKeySequence(Q("Ctrl+Shift+S")));
  EXPECT_EQ(Widget<QAction>(Form(), "PrintAction")->shortcut(), QKeySequence(Q("Ctrl+P")));
  EXPECT_EQ(Widget<QAction>(Form(), "N2")->shortcut(), QKeySequence(Q("Ctrl+N")));
  EXPECT_EQ(Widget<QAction>(Form(), "N3")->shortcut(), QKeySequence(Q("Ctrl+L")));
  EXPECT_EQ(Widget<QAction>(Form(), "N4")->shortcut(), QKeySequence(Q("Ctrl+S")));
  EXPECT_TRUE(Widget<QAction>(Form(), "N5")->shortcut().isEmpty());
  // A tooltip names the first shortcut, where there is one.
  EXPECT_EQ(Widget<QAction>(Form(), "N2")->toolTip(),
            Q("Начать новую диаграмму с пустыми таблицами (Ctrl+N)"));
  EXPECT_EQ(Widget<QAction>(Form(), "N5")->toolTip(),
            Q("Сохранить построенную диаграмму как картинку"));
  const QList<QAction*> diagram = Widget<QAction>(Form(), "N7")->menu()->actions();
  ASSERT_EQ(diagram.size(), 6);
  EXPECT_EQ(diagram[0], Widget<QAction>(Form(), "N9"));
  EXPECT_EQ(diagram[1], Widget<QAction>(Form(), "N11"));
  const char* const zooms[] = {"Крупнее", "Мельче", "Исходный размер", "Вписать"};
  const char* const zoom_keys[] = {"Ctrl++", "Ctrl+-", "Ctrl+0", "Ctrl+9"};
  // The zoom entries follow the build and copy actions, hence the offset of 2: i runs from 0 to 3
  // and reaches entries 2 to 5, the last of the six.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Plain(diagram[2 + i]), Q(zooms[i]));
    EXPECT_EQ(diagram[2 + i]->shortcut(), QKeySequence(Q(zoom_keys[i])));
  }
  EXPECT_EQ(Plain(Widget<QAction>(Form(), "N9")), Q("Построить диаграмму"));
  // The menu shows the first of the build's keys.
  EXPECT_EQ(Widget<QAction>(Form(), "N9")->shortcuts(),
            (QList<QKeySequence>{QKeySequence(Q("F5")), QKeySequence(Q("Ctrl+B"))}));
  EXPECT_EQ(Plain(Widget<QAction>(Form(), "N11")), Q("Копировать"));
  EXPECT_EQ(
      Widget<QAction>(Form(), "N8")->menu()->actions(),
      (QList<QAction*>{Widget<QAction>(Form(), "HelpAction"), Widget<QAction>(Form(), "N10")}));
  EXPECT_EQ(Widget<QAction>(Form(), "HelpAction")->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(Plain(Widget<QAction>(Form(), "N10")), Q("О программе..."));
}

TEST_F(FormTest, CtrlNResetsFromEitherTabAndKeepsFieldsAndPicture) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  // Row 2 is the last of the three rows after a reset. A name typed there makes the table grow to
  // four, which gives the reset something to undo.
  ClickCell(s, 1, 2);
  Type(s, "a");
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText("300");
  Widget<QPushButton>(Form(), "StartButton")->click();
  ASSERT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 1);
  // copy() takes pixels of its own. With a shared image, a later change to the surface might show
  // on both sides of the comparison and go unnoticed.
  const QImage before = Widget<DiagramImage>(Form(), "Diagram")->Surface().Image().copy();
  QTest::keyClick(&Form(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Form().Tables().Signals.RowCount(), 3);
  // The reset tables count as not built although the old picture stays on the surface, so neither
  // state can be derived from the other.
  EXPECT_FALSE(Form().Tables().DiagramBuilt);
  EXPECT_EQ(Widget<QLineEdit>(Form(), "DrawEndTime")->text(), "300");
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->Surface().Image(), before);
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 1);
  // And from the data tab, with the focus in a cell editor.
  Widget<QTabWidget>(Form(), "PageControl1")->setCurrentIndex(0);
  ClickCell(s, 1, 2);
  Type(s, "b");
  // Proves that the typing took effect. Without it the final count of 3 would also hold if Ctrl+N
  // had done nothing.
  ASSERT_EQ(Form().Tables().Signals.RowCount(), 4);
  // Sent to the editor and not to the window: the shortcut has to work even while a text field has
  // the focus and sees the key first.
  QTest::keyClick(s->Editor(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Form().Tables().Signals.RowCount(), 3);
}

TEST_F(FormTest, AboutBoxIsShownModallyWithItsControls) {
  Widget<QAction>(Form(), "N10")->trigger();
  EXPECT_EQ(dialogs_.modal_shown, 1);
  // ExecModal of the fake only stores the pointer and returns, so the dialog must still exist
  // after trigger() has returned. A dialog living on the stack of the command would leave
  // last_modal dangling here.
  auto* shown = qobject_cast<AboutDialog*>(dialogs_.last_modal);
  ASSERT_NE(shown, nullptr);
  AboutDialog& box = *shown;
  EXPECT_EQ(box.windowTitle(), Q("О программе"));
  EXPECT_EQ(box.size(), QSize(298, 213));
  EXPECT_EQ(box.product_name_->text(), Q("Pulsedex - v 1.00 b"));
  EXPECT_TRUE(box.product_name_->font().bold());
  EXPECT_EQ(box.description_->text(), Q("Программа для построения"));
  EXPECT_EQ(box.description_end_->text(), Q("временных диаграмм"));
  EXPECT_EQ(box.copyright_->text(), Q("© 2026 Pulsedex developers"));
  EXPECT_TRUE(box.ok_button_->isDefault());
  EXPECT_EQ(box.icon_->pixmap().size(), QSize(32, 32));
  EXPECT_EQ(box.icon_->geometry(), QRect(8, 8, 65, 57));
  // The fake's ExecModal has long returned its own 1, so the click does not end a modal loop. It
  // sets the dialog's own result, and 1 is QDialog::Accepted.
  box.ok_button_->click();
  EXPECT_EQ(box.result(), 1);
}

TEST_F(FormTest, ErrorsEscapingACommandAreShownWithAFullStopAndTheTitle) {
  // RunCommand has to catch what the command throws and hand it to ShowError. An exception that
  // got through would fail the test before the checks below.
  Form().RunCommand([] { throw ConvertError("'q' is not a valid integer value"); });
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, Q("'q' is not a valid integer value."));
  EXPECT_EQ(dialogs_.errors[0].caption, ApplicationTitle());
  // Keeps the caption check above from passing on two empty strings.
  EXPECT_FALSE(ApplicationTitle().isEmpty());
}

TEST(ErrorBoxText, EndsInAFullStopAddedOnlyWhereNoneIs) {
  EXPECT_EQ(ErrorBoxText("File not found"), Q("File not found."));
  EXPECT_EQ(ErrorBoxText("Ends already."), Q("Ends already."));
  // An empty message stays empty and does not turn into a lone full stop.
  EXPECT_EQ(ErrorBoxText(""), Q(""));
  // The message comes in as UTF-8 bytes, so the Cyrillic part of the path must be decoded as such
  // before the full stop is added.
  EXPECT_EQ(ErrorBoxText("Cannot create file /tmp/диаграмма"),
            Q("Cannot create file /tmp/диаграмма."));
}

TEST_F(FormTest, NoHintsAreShown) {
  EXPECT_TRUE(Widget<StringGrid>(Form(), "Signals")->toolTip().isEmpty());
  // The grid does carry a help text, but under Hint(). As toolTip() stays empty, Qt has nothing to
  // pop up over the table.
  EXPECT_TRUE(Widget<StringGrid>(Form(), "Signals")
                  ->Hint()
                  .startsWith(Q("В первой строке задается время")));
}

TEST_F(FormTest, TabOrderRunsFromTheTablesToTheFields) {
  Widget<QPushButton>(Form(), "StartButton")->setFocus();
  QTest::keyClick(Widget<QPushButton>(Form(), "StartButton"), Qt::Key_Tab);
  EXPECT_TRUE(Widget<QLineEdit>(Form(), "Scale")->hasFocus());
  QTest::keyClick(Widget<QLineEdit>(Form(), "Scale"), Qt::Key_Tab);
  EXPECT_TRUE(Widget<QLineEdit>(Form(), "DrawEndTime")->hasFocus());
  QTest::keyClick(Widget<QLineEdit>(Form(), "DrawEndTime"), Qt::Key_Tab);
  EXPECT_TRUE(Widget<QLineEdit>(Form(), "DrawStep")->hasFocus());
  // Back from the button lies the last table; its cell editor takes the focus.
  Widget<QPushButton>(Form(), "StartButton")->setFocus();
  // Shift+Tab arrives in Qt as Key_Backtab with the Shift modifier, not as Key_Tab, so both are
  // given.
  QTest::keyClick(Widget<QPushButton>(Form(), "StartButton"), Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_NE(Widget<StringGrid>(Form(), "Comments")->Editor(), nullptr);
  EXPECT_TRUE(Widget<StringGrid>(Form(), "Comments")->Editor()->hasFocus());
}

}  // namespace
}  // namespace pulsedex::app

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::Widget;

TEST_F(FormTest, CtrlSAndCtrlLSaveAndLoadTheDataFromEitherTab) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("d.dtx"));
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  ClickCell(s, 3, 1);
  Type(s, "0");
  ClickCell(s, 1, 2);
  Type(s, "A");
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText("300");
  dialogs_.save_answer = path;
  QTest::keyClick(s->Editor(), Qt::Key_S, Qt::ControlModifier);
  // The streamed text is evaluated only when the assertion fails, that is when the list is not
  // empty, so errors[0] is not read on an empty list.
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  ASSERT_TRUE(QFile::exists(path));
  // Resets the tables and, with the next line, changes the end time. The 300 and the four rows
  // found after loading can then come only from the file, not from what was left in the window.
  Widget<QAction>(Form(), "N2")->trigger();
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText("1");
  Widget<QTabWidget>(Form(), "PageControl1")->setCurrentIndex(1);
  dialogs_.open_answer = path;
  QTest::keyClick(&Form(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  EXPECT_EQ(Widget<QLineEdit>(Form(), "DrawEndTime")->text(), "300");
  EXPECT_EQ(Form().Tables().Signals.RowCount(), 4);
  EXPECT_EQ(Form().Tables().Signals.Cell(1, 2), "A");
  EXPECT_EQ(RowHeader(s, 2), "A");
  EXPECT_EQ(Widget<StringGrid>(Form(), "Signals")->Model()->rowCount(), 3);
}

TEST_F(FormTest, LoadingAMissingFileShowsItsErrorAndChangesNothing) {
  // The dialog itself succeeds and returns a path; it is the reading that fails. The end time
  // checked below is still the 100 of the start state.
  dialogs_.open_answer = QStringLiteral("/nonexistent-folder/none.dtx");
  Widget<QAction>(Form(), "N3")->trigger();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_TRUE(dialogs_.errors[0].text.endsWith(u'.'));
  EXPECT_EQ(Widget<QLineEdit>(Form(), "DrawEndTime")->text(), "100");
}

TEST_F(FormTest, SaveDiagramWritesABitmapOnlyAfterABuild) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("picture.wmf"));
  dialogs_.save_answer = path;
  // Without a build the command does nothing at all: no file, and no error either.
  Widget<QAction>(Form(), "N5")->trigger();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(dialogs_.errors.empty());
  Widget<QPushButton>(Form(), "StartButton")->click();
  Widget<QAction>(Form(), "N5")->trigger();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // BM opens a Windows bitmap. The chosen name ends in .wmf, so the extension does not decide what
  // is written.
  EXPECT_EQ(bytes.left(2), QByteArray("BM"));
  const int w = Widget<DiagramImage>(Form(), "Diagram")->Surface().Width();
  const int h = Widget<DiagramImage>(Form(), "Diagram")->Surface().Height();
  // A bitmap has 14 bytes of file header and 40 of info header, then h rows of 3 bytes a pixel,
  // each padded to a multiple of 4. A width of 5 gives 15 bytes, and (15 + 3) / 4 * 4 makes them
  // 16.
  EXPECT_EQ(bytes.size(), 54 + h * ((w * 3 + 3) / 4 * 4));
}

TEST_F(FormTest, CopyPutsTheWholeSurfaceOnTheClipboard) {
  // A known text on the clipboard shows that copying before the first build leaves it alone
  // instead of replacing it with an empty picture.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  Widget<QAction>(Form(), "N11")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText("500");
  Widget<QPushButton>(Form(), "StartButton")->click();
  Widget<QAction>(Form(), "N11")->trigger();
  const QImage image = QGuiApplication::clipboard()->image();
  EXPECT_EQ(image.size(), Widget<DiagramImage>(Form(), "Diagram")->Surface().Image().size());
}

}  // namespace
}  // namespace pulsedex::app
