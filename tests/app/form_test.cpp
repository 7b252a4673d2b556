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

TEST_F(FormTest, StartsOnTheDataTabWithTheDesignFieldsAndTheResetTables) {
  EXPECT_EQ(Form().windowTitle(), Q("Pulsedex - Построение временных диаграмм"));
  EXPECT_EQ(Form().pages_->currentIndex(), 0);
  EXPECT_EQ(Form().pages_->tabText(0), Q("Данные"));
  EXPECT_EQ(Form().pages_->tabText(1), Q("Диаграмма"));
  EXPECT_EQ(Form().Scale->text(), "2");
  EXPECT_EQ(Form().DrawEndTime->text(), "100");
  EXPECT_EQ(Form().DrawStep->text(), "20");
  const CellTable& s = Form().Tables().Signals;
  EXPECT_EQ(s.ColCount(), 23);
  EXPECT_EQ(s.RowCount(), 3);
  EXPECT_EQ(Form().Signals->Model()->columnCount(), 22);
  EXPECT_EQ(Form().Signals->Model()->rowCount(), 2);
  EXPECT_EQ(Form().Tables().Timings.RowCount(), 2);
  EXPECT_EQ(Form().Tables().Comments.RowCount(), 2);
  EXPECT_FALSE(Form().Tables().DiagramBuilt);
  EXPECT_FALSE(Form().Diagram->Surface().HasSurface());
  EXPECT_EQ(Form().data_box_->title(), Q("Данные для диаграммы"));
  EXPECT_EQ(Form().StartButton->text(), Q("Построить диаграмму"));
}

TEST_F(FormTest, ClientAreaAndControlsAtTheirDesignPlaces) {
  EXPECT_EQ(Form().pages_->size(), QSize(792, 505));
  EXPECT_EQ(Form().data_box_->width(), 796);
  EXPECT_EQ(Form().Signals->geometry(), QRect(4, 64, 780, 109 + Form().data_box_->height() - 477));
  EXPECT_EQ(Form().Scale->geometry(), QRect(64, 16, 53, 21));
  EXPECT_EQ(Form().DrawEndTime->geometry(), QRect(236, 12, 53, 21));
  EXPECT_EQ(Form().DrawStep->geometry(), QRect(388, 12, 53, 21));
}

// A large window gives the tables its width; a small one is refused before anything overlaps.
TEST_F(FormTest, TheDataPageFollowsTheWindowAndHasALeastSize) {
  Form().resize(1270, 1000);
  QCoreApplication::processEvents();
  EXPECT_GT(Form().Signals->width(), 1200);
  EXPECT_EQ(Form().Timings->width(), Form().Signals->width());
  EXPECT_LE(Form().Signals->geometry().right(), Form().data_page_->width());
  Form().resize(400, 300);
  QCoreApplication::processEvents();
  EXPECT_GE(Form().width(), 780);
  EXPECT_GE(Form().Signals->height(), 60);
  EXPECT_LT(Form().Signals->geometry().bottom(), Form().timings_label_->geometry().top());
  EXPECT_LE(Form().StartButton->geometry().bottom(), Form().data_page_->height());
}

TEST_F(FormTest, TallerWindowGrowsSignalsAndKeepsTheRestAtTheBottom) {
  const int box = Form().data_box_->height();
  const QRect timings = Form().Timings->geometry();
  const QRect button = Form().StartButton->geometry();
  const int signals_height = Form().Signals->height();
  Form().resize(Form().width(), Form().height() + 100);
  QCoreApplication::processEvents();
  ASSERT_EQ(Form().data_box_->height(), box + 100);
  EXPECT_EQ(Form().data_box_->width(), 796);
  EXPECT_EQ(Form().Signals->height(), signals_height + 100);
  EXPECT_EQ(Form().Timings->geometry(), timings.translated(0, 100));
  EXPECT_EQ(Form().StartButton->geometry(), button.translated(0, 100));
  EXPECT_EQ(Form().Comments->y(), 335 + box + 100 - 477);
}

TEST_F(FormTest, MenuCaptionsOrderAndShortcuts) {
  const QList<QAction*> top = Form().menu_bar_->actions();
  ASSERT_EQ(top.size(), 4);
  EXPECT_EQ(top[0], Form().file_menu_action_);
  EXPECT_EQ(top[1], Form().edit_menu_->menuAction());
  EXPECT_EQ(top[2], Form().diagram_menu_action_);
  EXPECT_EQ(top[3], Form().help_menu_action_);
  EXPECT_EQ(top[1]->text(), Q("Правка"));
  const QList<QAction*> edit = Form().edit_menu_->actions();
  ASSERT_EQ(edit.size(), 2);
  EXPECT_EQ(edit[0]->text(), Q("Отменить"));
  EXPECT_EQ(edit[0]->shortcut(), QKeySequence(Q("Ctrl+Z")));
  EXPECT_EQ(edit[1]->text(), Q("Повторить"));
  EXPECT_EQ(edit[1]->shortcuts(),
            (QList<QKeySequence>{QKeySequence(Q("Ctrl+Shift+Z")), QKeySequence(Q("Ctrl+Y"))}));
  EXPECT_EQ(Form().file_menu_action_->text(), Q("Файл"));
  EXPECT_EQ(Form().diagram_menu_action_->text(), Q("Диаграмма"));
  EXPECT_EQ(Form().help_menu_action_->text(), Q("?"));
  const QList<QAction*> file = Form().file_menu_action_->menu()->actions();
  ASSERT_EQ(file.size(), 5);
  const char* const captions[] = {"Новая диаграмма", "Загрузить данные", "Сохранить данные",
                                  "Сохранить диаграмму", "Выход"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(file[i]->text(), Q(captions[i]));
  EXPECT_EQ(Form().new_action_->shortcut(), QKeySequence(Q("Ctrl+N")));
  EXPECT_EQ(Form().load_data_action_->shortcut(), QKeySequence(Q("Ctrl+L")));
  EXPECT_EQ(Form().save_data_action_->shortcut(), QKeySequence(Q("Ctrl+S")));
  EXPECT_TRUE(Form().save_picture_action_->shortcut().isEmpty());
  const QList<QAction*> diagram = Form().diagram_menu_action_->menu()->actions();
  ASSERT_EQ(diagram.size(), 5);
  EXPECT_EQ(diagram[0], Form().build_action_);
  EXPECT_EQ(diagram[1], Form().copy_action_);
  const char* const zooms[] = {"Крупнее", "Мельче", "Исходный размер"};
  const char* const zoom_keys[] = {"Ctrl++", "Ctrl+-", "Ctrl+0"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(diagram[2 + i]->text(), Q(zooms[i]));
    EXPECT_EQ(diagram[2 + i]->shortcut(), QKeySequence(Q(zoom_keys[i])));
  }
  EXPECT_EQ(Form().build_action_->text(), Q("Построить диаграмму"));
  EXPECT_EQ(Form().copy_action_->text(), Q("Копировать"));
  EXPECT_EQ(Form().help_menu_action_->menu()->actions().value(0), Form().about_action_);
  EXPECT_EQ(Form().about_action_->text(), Q("О программе..."));
}

TEST_F(FormTest, CtrlNResetsFromEitherTabAndKeepsFieldsAndPicture) {
  StringGrid* s = Form().Signals;
  ClickCell(s, 1, 2);
  Type(s, "a");
  Form().DrawEndTime->setText("300");
  Form().StartButton->click();
  ASSERT_EQ(Form().pages_->currentIndex(), 1);
  const QImage before = Form().Diagram->Surface().Image().copy();
  QTest::keyClick(&Form(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Form().Tables().Signals.RowCount(), 3);
  EXPECT_FALSE(Form().Tables().DiagramBuilt);
  EXPECT_EQ(Form().DrawEndTime->text(), "300");
  EXPECT_EQ(Form().Diagram->Surface().Image(), before);
  EXPECT_EQ(Form().pages_->currentIndex(), 1);
  // And from the data tab, with the focus in a cell editor.
  Form().pages_->setCurrentIndex(0);
  ClickCell(s, 1, 2);
  Type(s, "b");
  ASSERT_EQ(Form().Tables().Signals.RowCount(), 4);
  QTest::keyClick(s->Editor(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Form().Tables().Signals.RowCount(), 3);
}

TEST_F(FormTest, AboutBoxIsShownModallyWithItsControls) {
  Form().about_action_->trigger();
  EXPECT_EQ(dialogs_.modal_shown, 1);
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
  box.ok_button_->click();
  EXPECT_EQ(box.result(), 1);
}

TEST_F(FormTest, ErrorsEscapingACommandAreShownWithAFullStopAndTheTitle) {
  Form().RunCommand([] { throw ConvertError("'q' is not a valid integer value"); });
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, Q("'q' is not a valid integer value."));
  EXPECT_EQ(dialogs_.errors[0].caption, ApplicationTitle());
  EXPECT_FALSE(ApplicationTitle().isEmpty());
}

TEST(ErrorBoxText, EndsInAFullStopAddedOnlyWhereNoneIs) {
  EXPECT_EQ(ErrorBoxText("File not found"), Q("File not found."));
  EXPECT_EQ(ErrorBoxText("Ends already."), Q("Ends already."));
  EXPECT_EQ(ErrorBoxText(""), Q(""));
  EXPECT_EQ(ErrorBoxText("Cannot create file /tmp/диаграмма"),
            Q("Cannot create file /tmp/диаграмма."));
}

TEST_F(FormTest, NoHintsAreShown) {
  EXPECT_TRUE(Form().Signals->toolTip().isEmpty());
  EXPECT_TRUE(Form().Signals->Hint().startsWith(Q("В первой строке задается время")));
}

TEST_F(FormTest, TabOrderRunsFromTheTablesToTheFields) {
  Form().StartButton->setFocus();
  QTest::keyClick(Form().StartButton, Qt::Key_Tab);
  EXPECT_TRUE(Form().Scale->hasFocus());
  QTest::keyClick(Form().Scale, Qt::Key_Tab);
  EXPECT_TRUE(Form().DrawEndTime->hasFocus());
  QTest::keyClick(Form().DrawEndTime, Qt::Key_Tab);
  EXPECT_TRUE(Form().DrawStep->hasFocus());
  // Back from the button lies the last table; its cell editor takes the focus.
  Form().StartButton->setFocus();
  QTest::keyClick(Form().StartButton, Qt::Key_Backtab, Qt::ShiftModifier);
  ASSERT_NE(Form().Comments->Editor(), nullptr);
  EXPECT_TRUE(Form().Comments->Editor()->hasFocus());
}

}  // namespace
}  // namespace pulsedex::app

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;

TEST_F(FormTest, CtrlSAndCtrlLSaveAndLoadTheDataFromEitherTab) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("d.dtx"));
  StringGrid* s = Form().Signals;
  ClickCell(s, 3, 1);
  Type(s, "0");
  ClickCell(s, 1, 2);
  Type(s, "A");
  Form().DrawEndTime->setText("300");
  dialogs_.save_answer = path;
  QTest::keyClick(s->Editor(), Qt::Key_S, Qt::ControlModifier);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  ASSERT_TRUE(QFile::exists(path));
  Form().new_action_->trigger();
  Form().DrawEndTime->setText("1");
  Form().pages_->setCurrentIndex(1);
  dialogs_.open_answer = path;
  QTest::keyClick(&Form(), Qt::Key_L, Qt::ControlModifier);
  ASSERT_TRUE(dialogs_.errors.empty()) << dialogs_.errors[0].text.toStdString();
  EXPECT_EQ(Form().DrawEndTime->text(), "300");
  EXPECT_EQ(Form().Tables().Signals.RowCount(), 4);
  EXPECT_EQ(Form().Tables().Signals.Cell(1, 2), "A");
  EXPECT_EQ(RowHeader(s, 2), "A");
  EXPECT_EQ(Form().Signals->Model()->rowCount(), 3);
}

TEST_F(FormTest, LoadingAMissingFileShowsItsErrorAndChangesNothing) {
  dialogs_.open_answer = QStringLiteral("/nonexistent-folder/none.dtx");
  Form().load_data_action_->trigger();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_TRUE(dialogs_.errors[0].text.endsWith(u'.'));
  EXPECT_EQ(Form().DrawEndTime->text(), "100");
}

TEST_F(FormTest, SaveDiagramWritesABitmapOnlyAfterABuild) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("picture.wmf"));
  dialogs_.save_answer = path;
  Form().save_picture_action_->trigger();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(dialogs_.errors.empty());
  Form().StartButton->click();
  Form().save_picture_action_->trigger();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(bytes.left(2), QByteArray("BM"));
  const int w = Form().Diagram->Surface().Width();
  const int h = Form().Diagram->Surface().Height();
  EXPECT_EQ(bytes.size(), 54 + h * ((w * 3 + 3) / 4 * 4));
}

TEST_F(FormTest, CopyPutsTheWholeSurfaceOnTheClipboard) {
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  Form().copy_action_->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  Form().DrawEndTime->setText("500");
  Form().StartButton->click();
  Form().copy_action_->trigger();
  const QImage image = QGuiApplication::clipboard()->image();
  EXPECT_EQ(image.size(), Form().Diagram->Surface().Image().size());
}

}  // namespace
}  // namespace pulsedex::app
