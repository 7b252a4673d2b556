// SPDX-License-Identifier: MIT
// The build's keys, the status bar and the zoom of the diagram page.
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QWheelEvent>

#include "app/diagram_image.h"
#include "form_fixture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::Widget;

class WindowView : public FormTest {
 protected:
  // A signal "A" of type S from time 0, its state typed last: the editor is still open on it.
  StringGrid* TypeSignal() {
    StringGrid* s = Widget<StringGrid>(Form(), "Signals");
    ClickCell(s, 3, 1);
    Type(s, "0");
    Key(s, Qt::Key_Right);
    Type(s, "10");
    ClickCell(s, 1, 2);
    Type(s, "A");
    Key(s, Qt::Key_Right);
    Type(s, "S");
    Key(s, Qt::Key_Right);
    Type(s, "1");
    return s;
  }
  int PageIndex() { return Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(); }
  QString Status(const char* name) { return Widget<QLabel>(Form(), name)->text(); }
  DiagramImage* Diagram() { return Widget<DiagramImage>(Form(), "Diagram"); }
  QScrollArea* Scroll() { return Widget<QScrollArea>(Form(), "DiagramScroll"); }
  // Black pixels that the diagram page shows.
  int BlackInView() {
    const QImage shown = Scroll()->viewport()->grab().toImage();
    int black = 0;
    for (int y = 0; y < shown.height(); ++y) {
      for (int x = 0; x < shown.width(); ++x) black += (shown.pixel(x, y) & 0xFFFFFF) == 0;
    }
    return black;
  }
};

TEST_F(WindowView, F5AndCtrlBBuildFromInsideTheCellEditorAndEnterStillDoesNot) {
  StringGrid* s = TypeSignal();
  ASSERT_TRUE(s->Editor()->hasFocus());
  Key(s, Qt::Key_Return);
  EXPECT_FALSE(Form().Tables().DiagramBuilt);
  EXPECT_EQ(PageIndex(), 0);
  Key(s, Qt::Key_F5);
  EXPECT_TRUE(Form().Tables().DiagramBuilt);
  EXPECT_EQ(PageIndex(), 1);
  EXPECT_EQ(Cell(s, 3, 2), "1") << "the key typed nothing";

  Widget<QTabWidget>(Form(), "PageControl1")->setCurrentIndex(0);
  ClickCell(s, 4, 2);
  Type(s, "0");
  const QImage before = Diagram()->Surface().Image().copy();
  Key(s, Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(PageIndex(), 1);
  EXPECT_NE(Diagram()->Surface().Image(), before) << "the new state was drawn";
  EXPECT_EQ(Cell(s, 4, 2), "0");
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(WindowView, TheStatusBarShowsTheCellTheSizeAndTheZoom) {
  StringGrid* s = TypeSignal();
  EXPECT_EQ(Status("StatusCell"), Q("Сигнал «A», время 0"));
  Key(s, Qt::Key_Right);
  EXPECT_EQ(Status("StatusCell"), Q("Сигнал «A», время 10"));
  ClickCell(s, 1, 2);
  EXPECT_EQ(Status("StatusCell"), Q("Сигнал «A»"));
  // The pointer over a cell wins over the current one.
  const QModelIndex time_cell = s->Model()->index(0, 3);
  QTest::mouseMove(s->viewport(), s->visualRect(time_cell).center());
  EXPECT_EQ(Status("StatusCell"), Q("Время 10"));
  ClickCell(Widget<StringGrid>(Form(), "Timings"), 4, 1);
  EXPECT_EQ(Status("StatusCell"), Q("Обозначения, строка 2, столбец 5"));

  EXPECT_EQ(Status("StatusSize"), Q("Диаграмма не построена"));
  EXPECT_EQ(Status("StatusZoom"), Q("Увеличение 100 %"));
  Form().OnBuild();
  EXPECT_EQ(Status("StatusSize"),
            Q("Диаграмма %1 × %2 точек").arg(kDesignWidth).arg(kDesignHeight));
  Form().OnZoomIn();
  EXPECT_EQ(Status("StatusZoom"), Q("Увеличение 200 %"));
  Scroll()->horizontalScrollBar()->setValue(0);
  Scroll()->verticalScrollBar()->setValue(0);
  // Over the picture: the signal and time under the pointer, at Scale 2 and zoom 2 four pixels
  // a unit. The band of "A" runs from y 25 to its baseline 65; above it there is no signal.
  QTest::mouseMove(Diagram(), QPoint((50 + 2 * 30) * 2 + 1, 60 * 2));
  EXPECT_EQ(Status("StatusCell"), Q("Сигнал «A», время 30"));
  QTest::mouseMove(Diagram(), QPoint((50 + 2 * 31) * 2 + 1, 10 * 2));
  EXPECT_EQ(Status("StatusCell"), Q("Время 31"));
}

TEST_F(WindowView, ZoomKeepsTheDrawingInView) {
  TypeSignal();
  Form().OnBuild();
  ASSERT_EQ(PageIndex(), 1);
  ASSERT_GT(BlackInView(), 50);
  // The drawing takes the left part of a wide white surface: the keys zoom around it.
  for (int i = 0; i < 2; ++i) {
    Form().OnZoomIn();
    EXPECT_GT(BlackInView(), 50) << "after " << i + 1 << " steps at " << Diagram()->Zoom();
  }
  EXPECT_EQ(Diagram()->Zoom(), 3.0);

  // The wheel keeps the surface point under the pointer where it is.
  const QPoint pointer(200, 100);
  const QPointF before =
      Diagram()->mapFrom(Scroll()->viewport(), QPointF(pointer)) / Diagram()->Zoom();
  QWheelEvent wheel(QPointF(pointer), Scroll()->viewport()->mapToGlobal(QPointF(pointer)), QPoint(),
                    QPoint(0, -120), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(Scroll()->viewport(), &wheel);
  EXPECT_EQ(Diagram()->Zoom(), 2.0);
  const QPointF after =
      Diagram()->mapFrom(Scroll()->viewport(), QPointF(pointer)) / Diagram()->Zoom();
  EXPECT_NEAR(after.x(), before.x(), 1.0);
  EXPECT_NEAR(after.y(), before.y(), 1.0);

  // "Вписать": the whole drawing in view at the largest step it fits.
  Widget<QAction>(Form(), "FitAction")->trigger();
  const QRect ink = Diagram()->InkRect();
  const double zoom = Diagram()->Zoom();
  const QRect shown(
      QPoint(Scroll()->horizontalScrollBar()->value(), Scroll()->verticalScrollBar()->value()),
      Scroll()->viewport()->size());
  EXPECT_TRUE(shown.contains(QRect(QPoint(ink.left() * zoom, ink.top() * zoom),
                                   QSize(ink.width() * zoom, ink.height() * zoom))))
      << zoom;
  EXPECT_GT(ink.width() * DiagramImage::NextZoom(zoom, 1), shown.width() - 16)
      << "the next step would not fit";
}

}  // namespace
}  // namespace pulsedex::app
