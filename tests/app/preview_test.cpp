// SPDX-License-Identifier: MIT
// The live preview beside the tables, and the build that can be cancelled.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QAction>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/build_runner.h"
#include "app/diagram_image.h"
#include "app/preview_pane.h"
#include "form_fixture.h"
#include "render/picture.h"
#include "render/preview_picture.h"
#include "render/raster_canvas.h"

namespace pulsedex::app {
namespace {

using testing_support::FakeDialogs;
using testing_support::FormTest;
using testing_support::Q;
using testing_support::ShowActive;
using testing_support::Widget;

class PreviewTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    // Twenty signals of one change each, and an annotation between the first two.
    EditTables([](DiagramTables& t) {
      CellTable& s = t.Signals;
      s.SetRowCount(23);
      s.SetColCount(8);
      for (int c = 3; c < 8; ++c) s.SetCell(c, 1, std::to_string((c - 3) * 20));
      for (int r = 2; r < 22; ++r) {
        s.SetCell(1, r, "s" + std::to_string(r));
        s.SetCell(2, r, r % 2 != 0 ? "M" : "S");
        s.SetCell(3, r, r % 2 != 0 ? "AB" : "1");
        s.SetCell(5, r, r % 2 != 0 ? "CD" : "0");
      }
      t.Timings.SetRowCount(3);
      t.Timings.SetCell(1, 1, "s2");
      t.Timings.SetCell(2, 1, "0");
      t.Timings.SetCell(3, 1, "s3");
      t.Timings.SetCell(4, 1, "40");
      t.Timings.SetCell(5, 1, "%t ns");
    });
    if (!Pane()->isVisible()) TogglePreview();
    ASSERT_TRUE(Pane()->isVisible());
  }

  PreviewPane* Pane() { return Widget<PreviewPane>(Form(), "Preview"); }
  void TogglePreview() { Widget<QAction>(Form(), "PreviewAction")->trigger(); }

  // The pane's view drawn whole, from a model of the document as it is now.
  QImage Fresh() {
    // After the pane's own drawing: its zoom and scroll follow the size that drawing measured
    // (and the two sides of a comparison are evaluated in either order).
    Pane()->WaitForIdle();
    auto* area = Widget<QAbstractScrollArea>(*Pane(), "PreviewArea");
    const render::PreviewView view{
        area->viewport()->size(), area->viewport()->devicePixelRatioF(),
        QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()),
        Pane()->Zoom()};
    const DiagramDocument& d = Form().Document();
    const DiagramModel model(d.Tables(), d.ParameterTexts(), render::SystemDecimalSeparator());
    struct : MessageSink {
      void ShowMessage(const std::string&) override {}
    } sink;
    QImage image = render::NewPreviewImage(view);
    render::DrawPreview(image, view, QRect(QPoint(0, 0), view.size), model,
                        model.DrawEndTime().ok() ? render::MeasureBuildNeed(model, sink)
                                                 : DiagramDrawing::SurfaceNeed{1, 1});
    return image;
  }

  QImage Shown() {
    Pane()->WaitForIdle();
    return Pane()->Shown();
  }
};

TEST_F(PreviewTest, FollowsTypedCellsUndoAndLoadsAsAWholeDrawingWould) {
  const QImage start = Shown();
  EXPECT_EQ(start, Fresh());
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  // A state typed into the fourth signal: only its row is drawn again, and the picture is the
  // one a whole drawing gives.
  ClickCell(s, 4, 5);
  Type(s, "X");
  const QImage typed = Shown();
  EXPECT_NE(typed, start);
  EXPECT_EQ(typed, Fresh());
  // A name (everything below moves) and a parameter.
  ClickCell(s, 1, 3);
  Type(s, "q");
  EXPECT_EQ(Shown(), Fresh());
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText(QStringLiteral("60"));
  EXPECT_EQ(Shown(), Fresh());
  for (int i = 0; i < 3; ++i) Widget<QAction>(Form(), "UndoAction")->trigger();
  EXPECT_EQ(Shown(), start);

  dialogs_.open_answer = QStringLiteral(PULSEDEX_EXAMPLES "/spi-transfer.dtx");
  Widget<QAction>(Form(), "N3")->trigger();
  ASSERT_TRUE(dialogs_.errors.empty());
  const QImage loaded = Shown();
  EXPECT_NE(loaded, start);
  EXPECT_EQ(loaded, Fresh());
}

TEST_F(PreviewTest, ADocumentTheBuildRefusesKeepsTheLastPictureAndSaysWhy) {
  const QImage start = Shown();
  Widget<QLineEdit>(Form(), "DrawStep")->setText(QStringLiteral("x"));
  EXPECT_EQ(Shown(), start);
  EXPECT_EQ(Widget<QLabel>(*Pane(), "PreviewNote")->text(),
            Q("Не построено: 'x' is not a valid integer value."));
  EXPECT_TRUE(dialogs_.errors.empty() && dialogs_.messages.empty());
  Widget<QLineEdit>(Form(), "DrawStep")->setText(QStringLiteral("10"));
  EXPECT_EQ(Widget<QLabel>(*Pane(), "PreviewNote")->text(), QString());
  EXPECT_EQ(Shown(), Fresh());
}

TEST_F(PreviewTest, FitShowsTheWholeDrawingAndZoomKeepsItsOwnScale) {
  Widget<QToolButton>(*Pane(), "PreviewFit")->click();
  auto* area = Widget<QAbstractScrollArea>(*Pane(), "PreviewArea");
  EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(Shown(), Fresh());
  const double fitted = Pane()->Zoom();
  Widget<QToolButton>(*Pane(), "PreviewZoomIn")->click();
  EXPECT_GT(Pane()->Zoom(), fitted);
  EXPECT_EQ(Shown(), Fresh());
  // The diagram tab's zoom is its own.
  EXPECT_EQ(Widget<DiagramImage>(Form(), "Diagram")->Zoom(), 1.0);
}

// A drawing too long for a keystroke goes to the worker; an edit made meanwhile cancels it, and
// what shows in the end is the document as it is, not the picture the worker was drawing.
TEST_F(PreviewTest, ALongDrawingGivesWayToTheNextEdit) {
  EditTables([](DiagramTables& t) {
    CellTable& s = t.Signals;
    s.SetRowCount(303);
    s.SetColCount(604);
    for (int c = 3; c < 604; ++c) s.SetCell(c, 1, std::to_string((c - 3) * 10));
    for (int r = 2; r < 302; ++r) {
      s.SetCell(1, r, "s" + std::to_string(r));
      s.SetCell(2, r, "S");
      for (int c = 3; c < 603; c += 2) s.SetCell(c, r, (c + r) % 3 != 0 ? "1" : "X");
    }
  });
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText(QStringLiteral("6000"));
  Widget<QToolButton>(*Pane(), "PreviewFit")->click();
  // Straight after, while the whole picture is being drawn on the worker.
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  ClickCell(s, 4, 2);
  Type(s, "Z");
  Widget<QLineEdit>(Form(), "DrawStep")->setText(QStringLiteral("500"));
  EXPECT_EQ(Shown(), Fresh());
  EXPECT_FALSE(Pane()->Busy());
}

TEST_F(PreviewTest, ShownAndPlaceAreRememberedBetweenRuns) {
  Widget<QAction>(Form(), "PreviewBelowAction")->trigger();
  EXPECT_EQ(Widget<QSplitter>(Form(), "DataSplitter")->orientation(), Qt::Vertical);
  const auto reopened = [this] {
    form_.reset();
    form_ = std::make_unique<MainWindow>(dialogs_);
    ShowActive(*form_);
  };
  reopened();
  EXPECT_TRUE(Pane()->isVisible());
  EXPECT_EQ(Widget<QSplitter>(Form(), "DataSplitter")->orientation(), Qt::Vertical);
  // The shortcut shown in the menu hides it again, from a cell editor too.
  EXPECT_EQ(Widget<QAction>(Form(), "PreviewAction")->shortcut(), QKeySequence(Qt::Key_F8));
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  ClickCell(s, 3, 2);
  QTest::keyClick(s->Editor(), Qt::Key_F8);
  EXPECT_FALSE(Pane()->isVisible());
  Widget<QAction>(Form(), "PreviewBelowAction")->trigger();
  reopened();
  EXPECT_FALSE(Pane()->isVisible());
  EXPECT_EQ(Widget<QSplitter>(Form(), "DataSplitter")->orientation(), Qt::Horizontal);
}

// Shown, the preview makes room by growing the window as far as the screen allows, and takes the
// rest from the tables; the split is back as it was after a restart.
TEST_F(PreviewTest, ShownItGrowsTheWindowAndItsSplitIsKeptBetweenRuns) {
  TogglePreview();
  Form().resize(520, 460);
  QCoreApplication::processEvents();
  auto* splitter = Widget<QSplitter>(Form(), "DataSplitter");
  const int before = Form().width();
  const int tables = splitter->width();
  const int room = Form().screen()->availableGeometry().width() -
                   (Form().frameGeometry().width() - Form().width());
  TogglePreview();
  QCoreApplication::processEvents();
  const int width = std::min(before + 520, room);
  EXPECT_EQ(Form().width(), width);
  // The screen is too narrow for the whole pane: the tables give the rest, down to half.
  const QList<int> split = splitter->sizes();
  ASSERT_EQ(split.size(), 2);
  EXPECT_EQ(split[0] + split[1], splitter->width() - splitter->handleWidth());
  EXPECT_GT(splitter->width(), tables);
  EXPECT_NEAR(split[1], std::min(520, splitter->width() / 2), 2);
  // Hidden and shown again at the screen's width, the tables give the room.
  TogglePreview();
  TogglePreview();
  QCoreApplication::processEvents();
  EXPECT_EQ(Form().width(), width);
  EXPECT_EQ(splitter->sizes(), split);

  // The user moves the split: 100 px more for the pane.
  QSplitterHandle* handle = splitter->handle(1);
  const QPoint grip = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, grip);
  QMouseEvent drag(QEvent::MouseMove, grip - QPoint(100, 0),
                   handle->mapToGlobal(grip - QPoint(100, 0)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &drag);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(100, 0));
  const QList<int> moved = splitter->sizes();
  EXPECT_EQ(moved[1], split[1] + 100);

  form_.reset();
  form_ = std::make_unique<MainWindow>(dialogs_);
  form_->resize(width, 460);
  ShowActive(*form_);
  EXPECT_EQ(Widget<QSplitter>(Form(), "DataSplitter")->sizes(), moved);
}

TEST_F(PreviewTest, EscapeDuringALongBuildLeavesThePreviousPicture) {
  Widget<QPushButton>(Form(), "StartButton")->click();
  auto* diagram = Widget<DiagramImage>(Form(), "Diagram");
  const QImage before = diagram->Surface().Image().copy();
  ASSERT_FALSE(before.isNull());
  Form().findChild<BuildRunner*>(QStringLiteral("BuildRunner"))->SetShowAfter(0);
  // The box appears at once; Escape goes to it as soon as the window answers.
  QTimer::singleShot(0, &Form(), [this] {
    auto* box = Form().findChild<QProgressDialog*>(QStringLiteral("BuildProgress"));
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Escape);
  });
  Widget<QLineEdit>(Form(), "DrawEndTime")->setText(QStringLiteral("1000"));
  Widget<QPushButton>(Form(), "StartButton")->click();
  EXPECT_EQ(diagram->Surface().Image(), before);
  EXPECT_TRUE(dialogs_.errors.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(Form().findChild<QProgressDialog*>(QStringLiteral("BuildProgress")), nullptr);
  // Without the box the build goes through.
  Form().findChild<BuildRunner*>(QStringLiteral("BuildRunner"))->SetShowAfter(200);
  Widget<QPushButton>(Form(), "StartButton")->click();
  EXPECT_NE(diagram->Surface().Image(), before);
}

// The work before the pass (sizing a surface of 10^8 pixels) counts towards the moment the box
// shows: a build that began long enough ago shows it at the pass's first poll.
TEST_F(PreviewTest, TheBuildBoxCountsFromTheCommandNotFromThePass) {
  BuildRunner runner(&Form());
  runner.SetShowAfter(25);
  QElapsedTimer started;
  started.start();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  render::RasterCanvas surface;
  surface.SetSize(8, 8);
  bool box_shown = false;
  const bool done = runner.Run(
      surface,
      [&](Canvas& canvas, const BuildRunner::Progress&) {
        for (int i = 0; i < 1024; ++i) canvas.FillRect(0, 0, 1, 1);  // one poll
        box_shown = Form().findChild<QProgressDialog*>(QStringLiteral("BuildProgress")) != nullptr;
      },
      started);
  EXPECT_TRUE(done);
  EXPECT_TRUE(box_shown);
}

}  // namespace
}  // namespace pulsedex::app
