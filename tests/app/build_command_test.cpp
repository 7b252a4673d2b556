// SPDX-License-Identifier: MIT
// The build command: the surface's sizes, the tab brought to front, the errors.
#include <QPushButton>
#include <QTabWidget>

#include "app/diagram_image.h"
#include "form_fixture.h"

namespace pulsedex::app {
namespace {

using testing_support::FormTest;
using testing_support::Q;
using testing_support::Widget;

class BuildTest : public FormTest {
 protected:
  // One named single signal with a change at time 0.
  void TypeOneSignal() {
    StringGrid* s = Widget<StringGrid>(Form(), "Signals");
    ClickCell(s, 3, 1);
    Type(s, "0");
    ClickCell(s, 1, 2);
    Type(s, "A");
    Key(s, Qt::Key_Right);
    Type(s, "S");
    Key(s, Qt::Key_Right);
    Type(s, "1");
  }

  void Build(const char* end_time) {
    Widget<QLineEdit>(Form(), "DrawEndTime")->setText(QString::fromLatin1(end_time));
    Widget<QPushButton>(Form(), "StartButton")->click();
  }

  render::RasterCanvas& Surface() { return Widget<DiagramImage>(Form(), "Diagram")->Surface(); }
};

TEST_F(BuildTest, FirstBuildMakesTheSurfaceAsLargeAsTheControlAndShowsTheDiagramTab) {
  TypeOneSignal();
  Build("100");
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_TRUE(Form().Tables().DiagramBuilt);
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 1);
  EXPECT_EQ(Surface().Width(), kDesignWidth);
  EXPECT_EQ(Surface().Height(), kDesignHeight);
  // Something black was drawn on white: the name, the axes, the waveform.
  int black = 0;
  const QImage& image = Surface().Image();
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) black += (image.pixel(x, y) & 0xFFFFFF) == 0;
  }
  EXPECT_GT(black, 100);
  EXPECT_EQ(image.pixel(50, 30) & 0xFFFFFF, 0u);  // the vertical axis
}

TEST_F(BuildTest, WithNoSignalRowsTheHeightIsLeftAloneAndTheTabSwitches) {
  Build("100");
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 1);
  EXPECT_EQ(Surface().Height(), kDesignHeight);
}

TEST_F(BuildTest, WorkedCasesOfTheSurfaceWidth) {
  TypeOneSignal();
  Build("500");  // W = 1050 + 100 against the design width 784
  EXPECT_EQ(Surface().Width(), 1150);
  ASSERT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 1);
  ASSERT_LT(Widget<DiagramImage>(Form(), "Diagram")->ControlWidth(),
            950);  // the visible area from now on
  Build("400");    // W = 950 exceeds the visible width: the surface shrinks
  EXPECT_EQ(Surface().Width(), 950);
  Build("100");  // W = 350: left alone
  EXPECT_EQ(Surface().Width(), 950);
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(BuildTest, ARebuildGivesTheSurfaceTheSizeOfTheFirstBuild) {
  // The first pass leaves the diagram's font on the canvas; sized in that font, a diagram taller
  // than the view would get a surface a pixel or two off the first build's at every rebuild.
  EditTables([](DiagramTables& t) {
    CellTable& s = t.Signals;
    s.SetRowCount(23);
    s.SetCell(3, 1, "0");
    for (int r = 2; r < 22; ++r) {
      s.SetCell(1, r, "s" + std::to_string(r));
      s.SetCell(2, r, "S");
      s.SetCell(3, r, "1");
    }
  });
  Build("100");
  const QSize first(Surface().Width(), Surface().Height());
  ASSERT_GT(first.height(), kDesignHeight);
  Build("100");
  EXPECT_EQ(QSize(Surface().Width(), Surface().Height()), first);
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_TRUE(dialogs_.messages.empty());
}

TEST_F(BuildTest, NotAnIntegerEndTimeLeavesTheDataTabAndTheSurfaceUnchanged) {
  Build("abc");
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, Q("'abc' is not a valid integer value."));
  EXPECT_EQ(dialogs_.errors[0].caption, ApplicationTitle());
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 0);
  EXPECT_FALSE(Surface().HasSurface());
  EXPECT_FALSE(Form().Tables().DiagramBuilt);

  TypeOneSignal();
  Build("500");
  ASSERT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 1);
  Widget<QTabWidget>(Form(), "PageControl1")->setCurrentIndex(0);
  const QImage before = Surface().Image().copy();
  Build("abc");
  ASSERT_EQ(dialogs_.errors.size(), 2u);
  // The signal's last stretch ends at DrawEndTime too: one more problem, listed in the panel.
  EXPECT_EQ(dialogs_.errors[1].text.section(Q("\n\n"), 0, 0),
            Q("'abc' is not a valid integer value."));
  EXPECT_TRUE(dialogs_.errors[1].text.contains(Q("Ещё проблем: 1.")));
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 0);
  EXPECT_EQ(Surface().Image(), before);
}

TEST_F(BuildTest, NotANumberScaleIsAFloatingPointError) {
  Widget<QLineEdit>(Form(), "Scale")->setText("x");
  Widget<QPushButton>(Form(), "StartButton")->click();
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, Q("'x' is not a valid floating point value."));
  EXPECT_FALSE(Surface().HasSurface());
}

TEST_F(BuildTest, TooLargeSurfaceIsOutOfSystemResourcesWithNothingChanged) {
  TypeOneSignal();
  Build("100000000");
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, Q("Out of system resources."));
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 0);
  EXPECT_FALSE(Form().Tables().DiagramBuilt);
  // Step 4 made the surface with the control's size before step 5 failed.
  EXPECT_EQ(Surface().Width(), kDesignWidth);
}

TEST_F(BuildTest, ErrorInsideThePassKeepsTheNewSizeAndTheDataTab) {
  TypeOneSignal();
  Widget<QLineEdit>(Form(), "DrawStep")->setText("step");
  Build("500");
  ASSERT_EQ(dialogs_.errors.size(), 1u);
  EXPECT_EQ(dialogs_.errors[0].text, Q("'step' is not a valid integer value."));
  EXPECT_EQ(Surface().Width(), 1150);
  EXPECT_TRUE(Form().Tables().DiagramBuilt);
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 0);
}

TEST_F(BuildTest, EnterInAParameterFieldBuildsAndTheMenuDoesTheSame) {
  Widget<QLineEdit>(Form(), "DrawEndTime")->setFocus();
  QTest::keyClick(Widget<QLineEdit>(Form(), "DrawEndTime"), Qt::Key_Return);
  EXPECT_TRUE(Form().Tables().DiagramBuilt);
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 1);
  // From the diagram tab, the menu entry redraws and keeps it in front.
  Widget<QAction>(Form(), "N9")->trigger();
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 1);
  EXPECT_TRUE(dialogs_.errors.empty());
}

TEST_F(BuildTest, EnterOnTheButtonBuilds) {
  Widget<QPushButton>(Form(), "StartButton")->setFocus();
  QTest::keyClick(Widget<QPushButton>(Form(), "StartButton"), Qt::Key_Return);
  EXPECT_TRUE(Form().Tables().DiagramBuilt);
}

TEST_F(BuildTest, TheSegmentMessageIsAModalMessageAndTheBuildGoesOn) {
  StringGrid* s = Widget<StringGrid>(Form(), "Signals");
  ClickCell(s, 3, 1);
  Type(s, "0");
  ClickCell(s, 1, 2);
  Type(s, "A");  // no type
  ClickCell(s, 3, 2);
  Type(s, "1");
  Build("100");
  ASSERT_FALSE(dialogs_.messages.empty());
  EXPECT_TRUE(dialogs_.messages[0].text.startsWith(Q("Shit happens, Row=")));
  EXPECT_EQ(dialogs_.messages[0].caption, ApplicationTitle());
  EXPECT_TRUE(dialogs_.errors.empty());
  EXPECT_EQ(Widget<QTabWidget>(Form(), "PageControl1")->currentIndex(), 1);
}

TEST_F(BuildTest, TheControlShowsTheSurfaceTopLeftUnscaled) {
  TypeOneSignal();
  Build("500");
  QCoreApplication::processEvents();
  const QImage shown = Widget<DiagramImage>(Form(), "Diagram")
                           ->grab()
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32);
  const QImage& surface = Surface().Image();
  ASSERT_LE(shown.width(), surface.width());
  for (int y = 0; y < std::min(shown.height(), surface.height()); y += 7) {
    for (int x = 0; x < shown.width(); x += 3) {
      ASSERT_EQ(shown.pixel(x, y), surface.pixel(x, y)) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace pulsedex::app
