// SPDX-License-Identifier: MIT
// What desktop users expect of the window: keys that never loop, real modal boxes, no work lost
// without a question, undo, the whole diagram in view, pictures in the chosen format, files
// opened by drop, Qt's own texts in Russian.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QUndoStack>
#include <QUrl>
#include <QWheelEvent>

#include "app/application.h"
#include "app/diagram_image.h"
#include "core/data_file.h"
#include "core/table_layout.h"
#include "form_fixture.h"
#include "render/output_format.h"
#include "render/picture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::ReadAll;
using testing_support::ShowActive;
using testing_support::Widget;

bool AllWhite(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
    }
  }
  return true;
}

// The keys that once crashed the program after a modal box.
struct Keystroke {
  Qt::Key key;
  Qt::KeyboardModifiers mods;
};
constexpr Keystroke kKeys[] = {{Qt::Key_N, Qt::ControlModifier},
                               {Qt::Key_L, Qt::ControlModifier},
                               {Qt::Key_S, Qt::ControlModifier},
                               {Qt::Key_Escape, Qt::NoModifier},
                               {Qt::Key_F5, Qt::NoModifier}};

TEST_F(FormTest, KeysReachingTheEditorOfAnInactiveWindowNeverLoop) {
  ClickCell(Widget<StringGrid>(Form(), "Signals"), 1, 2);
  Type(Widget<StringGrid>(Form(), "Signals"), "a");
  ClickCell(Widget<StringGrid>(Form(), "Timings"), 1, 1);
  ClickCell(Widget<StringGrid>(Form(), "Comments"), 0, 1);
  QWidget other;
  other.show();
  for (StringGrid* grid :
       {Widget<StringGrid>(Form(), "Signals"), Widget<StringGrid>(Form(), "Timings"),
        Widget<StringGrid>(Form(), "Comments")}) {
    ASSERT_NE(grid->Editor(), nullptr);
    grid->Editor()->setFocus();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_FALSE(Form().isActiveWindow());
    for (const Keystroke& k : kKeys) {
      // Straight to the editor, as the window system delivers keys to an inactive window's
      // focus widget; and to the grid, as a key climbing from the editor arrives there.
      for (QWidget* target : {static_cast<QWidget*>(grid->Editor()), static_cast<QWidget*>(grid)}) {
        QKeyEvent press(QEvent::KeyPress, k.key, k.mods);
        QApplication::sendEvent(target, &press);
      }
    }
  }
  EXPECT_EQ(Form().Tables().Signals.Cell(1, 2), "a");
}

// The window with the real boxes and dialogs; each modal box is closed as it appears, as a user
// pressing Escape would.
class RealDialogs : public testing::Test {
 protected:
  void SetUp() override {
    form_ = std::make_unique<MainWindow>(dialogs_);
    ShowActive(*form_);
    if (HasFatalFailure()) return;
    QObject::connect(&closer_, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        ++closed_;
        box->reject();
      }
    });
    closer_.start(10);
  }

  QtDialogs dialogs_;
  std::unique_ptr<MainWindow> form_;
  QTimer closer_;
  int closed_ = 0;
};

TEST_F(RealDialogs, KeysAfterEveryKindOfModalBoxKeepTheWindowWorking) {
  MainWindow& form = *form_;
  struct Opener {
    const char* what;
    std::function<void()> open;
  } openers[] = {
      {"save dialog",
       [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier); }},
      {"open dialog",
       [&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::ControlModifier); }},
      {"about box", [&] { Widget<QAction>(form, "N10")->trigger(); }},
      {"error box",
       [&] {
         Widget<QLineEdit>(form, "DrawEndTime")->setText("abc");
         Widget<QPushButton>(form, "StartButton")->click();
         Widget<QLineEdit>(form, "DrawEndTime")->setText("100");
       }},
  };
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.what);
    Widget<QTabWidget>(form, "PageControl1")->setCurrentIndex(0);
    testing_support::FormTest::ClickCell(Widget<StringGrid>(form, "Signals"), 1, 2);
    // The box closed by the last round gives the window its activation back asynchronously.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    Widget<StringGrid>(form, "Signals")->Editor()->setFocus();
    QTest::keyClicks(Widget<StringGrid>(form, "Signals")->Editor(), "x");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Widget<StringGrid>(form, "Signals")->Editor()->hasFocus(); }));
    const int closed = closed_;
    opener.open();
    EXPECT_GT(closed_, closed);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    for (const Keystroke& k : kKeys) {
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus != nullptr ? focus : &form, k.key, k.mods);
      EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
  }
  EXPECT_TRUE(form.isVisible());
}

// --- Unsaved work ----------------------------------------------------------------------------

class UnsavedWork : public FormTest {
 protected:
  QString Caption() { return Form().windowTitle(); }
  QTemporaryDir dir_;
};

TEST_F(UnsavedWork, OnlyChangesAreAskedAboutAndEachAnswerDoesWhatItSays) {
  MainWindow& form = Form();
  const QString title = Q("Pulsedex - Построение временных диаграмм");
  // At start, nothing is asked.
  form.OnNew();
  EXPECT_EQ(dialogs_.save_changes_asked, 0);
  EXPECT_FALSE(form.IsModified());

  ClickCell(Widget<StringGrid>(form, "Signals"), 1, 2);
  Type(Widget<StringGrid>(form, "Signals"), "clk");
  EXPECT_TRUE(form.IsModified());
  EXPECT_EQ(Caption(), Q("Без имени* - ") + title);  // no file named yet
  dialogs_.save_changes_answer = SaveAnswer::kCancel;
  QTest::keyClick(Widget<StringGrid>(form, "Signals")->Editor(), Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(dialogs_.save_changes_asked, 1);
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "clk");
  form.OnLoadData();  // loading asks too, and Отмена keeps everything
  EXPECT_EQ(dialogs_.save_changes_asked, 2);
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "clk");
  form.OnExit();  // so does Выход
  form.close();   // and the close box
  EXPECT_EQ(dialogs_.save_changes_asked, 4);
  EXPECT_TRUE(form.isVisible());

  // Да without a known name goes through the save dialog; a cancelled save cancels the command.
  dialogs_.save_changes_answer = SaveAnswer::kYes;
  dialogs_.save_answer.reset();
  form.OnNew();
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "clk");
  // A failed save cancels it as well, with the error shown.
  dialogs_.save_answer = dir_.filePath("missing/x.dtx");
  form.OnNew();
  EXPECT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "clk");
  // A save that works lets it go on.
  const QString path = dir_.filePath("x.dtx");
  dialogs_.save_answer = path;
  form.OnNew();
  EXPECT_TRUE(QFileInfo::exists(path));
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "");
  EXPECT_FALSE(form.IsModified());

  // Нет goes on without saving.
  ClickCell(Widget<StringGrid>(form, "Signals"), 1, 2);
  Type(Widget<StringGrid>(form, "Signals"), "d");
  dialogs_.save_changes_answer = SaveAnswer::kNo;
  const int asked = dialogs_.save_changes_asked;
  form.OnNew();
  EXPECT_EQ(dialogs_.save_changes_asked, asked + 1);
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "");
}

TEST_F(UnsavedWork, TheCaptionNamesTheFileAndMarksChangesAndDaSavesToIt) {
  MainWindow& form = Form();
  const QString path = dir_.filePath("spi.dtx");
  ClickCell(Widget<StringGrid>(form, "Signals"), 1, 2);
  Type(Widget<StringGrid>(form, "Signals"), "clk");
  dialogs_.save_answer = path;
  form.OnSaveData();
  EXPECT_EQ(Caption(), Q("spi.dtx - Pulsedex - Построение временных диаграмм"));
  EXPECT_FALSE(form.IsModified());
  form.OnNew();  // saved: nothing to ask
  EXPECT_EQ(dialogs_.save_changes_asked, 0);

  dialogs_.open_answer = path;
  form.OnLoadData();
  EXPECT_EQ(Caption(), Q("spi.dtx - Pulsedex - Построение временных диаграмм"));
  Widget<QLineEdit>(form, "DrawStep")->setFocus();
  QTest::keyClicks(Widget<QLineEdit>(form, "DrawStep"), "5");  // a parameter text is a change too
  EXPECT_EQ(Caption(), Q("spi.dtx* - Pulsedex - Построение временных диаграмм"));
  // Да with a known name saves there without a dialog.
  dialogs_.save_answer.reset();
  dialogs_.save_changes_answer = SaveAnswer::kYes;
  form.OnNew();
  EXPECT_EQ(dialogs_.save_changes_asked, 1);
  EXPECT_TRUE(dialogs_.errors.empty());
  Parameters saved;
  DiagramTables tables;
  LoadDataFile(QFile::encodeName(path).toStdString(), saved, tables);
  EXPECT_EQ(saved.DrawStep, "205");
  EXPECT_EQ(tables.Signals.Cell(1, 2), "clk");
}

// --- Undo ------------------------------------------------------------------------------------

TEST_F(FormTest, UndoTakesBackWholeVisitsGrowthResetsLoadsAndMoves) {
  MainWindow& form = Form();
  QUndoStack* stack = form.UndoStack();
  StringGrid* s = Widget<StringGrid>(form, "Signals");
  // The start cell is the time row's label: leaving it copies the label into its headers, a
  // step of its own that leaves the diagram unmodified (headers are not saved).
  ClickCell(s, 1, 2);
  EXPECT_EQ(stack->count(), 1);
  EXPECT_FALSE(form.IsModified());
  Type(s, "clk");
  ASSERT_EQ(form.Tables().Signals.RowCount(), 4);
  EXPECT_EQ(stack->count(), 2);  // three keystrokes, one step
  // Ctrl+Z in the cell editor undoes the table edit, not only the editor's text.
  QTest::keyClick(s->Editor(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form.Tables().Signals.RowCount(), 3);
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "");
  EXPECT_EQ(form.Tables().Signals.Cell(0, 2), "");
  EXPECT_EQ(s->Editor()->text(), "");
  QTest::keyClick(s->Editor(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(form.Tables().Signals.RowCount(), 4);
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "clk");
  EXPECT_EQ(s->Editor()->text(), "clk");

  // A second visit to the same cell is a step of its own.
  Key(s, Qt::Key_Right);
  Key(s, Qt::Key_Left);
  Type(s, "2");
  EXPECT_EQ(stack->count(), 3);
  Widget<QAction>(form, "UndoAction")->trigger();
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "clk");

  // A row dragged by its header goes back too.
  ClickCell(s, 1, 3);
  Type(s, "data");
  s->verticalHeader()->moveSection(2, 1);
  ASSERT_EQ(form.Tables().Signals.Cell(1, 2), "data");
  Widget<QAction>(form, "UndoAction")->trigger();
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "clk");
  EXPECT_EQ(form.Tables().Signals.Cell(1, 3), "data");

  // A load, and a reset, can be undone with the fields they changed.
  const std::string before_load = form.Tables().Signals.Cell(1, 3);
  dialogs_.open_answer = QString::fromUtf8(PULSEDEX_EXAMPLES) + "/sram-read.dtx";
  form.OnLoadData();
  ASSERT_TRUE(dialogs_.errors.empty());
  const std::string loaded_name = form.Tables().Signals.Cell(1, 2);
  const QString loaded_end = Widget<QLineEdit>(form, "DrawEndTime")->text();
  ASSERT_NE(loaded_name, "clk");
  form.OnNew();
  Widget<QAction>(form, "UndoAction")->trigger();
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), loaded_name);
  Widget<QAction>(form, "UndoAction")->trigger();
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "clk");
  EXPECT_EQ(form.Tables().Signals.Cell(1, 3), before_load);
  EXPECT_EQ(Widget<QLineEdit>(form, "DrawEndTime")->text(), "100");
  Widget<QAction>(form, "RedoAction")->trigger();
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), loaded_name);
  EXPECT_EQ(Widget<QLineEdit>(form, "DrawEndTime")->text(), loaded_end);
}

// Everything the window does to the document is on the undo stack: undoing every step gives
// back the start exactly, header copies of the time row's labels included, and redoing them all
// the end.
TEST_F(FormTest, UndoingEveryStepRestoresTheDocumentAndRedoingReachesTheEnd) {
  MainWindow& form = Form();
  // The saved bytes, and every cell (header copies are not saved).
  const auto snapshot = [&form] {
    std::string all = WriteDataFile(form.Document().ParameterTexts(), form.Tables());
    for (TableId id : kAllTables) {
      const CellTable& table = form.Tables().Table(id);
      for (int32_t r = 0; r < table.RowCount(); ++r) {
        all += '\n';
        for (int32_t c = 0; c < table.ColCount(); ++c) all += table.Cell(c, r) + '|';
      }
    }
    return all;
  };
  const std::string start = snapshot();
  StringGrid* s = Widget<StringGrid>(form, "Signals");
  // The time row's labels, visited and typed over, then left: their headers take the texts.
  ClickCell(s, 1, 1);
  Type(s, "x");
  Key(s, Qt::Key_Right);
  Key(s, Qt::Key_Down);
  ClickCell(s, 1, 2);
  Type(s, "clk");
  Key(s, Qt::Key_Right);
  Type(s, "S");
  ClickCell(s, 3, 1);
  Type(s, "10");
  Widget<QLineEdit>(form, "DrawStep")->setFocus();
  QTest::keyClicks(Widget<QLineEdit>(form, "DrawStep"), "5");
  dialogs_.open_answer = QString::fromUtf8(PULSEDEX_EXAMPLES) + "/sram-read.dtx";
  form.OnLoadData();
  ASSERT_TRUE(dialogs_.errors.empty());
  form.OnNew();
  ClickCell(s, 2, 1);  // "-" visited and left unchanged
  ClickCell(s, 1, 2);
  Type(s, "a");
  ClickCell(s, 1, 3);
  Type(s, "b");
  ClickCell(s, 1, 1);
  s->verticalHeader()->moveSection(1, 0);
  ClickCell(s, 1, 1);
  Type(s, "y");
  ClickCell(s, 1, 4);
  const std::string end = snapshot();
  ASSERT_NE(end, start);

  QUndoStack* stack = form.UndoStack();
  while (stack->canUndo()) form.OnUndo();
  EXPECT_EQ(snapshot(), start);
  while (stack->canRedo()) form.OnRedo();
  EXPECT_EQ(snapshot(), end);
}

// A parameter text is part of the diagram: one stay in a field is one step, undone from the
// field itself as from the menu, and a save point reached again by undo is unmodified.
TEST_F(FormTest, ParameterEditsAreUndoneVisitByVisit) {
  MainWindow& form = Form();
  Widget<QLineEdit>(form, "DrawStep")->setFocus();
  Widget<QLineEdit>(form, "DrawStep")->end(false);
  QTest::keyClicks(Widget<QLineEdit>(form, "DrawStep"), "55");
  EXPECT_EQ(form.Document().ParameterTexts().DrawStep, "2055");
  EXPECT_EQ(form.UndoStack()->count(), 1);
  EXPECT_TRUE(form.IsModified());
  Widget<QLineEdit>(form, "Scale")->setFocus();  // leaving the field ends the visit
  QTest::keyClicks(Widget<QLineEdit>(form, "Scale"), "0");
  EXPECT_EQ(form.UndoStack()->count(), 2);
  QTest::keyClick(Widget<QLineEdit>(form, "Scale"), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Widget<QLineEdit>(form, "Scale")->text(), "2");
  EXPECT_EQ(form.Document().ParameterTexts().Scale, "2");
  Widget<QAction>(form, "UndoAction")->trigger();
  EXPECT_EQ(Widget<QLineEdit>(form, "DrawStep")->text(), "20");
  EXPECT_FALSE(form.IsModified());
  QTest::keyClick(Widget<QLineEdit>(form, "Scale"), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Widget<QLineEdit>(form, "DrawStep")->text(), "2055");
}

// Loads past the history's budget drop the oldest steps; the newest can still be undone, and a
// save point dropped with them can no longer be reached.
TEST_F(FormTest, TheUndoHistoryKeepsWithinItsBudget) {
  MainWindow& form = Form();
  dialogs_.open_answer = QString::fromUtf8(PULSEDEX_EXAMPLES) + "/sram-read.dtx";
  form.OnLoadData();
  const size_t one_load = form.HistoryBytes();
  ASSERT_GT(one_load, 0u);
  form.SetHistoryBudget(one_load * 3);
  std::string previous;
  for (const char* example : {"spi-transfer.dtx", "i2c-start-stop.dtx", "memory-read.dtx",
                              "sram-read.dtx", "spi-transfer.dtx", "memory-read.dtx"}) {
    previous = form.Tables().Signals.Cell(1, 2);
    dialogs_.open_answer = QString::fromUtf8(PULSEDEX_EXAMPLES) + "/" + example;
    form.OnLoadData();
    ASSERT_TRUE(dialogs_.errors.empty());
    EXPECT_LE(form.HistoryBytes(), one_load * 3);
  }
  EXPECT_LT(form.UndoStack()->count(), 7);
  EXPECT_FALSE(form.IsModified());  // the last load is the save point
  const std::string last = form.Tables().Signals.Cell(1, 2);
  ASSERT_NE(previous, last);
  Widget<QAction>(form, "UndoAction")->trigger();
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), previous);
  EXPECT_TRUE(form.IsModified());
  Widget<QAction>(form, "RedoAction")->trigger();
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), last);
  EXPECT_FALSE(form.IsModified());
  // A step larger than the whole budget is still kept, alone.
  form.SetHistoryBudget(1);
  ClickCell(Widget<StringGrid>(form, "Signals"), 1, 2);
  Type(Widget<StringGrid>(form, "Signals"), "x");
  ClickCell(Widget<StringGrid>(form, "Signals"), 1, 3);
  Type(Widget<StringGrid>(form, "Signals"), "y");
  EXPECT_EQ(form.UndoStack()->count(), 1);
  Widget<QAction>(form, "UndoAction")->trigger();
  EXPECT_EQ(form.Tables().Signals.Cell(1, 2), "x");
  EXPECT_TRUE(form.IsModified()) << "the save point went with the dropped step";
}

// --- The view of the diagram -----------------------------------------------------------------

class ViewTest : public FormTest {
 protected:
  // `count` single signals toggling over times 0, 10, ... `end`.
  void Fill(int count, int end) {
    EditTables([&](DiagramTables& t) {
      CellTable& s = t.Signals;
      const int cols = end / 10 + 1;
      s.SetRowCount(count + 3);
      s.SetColCount(cols + 4);
      for (int c = 0; c < cols; ++c) s.SetCell(3 + c, 1, std::to_string(c * 10));
      for (int r = 0; r < count; ++r) {
        s.SetCell(1, 2 + r, "s" + std::to_string(r));
        s.SetCell(2, 2 + r, "S");
        for (int c = 0; c < cols; ++c) s.SetCell(3 + c, 2 + r, (c + r) % 2 ? "1" : "0");
      }
    });
    Widget<QLineEdit>(Form(), "DrawEndTime")->setText(QString::number(end));
  }
  const QImage& Surface() { return Widget<DiagramImage>(Form(), "Diagram")->Surface().Image(); }
};

TEST_F(ViewTest, TheVisibleAreaIsTheDesignedOneAndALargeDiagramScrollsIntoView) {
  Widget<QTabWidget>(Form(), "PageControl1")->setCurrentIndex(1);
  QCoreApplication::processEvents();
  EXPECT_EQ(Form().DiagramScroll()->size(), QSize(784, 477));
  Widget<QTabWidget>(Form(), "PageControl1")->setCurrentIndex(0);

  Fill(500, 400);
  Widget<QPushButton>(Form(), "StartButton")->click();
  ASSERT_TRUE(dialogs_.errors.empty());
  QCoreApplication::processEvents();
  QScrollArea* scroll = Form().DiagramScroll();
  const QSize surface = Surface().size();
  ASSERT_GT(surface.height(), 500 * 40);
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->size(), surface);
  // Every part can be brought into view: the scroll range covers the whole surface.
  EXPECT_EQ(scroll->verticalScrollBar()->maximum(),
            surface.height() - scroll->viewport()->height());
  EXPECT_EQ(scroll->horizontalScrollBar()->maximum(),
            std::max(0, surface.width() - scroll->viewport()->width()));
  scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
  const QImage shown = scroll->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QImage bottom = Surface()
                            .copy(0, surface.height() - scroll->viewport()->height(),
                                  scroll->viewport()->width(), scroll->viewport()->height())
                            .convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, bottom);
}

TEST_F(ViewTest, ZoomScalesTheViewOnlyWithCrispPixels) {
  Fill(3, 100);
  Widget<QPushButton>(Form(), "StartButton")->click();
  const QImage before = Surface().copy();
  Widget<QAction>(Form(), "ZoomInAction")->trigger();
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->Zoom(), 2.0);
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->size(), before.size() * 2);
  const QImage shown = Widget<DiagramImage>(Form(), "Diagram")
                           ->grab(QRect(0, 0, 400, 300))
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  const QImage expected = before.copy(0, 0, 200, 150)
                              .scaled(400, 300, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                              .convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(shown, expected);
  Widget<QAction>(Form(), "ZoomOutAction")->trigger();
  Widget<QAction>(Form(), "ZoomOutAction")->trigger();
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->Zoom(), 0.5);
  Widget<QAction>(Form(), "ZoomResetAction")->trigger();
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->Zoom(), 1.0);
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->size(), before.size());
  EXPECT_EQ(Surface(), before);  // the view changed, never the picture

  // Ctrl+wheel: half notches of a fine wheel add up to a step.
  QWidget* viewport = Form().DiagramScroll()->viewport();
  const auto wheel = [viewport](int delta) {
    const QPointF at(10, 10);
    QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &event);
  };
  wheel(60);
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->Zoom(), 1.0);
  wheel(60);
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->Zoom(), 2.0);
  wheel(-240);
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->Zoom(), 0.5);
}

TEST_F(ViewTest, EveryBuildClearsTheWholeSurface) {
  Fill(3, 100);
  Widget<QLineEdit>(Form(), "Scale")->setText("10");
  Widget<QPushButton>(Form(), "StartButton")->click();
  const QSize large = Surface().size();
  ASSERT_GT(large.width(), 1000);
  Widget<QLineEdit>(Form(), "Scale")->setText("2");
  Widget<QPushButton>(Form(), "StartButton")->click();
  ASSERT_EQ(Surface().size(), large);  // a build needing less keeps the larger surface
  // Scale 2 draws up to x = 50 + 2 * 100 (and the names left of it): all beyond is white.
  EXPECT_TRUE(AllWhite(Surface(), QRect(300, 0, large.width() - 300, large.height())));
}

// --- Pictures ---------------------------------------------------------------------------------

TEST_F(FormTest, PicturesAreWrittenInTheFormatTheUserChose) {
  QTemporaryDir dir;
  ClickCell(Widget<StringGrid>(Form(), "Signals"), 3, 1);
  Type(Widget<StringGrid>(Form(), "Signals"), "0");
  ClickCell(Widget<StringGrid>(Form(), "Signals"), 1, 2);
  Type(Widget<StringGrid>(Form(), "Signals"), "clk");
  Widget<QPushButton>(Form(), "StartButton")->click();
  const QImage& surface = Widget<DiagramImage>(Form(), "Diagram")->Surface().Image();
  EXPECT_EQ(
      NameFilters(Form().SavePictureDialog().filter),
      (QStringList{Q("Все рисунки (*.bmp *.ico *.emf *.wmf)"), Q("Точечные рисунки (*.bmp)"),
                   Q("Значки (*.ico)"), Q("Расширенные метафайлы (*.emf)"), Q("Метафайлы (*.wmf)"),
                   Q("PNG (*.png)"), Q("SVG (*.svg)"), Q("PDF (*.pdf)")}));
  struct Case {
    const char* typed;
    int filter;  // the entry chosen, 1-based
    const char* written;
    const char* magic;
  } cases[] = {
      {"a.png", 6, "a.png", "\x89PNG"}, {"b.png", 1, "b.png", "\x89PNG"},
      {"c", 6, "c.png", "\x89PNG"},     {"d.svg", 6, "d.svg", "<svg"},
      {"e.pdf", 7, "e.pdf", "%PDF"},    {"f", 8, "f.pdf", "%PDF"},
      {"g.emf", 1, "g.emf", "BM"},      {"h", 1, "h.bmp", "BM"},
      {"i", 3, "i.ico", "BM"},          {"j.bmp", 6, "j.bmp", "BM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    dialogs_.save_answer = dir.filePath(QString::fromLatin1(c.typed));
    Form().SavePictureDialog().filter_index = c.filter;
    Form().OnSavePicture();
    ASSERT_TRUE(dialogs_.errors.empty());
    const QString path = dir.filePath(QString::fromLatin1(c.written));
    // The dialog proposes next time the name the picture was written under.
    EXPECT_EQ(Form().SavePictureDialog().file_name, path);
    const QByteArray bytes = ReadAll(path);
    EXPECT_TRUE(bytes.startsWith(c.magic) ||
                (std::string(c.magic) == "<svg" && bytes.contains("<svg")))
        << bytes.left(40).toStdString();
    if (std::string(c.magic) == "\x89PNG") {
      // The same bytes as the tool writes for this surface, and the same pixels as the bitmap.
      EXPECT_EQ(bytes.toStdString(), render::EncodeRaster(surface, *render::FindFormat("png")));
      EXPECT_EQ(QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32),
                surface.convertToFormat(QImage::Format_RGB32));
    }
  }
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(),
            static_cast<qsizetype>(std::size(cases)));
}

// Vector pictures draw what the last build drew, as the bitmap holds it: not the tables and
// fields edited since (a Scale of 10^10 would make a document of tens of gigabytes), and without
// the build's segment messages a second time.
TEST_F(FormTest, VectorPicturesAreTheLastBuildsDrawing) {
  QTemporaryDir dir;
  dialogs_.open_answer = QString::fromUtf8(PULSEDEX_EXAMPLES) + "/spi-transfer.dtx";
  Form().OnLoadData();
  const int32_t row = Form().Tables().Signals.RowCount() - 1;
  EditTables([row](DiagramTables& tables) {
    tables.Signals.SetRowCount(row + 2);
    tables.Signals.SetCell(SignalsCol::kName, row, "untyped");  // shows the segment message
    tables.Signals.SetCell(SignalsCol::kFirstState, row, "1");
  });
  const Parameters parameters = Form().Document().ParameterTexts();
  const DiagramTables built = Form().Tables();
  Widget<QPushButton>(Form(), "StartButton")->click();
  ASSERT_TRUE(dialogs_.errors.empty());
  ASSERT_EQ(dialogs_.messages.size(), 1u);

  Widget<QLineEdit>(Form(), "Scale")->setText("10000000000");
  EditTables(
      [row](DiagramTables& tables) { tables.Signals.SetCell(SignalsCol::kName, row, "renamed"); });
  dialogs_.save_answer = dir.filePath("after.svg");
  Form().OnSavePicture();
  dialogs_.save_answer = dir.filePath("after.pdf");
  Form().OnSavePicture();
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(dialogs_.messages.size(), 1u);
  // A fresh window's first build: what the tool draws from the built tables.
  class Ignored : public MessageSink {
    void ShowMessage(const std::string&) override {}
  } ignored;
  render::RenderOptions options;
  options.decimal_separator = render::SystemDecimalSeparator();
  EXPECT_EQ(ReadAll(dir.filePath("after.svg")).toStdString(),
            render::RenderPicture(parameters, built, *render::FindFormat("svg"), options, ignored));
  // One page of the surface's size, in points (which the page rounds).
  const QSize surface = Widget<DiagramImage>(Form(), "Diagram")->Surface().Image().size();
  const QRegularExpressionMatch page =
      QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
          .match(QString::fromLatin1(ReadAll(dir.filePath("after.pdf"))));
  ASSERT_TRUE(page.hasMatch());
  EXPECT_NEAR(page.captured(1).toDouble(), surface.width() * 0.75, 0.5);
  EXPECT_NEAR(page.captured(2).toDouble(), surface.height() * 0.75, 0.5);

  // The copy offers the same drawing.
  Form().OnCopy();
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->data(QStringLiteral("image/svg+xml")), ReadAll(dir.filePath("after.svg")));
}

// --- Opening files ---------------------------------------------------------------------------

TEST_F(FormTest, ADroppedDataFileLoadsAfterTheQuestion) {
  const QString example = QString::fromUtf8(PULSEDEX_EXAMPLES) + "/sram-read.dtx";
  ClickCell(Widget<StringGrid>(Form(), "Signals"), 1, 2);
  Type(Widget<StringGrid>(Form(), "Signals"), "mine");
  dialogs_.save_changes_answer = SaveAnswer::kNo;
  auto* data = new QMimeData;
  data->setUrls({QUrl::fromLocalFile(example)});
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
  // Qt delivers drops only while a real drag runs; the window's handler gets the event as the
  // window system's drag would hand it over, whichever widget is under the pointer.
  EXPECT_TRUE(Form().HandleDragEvent(&drop));
  EXPECT_TRUE(drop.isAccepted());
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs_.save_changes_asked, 1);
  EXPECT_EQ(Form().CurrentFile(), example);
  EXPECT_NE(Form().Tables().Signals.Cell(1, 2), "mine");
  EXPECT_TRUE(dialogs_.errors.empty());
  delete data;
}

// --- Texts ------------------------------------------------------------------------------------

TEST(QtTranslations, TheLocalesOwnOrRussian) {
  struct Case {
    const char* locale;
    const char* cancel;
  } cases[] = {{"ru_RU", "Отмена"}, {"de_DE", "Abbrechen"}, {"C", "Отмена"}, {"xx_YY", "Отмена"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QTranslator* translator = InstallQtTranslations(*app, QLocale(QString::fromLatin1(c.locale)));
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), Q(c.cancel));
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

TEST(FileDialogFilters, EachEntryShowsItsPatternsOnce) {
  const QString filter =
      Q("Файлы временных диаграмм (*.DTX)|*.dtx|Все файлы (*.*)|*.*|"
        "All (*.bmp;*.ico)|*.bmp;*.ico|PNG|*.png");
  EXPECT_EQ(NameFilters(filter),
            (QStringList{Q("Файлы временных диаграмм (*.DTX)"), Q("Все файлы (*.*)"),
                         Q("All (*.bmp *.ico)"), Q("PNG (*.png)")}));
}

}  // namespace
}  // namespace pulsedex::app
