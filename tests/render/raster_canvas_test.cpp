// SPDX-License-Identifier: MIT
#include "render/raster_canvas.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "render/bitmap_writer.h"

namespace pulsedex::render {
namespace {

// The picture as rows of '#' (black) and '.' (white) over a window of it.
std::vector<std::string> Pixels(const QImage& image, int left, int top, int right, int bottom) {
  std::vector<std::string> rows;
  // The window is half open: `right` and `bottom` are not read, so 6, 9, 9, 16 gives seven rows of
  // three characters.
  for (int y = top; y < bottom; ++y) {
    std::string row;
    for (int x = left; x < right; ++x) {
      // pixel() returns the alpha byte as well, so it is masked off before comparing with pure
      // black and white.
      const QRgb p = image.pixel(x, y) & 0xFFFFFF;
      // Any colour but these two becomes '?', which no expected picture contains, so a grey pixel
      // fails the comparison instead of passing for one of them.
      row += p == 0 ? '#' : p == 0xFFFFFF ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

int CountBlack(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y) {
    // Adds the comparison itself, 1 for black and 0 for anything else. Tests use the count over
    // the whole surface to catch ink outside the window they look at.
    for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == 0;
  }
  return n;
}

// Sets nothing but the size. Tests that choose no pen or brush therefore also pin down the initial
// state: a pen one pixel wide and a brush that does not fill with black.
RasterCanvas Surface(int w = 40, int h = 30) {
  RasterCanvas canvas;
  canvas.SetSize(w, h);
  return canvas;
}

TEST(RasterCanvas, NewSurfaceIsWhiteOneBit) {
  RasterCanvas canvas = Surface();
  EXPECT_EQ(canvas.Image().format(), QImage::Format_Mono);
  EXPECT_EQ(canvas.Width(), 40);
  EXPECT_EQ(canvas.Height(), 30);
  EXPECT_EQ(CountBlack(canvas.Image()), 0);
  // The last pixel of the last row is read through the colour table, so this checks the colour
  // shown and not the stored bit.
  EXPECT_EQ(canvas.Image().pixel(39, 29) & 0xFFFFFF, 0xFFFFFFu);
}

// One straight stroke and the pixels it must ink. The end point handed to LineTo is left out in
// either direction: from x 10 to 20 the ink is 10 to 19, and from 20 to 10 it is 20 to 11.
struct LineCase {
  const char* name;
  int x0, y0, x1, y1;
  int first_x, first_y, last_x, last_y;  // the painted run, inclusive
};

class OnePixelLine : public testing::TestWithParam<LineCase> {};

TEST_P(OnePixelLine, EndPixelIsNotPainted) {
  const LineCase& c = GetParam();
  RasterCanvas canvas = Surface();
  canvas.MoveTo(c.x0, c.y0);
  canvas.LineTo(c.x1, c.y1);
  // Holds for level and upright lines only, where one of the two differences is zero.
  // HorizontalRight gives 19 - 10 + 0 + 1 = 10 pixels. With the total fixed, checking both ends is
  // enough to place the run.
  const int expected = std::abs(c.last_x - c.first_x) + std::abs(c.last_y - c.first_y) + 1;
  EXPECT_EQ(CountBlack(canvas.Image()), expected);
  EXPECT_EQ(canvas.Image().pixel(c.first_x, c.first_y) & 0xFFFFFF, 0u);
  EXPECT_EQ(canvas.Image().pixel(c.last_x, c.last_y) & 0xFFFFFF, 0u);
  // The pixel at the end point itself must still be white.
  EXPECT_EQ(canvas.Image().pixel(c.x1, c.y1) & 0xFFFFFF, 0xFFFFFFu);
}

// The names become part of the test names, where googletest accepts letters and digits but no
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Lines, OnePixelLine,
    testing::Values(LineCase{"HorizontalRight", 10, 10, 20, 10, 10, 10, 19, 10},
                    LineCase{"HorizontalLeft", 20, 10, 10, 10, 20, 10, 11, 10},
                    LineCase{"VerticalDown", 5, 3, 5, 13, 5, 3, 5, 12},
                    LineCase{"VerticalUp", 5, 13, 5, 3, 5, 13, 5, 4}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(RasterCanvas, TickOfFourPixelsCoversBaselineToBaselinePlusThree) {
  RasterCanvas canvas = Surface();
  canvas.MoveTo(7, 10);
  // The window starts at x 6 and y 9, so the tick shows in its middle column on rows 10 to 13. Row
  // 14, the end point, stays white.
  canvas.LineTo(7, 14);
  EXPECT_EQ(Pixels(canvas.Image(), 6, 9, 9, 16),
            (std::vector<std::string>{"...", ".#.", ".#.", ".#.", ".#.", "...", "..."}));
}

TEST(RasterCanvas, LineToMovesThePenPosition) {
  RasterCanvas canvas = Surface();
  canvas.MoveTo(2, 2);
  canvas.LineTo(6, 2);
  // Starts at (6, 2), which the first line left unpainted as its end. This line inks it as its own
  // start, so the corner of joined strokes has no gap.
  canvas.LineTo(6, 5);
  EXPECT_EQ(Pixels(canvas.Image(), 1, 1, 8, 6),
            (std::vector<std::string>{".......", ".#####.", ".....#.", ".....#.", "......."}));
}

TEST(RasterCanvas, DiagonalArrowHeadsLeaveTheirEndPixel) {
  RasterCanvas canvas = Surface();
  canvas.MoveTo(10, 12);
  // Inks (10, 12), (11, 12), (12, 13) and (13, 13), and leaves (14, 14) white. The second stroke
  // mirrors it upwards and shares the first two pixels at the tip.
  canvas.LineTo(14, 14);
  canvas.MoveTo(10, 12);
  canvas.LineTo(14, 10);
  EXPECT_EQ(Pixels(canvas.Image(), 9, 9, 16, 16),
            (std::vector<std::string>{".......", ".......", "...##..", ".##....", "...##..",
                                      ".......", "......."}));
}

TEST(RasterCanvas, PaintsWhatQtPaintsOnAColourSurface) {
  // The surface draws level lines, boxes and fills itself and copies the pixels of short lines
  // and texts that Qt drew once; wherever they stand, even beyond 32767, they must come out as
  // Qt paints them in place on a 32-bit surface.
  constexpr int kWidth = 40100;
  constexpr int kHeight = 40;
  using Draw = std::function<void(RasterCanvas&)>;
  using Paint = std::function<void(QPainter&)>;
  // Each helper returns the same shape twice: drawn through the canvas, and painted by Qt as the
  // reference. Both halves capture their arguments by value, because they run later, in the loop
  // over the cases.
  const auto line = [](int pen, int x0, int y0, int x1, int y1) -> std::pair<Draw, Paint> {
    return {[=](RasterCanvas& c) {
              c.SetPenWidth(pen);
              c.MoveTo(x0, y0);
              c.LineTo(x1, y1);
            },
            [=](QPainter& p) {
              p.setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
              p.drawLine(QPoint(x0, y0), QPoint(x1, y1));
            }};
  };
  const auto box = [](int pen, int l, int t, int r, int b) -> std::pair<Draw, Paint> {
    return {[=](RasterCanvas& c) {
              c.SetPenWidth(pen);
              c.Rectangle(l, t, r, b);
            },
            [=](QPainter& p) {
              // The fill goes first so that the outline lies over it. The right and bottom edges
              // are exclusive here, as they are for Rectangle.
              p.fillRect(QRect(l, t, r - l, b - t), Qt::white);
              p.setPen(QPen(Qt::black, pen, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
              // Qt's drawRect puts its far sides at left + width and top + height, so both sizes
              // are one smaller. The box 10, 10, 18, 16 has its outline centred on x 10 and 17 and
              // on y 10 and 15.
              p.drawRect(QRect(l, t, r - l - 1, b - t - 1));
            }};
  };
  const auto text = [](int x, int y, QString what) -> std::pair<Draw, Paint> {
    return {[=](RasterCanvas& c) {
              c.SetFontName("Arial");
              c.SetFontSize(8);
              c.TextOut(x, y, what.toStdString());
            },
            [=](QPainter& p) {
              // This canvas never gets a surface. It serves to obtain the very font that the
              // canvas picks for this name and size, so both sides draw with the same one.
              RasterCanvas font;
              font.SetFontName("Arial");
              font.SetFontSize(8);
              const QFontMetrics metrics(font.CurrentFont());
              p.fillRect(QRect(x, y, metrics.horizontalAdvance(what), metrics.height()), Qt::white);
              p.setFont(font.CurrentFont());
              p.setPen(Qt::black);
              // TextOut takes the top left corner of the text box while drawText takes the
              // baseline, so the ascent is added.
              p.drawText(QPoint(x, y + metrics.ascent()), what);
            }};
  };
  const QString long_text(900, QChar(u'Ж'));  // too wide to be kept: drawn in place
  const std::pair<Draw, Paint> cases[] = {
      line(2, 10, 10, 20, 10),      line(2, 20, 10, 10, 10),      line(2, 10, 10, 10, 20),
      line(2, 10, 20, 10, 10),      line(2, 10, 10, 11, 10),      line(2, 0, 0, 0, 5),
      line(2, -5, 3, 50, 3),        line(2, 3, 45, 3, -9),        line(2, 12, 30, 16, 2),
      line(2, 16, 2, 12, 30),       line(2, 40000, 30, 40004, 2), line(2, 32770, 2, 32766, 30),
      line(2, 40090, 5, 40105, 20), line(2, 100, 35, 300, 5),     line(2, 39000, 5, 40090, 38),
      box(2, 10, 10, 18, 16),       box(2, 40050, 9, 40060, 30),  box(1, 32760, 4, 32790, 8),
      box(2, 40095, -3, 40120, 41), text(3, 5, "Время 10"),       text(40030, 20, "Abc 0.5"),
      text(-4, 30, "(12)"),         text(32700, 2, long_text),
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& [draw, paint] = cases[i];
    RasterCanvas canvas;
    canvas.SetSize(kWidth, kHeight);
    draw(canvas);
    QImage expected(kWidth, kHeight, QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    paint(painter);
    painter.end();
    // QImage treats pictures of different formats as unequal, so the one-bit surface is converted
    // before the comparison.
    const QImage drawn = canvas.Image().convertToFormat(QImage::Format_RGB32);
    // The whole images are compared first. The slow walk over 40100 by 40 pixels is made only for
    // a case that has already failed.
    if (drawn == expected) continue;
    // Starts as a null rectangle, which a union ignores, so it grows into the bounding box of the
    // differing pixels.
    QRect differs;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (drawn.pixel(x, y) != expected.pixel(x, y)) differs |= QRect(x, y, 1, 1);
      }
    }
    // Not fatal, so the remaining cases still run and report.
    ADD_FAILURE() << "pixels differ in " << differs.x() << "," << differs.y() << " "
                  << differs.width() << "x" << differs.height() << ", case " << i;
  }
}

TEST(RasterCanvas, BoxesOneToThreePixelsWideStayInsideTheirOutline) {
  // A box is outlined over its own first and last pixels and the pixel before each: a box
  // from x to x + w and y to y + 10 may ink x - 1 .. x + w - 1 and y - 1 .. y + 9 and no more,
  // also where it is too narrow for a hole.
  for (int w : {1, 2, 3}) {
    RasterCanvas canvas = Surface();
    canvas.SetPenWidth(2);
    // With a clear brush the inside is not painted, so all ink found comes from the outline.
    canvas.SetBrushStyle(BrushStyle::kClear);
    canvas.Rectangle(10, 10, 10 + w, 20);
    QRect ink;
    for (int y = 0; y < canvas.Height(); ++y) {
      for (int x = 0; x < canvas.Width(); ++x) {
        if ((canvas.Image().pixel(x, y) & 0xFFFFFF) == 0) ink |= QRect(x, y, 1, 1);
      }
    }
    // QRect takes both corner points as inclusive. For w = 1 the ink spans x 9 to 10 and y 9 to
    // 19, 2 * 11 = 22 pixels. For w = 3 the two sides cover x 9 to 10 and 11 to 12, so they meet
    // without a hole and give 44.
    EXPECT_EQ(ink, QRect(QPoint(9, 9), QPoint(9 + w, 19))) << w;
    EXPECT_EQ(CountBlack(canvas.Image()), (w + 1) * 11) << w;
  }
}

TEST(RasterCanvas, FarOffCoordinatesPaintWhatTheirVisiblePartWould) {
  // Times that wrap around 32 bits put strokes anywhere in the int range; on the surface each
  // must look as the same shape drawn from just beside it.
  constexpr int32_t kMin = INT32_MIN;
  constexpr int32_t kMax = INT32_MAX;
  // Both ends fit in 32 bits, but the distance from -kFar to kFar is 2^31, one more than int32_t
  // can hold. Code that subtracts the ends in 32 bits would overflow.
  constexpr int32_t kFar = 1 << 30;
  using Draw = std::function<void(RasterCanvas&)>;
  auto line = [](int pen, int32_t x0, int32_t y0, int32_t x1, int32_t y1) -> Draw {
    return [=](RasterCanvas& c) {
      c.SetPenWidth(pen);
      c.MoveTo(x0, y0);
      c.LineTo(x1, y1);
    };
  };
  auto fill = [](int32_t l, int32_t t, int32_t r, int32_t b) -> Draw {
    return [=](RasterCanvas& c) {
      c.SetBrushColor(kBlack);
      c.FillRect(l, t, r, b);
    };
  };
  auto box = [](int pen, int32_t l, int32_t t, int32_t r, int32_t b) -> Draw {
    return [=](RasterCanvas& c) {
      c.SetPenWidth(pen);
      c.SetBrushStyle(BrushStyle::kClear);
      c.Rectangle(l, t, r, b);
    };
  };
  auto text = [](int32_t x, int32_t y) -> Draw {
    return [=](RasterCanvas& c) { c.TextOut(x, y, "far"); };
  };
  // For shapes that lie wholly beside the surface, which must stay white.
  const Draw nothing = [](RasterCanvas&) {};
  // Each far shape is paired with one that crosses the surface in the same place. The sloped line
  // from (-kFar, -kFar + 10) and the one from (-20, -10) both follow y = x + 10. The line over the
  // whole range drops 29 rows in about 2^32 columns, so across these 40 it stays level at its
  // middle, row 14.
  const struct {
    const char* name;
    Draw far, near;
  } cases[] = {
      {"level 2-px line across", line(2, kMin, 10, kMax, 10), line(2, -5, 10, 45, 10)},
      {"level 2-px line back", line(2, kMax, 10, kMin, 10), line(2, 45, 10, -5, 10)},
      {"2-px line wholly right", line(2, 100, 10, kMax, 10), nothing},
      {"2-px line wholly left", line(2, kMin, 10, -100, 10), nothing},
      {"2-px upright line", line(2, 7, kMin, 7, kMax), line(2, 7, -5, 7, 35)},
      {"sloped 2-px line", line(2, -kFar, -kFar + 10, kFar, kFar + 10), line(2, -20, -10, 60, 70)},
      {"sloped 3-px line back", line(3, kFar, kFar - 10, -kFar, -kFar - 10),
       line(3, 60, 50, -20, -30)},
      {"sloped 2-px line wholly below", line(2, -kFar, kFar, kFar, kMax), nothing},
      {"sloped 1-px line", line(1, -kFar, -kFar + 10, kFar, kFar + 10), line(1, -20, -10, 60, 70)},
      {"1-px line over the whole range", line(1, kMax, 0, kMin, 29), line(1, -5, 14, 45, 14)},
      {"fill across", fill(kMin, 3, kMax, 6), fill(0, 3, 40, 6)},
      {"fill wholly right", fill(kMax - 1, kMin, kMax, kMax), nothing},
      {"1-px rectangle around", box(1, kMin, 5, kMax, 20), box(1, -10, 5, 50, 20)},
      {"2-px rectangle around", box(2, 5, kMin, 20, kMax), box(2, 5, -10, 20, 40)},
      {"rectangle wholly left", box(2, kMin, kMin, kMin + 5, kMax), nothing},
      {"text far right and below", text(kMax, kMax), nothing},
      {"text far left", text(kMin, 5), nothing},
  };
  for (const auto& c : cases) {
    RasterCanvas far = Surface();
    RasterCanvas near = Surface();
    c.far(far);
    c.near(near);
    // The window is the entire surface, so stray ink anywhere counts as a difference.
    EXPECT_EQ(Pixels(far.Image(), 0, 0, 40, 30), Pixels(near.Image(), 0, 0, 40, 30)) << c.name;
  }
}

TEST(RasterCanvas, RunsOfShiftedLinesPaintWhatTheCopiesWould) {
  // Hatching hands its marks over as runs; painting a run at once must give the very pixels of
  // its copies drawn one by one, whether the copies overlap, leave gaps or lie far off.
  std::mt19937 random(7);
  // How far the x coordinates may stray, from just around the surface to the ends of the int
  // range. The last span is beyond int32_t, which is why it is kept in 64 bits.
  const int64_t spans[] = {0, 1, 3, 8, 50, 1000, 1 << 20, int64_t{1} << 31};
  auto coordinate = [&](int64_t span) {
    // Span 0 gives -10 to 50 less 10, that is -10 to 40, which just covers the 40 columns and a
    // margin on the left. Larger spans widen this on both sides.
    const int64_t value = std::uniform_int_distribution<int64_t>(-span - 10, span + 40)(random);
    // With a span of 2^31 many values fall outside 32 bits. Clamping puts them on the extreme
    // coordinates, which are worth testing too.
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  };
  for (int trial = 0; trial < 400; ++trial) {
    const int64_t span = spans[trial % std::size(spans)];
    // Step and count reach at most 9 * 3000 = 27000, so their product can be taken from INT32_MAX
    // without leaving the range.
    const int32_t step = std::uniform_int_distribution<int32_t>(1, 9)(random);
    const int64_t count = std::uniform_int_distribution<int64_t>(1, 3000)(random);
    // Every copy stays in the int range.
    const auto x = [&] { return std::min<int32_t>(coordinate(span), INT32_MAX - step * count); };
    std::vector<Canvas::Line> shape;
    // Even trials make a shape of one line, odd trials of two.
    for (int k = 0; k < 1 + trial % 2; ++k) {
      // A braced list is evaluated from left to right, so the seeded generator hands out its
      // numbers in a fixed order.
      shape.push_back({x(), coordinate(30), x(), coordinate(30)});
    }
    RasterCanvas at_once = Surface();
    RasterCanvas copies = Surface();
    at_once.LineRun(shape, step, count);
    // The qualified name runs the base class's version instead of the one RasterCanvas provides,
    // which gives the reference picture.
    copies.Canvas::LineRun(shape, step, count);
    // Fatal, so the first differing trial ends the test, and its message holds the step, the count
    // and the first line.
    ASSERT_EQ(Pixels(at_once.Image(), 0, 0, 40, 30), Pixels(copies.Image(), 0, 0, 40, 30))
        << "trial " << trial << ": step " << step << ", count " << count << ", first line "
        << shape[0].x0 << "," << shape[0].y0 << " to " << shape[0].x1 << "," << shape[0].y1;
  }
}

TEST(RasterCanvas, FillExcludesRightAndBottom) {
  RasterCanvas canvas = Surface();
  canvas.SetBrushColor(kBlack);
  // Columns 2 to 4 and rows 3 to 4 are filled, 3 * 2 = 6 pixels. The count over the whole surface
  // shows that nothing else was touched.
  canvas.FillRect(2, 3, 5, 5);
  EXPECT_EQ(Pixels(canvas.Image(), 1, 2, 6, 6),
            (std::vector<std::string>{".....", ".###.", ".###.", "....."}));
  EXPECT_EQ(CountBlack(canvas.Image()), 6);
}

TEST(RasterCanvas, ClearBrushFillsNothingAndColourMakesItSolid) {
  RasterCanvas canvas = Surface();
  canvas.SetBrushColor(kBlack);
  // Has to follow the colour, because setting a colour makes the brush solid again.
  canvas.SetBrushStyle(BrushStyle::kClear);
  canvas.FillRect(0, 0, 10, 10);
  EXPECT_EQ(CountBlack(canvas.Image()), 0);
  // The same colour as before, yet it ends the clear style. Drawing code that wants a clear brush
  // must therefore set the style last.
  canvas.SetBrushColor(kBlack);
  canvas.FillRect(0, 0, 10, 10);
  EXPECT_EQ(CountBlack(canvas.Image()), 100);
}

TEST(RasterCanvas, OnePixelRectangleOutlinesUpToRightMinusOne) {
  RasterCanvas canvas = Surface();
  // The sides fall on x 2 and 6 and on y 2 and 5, one before the given right and bottom, and the
  // inside stays white.
  canvas.Rectangle(2, 2, 7, 6);
  EXPECT_EQ(Pixels(canvas.Image(), 1, 1, 9, 8),
            (std::vector<std::string>{"........", ".#####..", ".#...#..", ".#...#..", ".#####..",
                                      "........", "........"}));
}

TEST(RasterCanvas, TwoPixelRectangleOutlineAndWhiteFill) {
  RasterCanvas canvas = Surface();
  canvas.SetBrushColor(kBlack);
  // On black ground the white inside becomes visible: columns 11 to 15 of rows 11 to 13.
  canvas.FillRect(0, 0, 40, 30);
  canvas.SetBrushColor(kWhite);
  canvas.SetPenWidth(2);
  canvas.Rectangle(10, 10, 18, 16);
  // Each side of the 2-pixel outline covers the 1-pixel outline's place and the pixel before
  // it (x 9-10 and 16-17, y 9-10 and 14-15); the inside is filled with the white brush.
  EXPECT_EQ(Pixels(canvas.Image(), 8, 8, 19, 17),
            (std::vector<std::string>{"###########", "###########", "###########", "###.....###",
                                      "###.....###", "###.....###", "###########", "###########",
                                      "###########"}));
}

TEST(RasterCanvas, TwoPixelRectangleOnWhite) {
  RasterCanvas canvas = Surface();
  canvas.SetPenWidth(2);
  // The same box on white ground, where the outer edge shows instead: the ink reaches from x 9 to
  // 17 and from y 9 to 15.
  canvas.Rectangle(10, 10, 18, 16);
  EXPECT_EQ(Pixels(canvas.Image(), 8, 8, 19, 17),
            (std::vector<std::string>{"...........", ".#########.", ".#########.", ".##.....##.",
                                      ".##.....##.", ".##.....##.", ".#########.", ".#########.",
                                      "..........."}));
}

TEST(RasterCanvas, FontPixelSizesAndMetricsOfArial) {
  RasterCanvas canvas = Surface();
  canvas.SetFontName("Arial");
  // The pixel sizes agree with 96 pixels to the inch and 72 points, rounded to the nearest: 7 * 96
  // / 72 = 9.33 gives 9, and 8 * 96 / 72 = 10.67 gives 11. Heights and widths are those of the
  // font that is found for Arial.
  struct {
    int points, pixels, height, zero_width;
  } const cases[] = {{7, 9, 10, 5}, {8, 11, 12, 6}, {10, 13, 15, 7}};
  for (const auto& c : cases) {
    canvas.SetFontSize(c.points);
    EXPECT_EQ(canvas.CurrentFont().pixelSize(), c.pixels) << c.points;
    EXPECT_EQ(canvas.TextHeight("0"), c.height) << c.points;
    EXPECT_EQ(canvas.TextWidth("0"), c.zero_width) << c.points;
    // The size comes back in points as it was set. Working it out from 9 pixels would give 6.75
    // instead of 7.
    EXPECT_EQ(canvas.FontSize(), c.points);
  }
  EXPECT_EQ(canvas.FontName(), "Arial");
}

TEST(RasterCanvas, InitialFontIsMsSansSerifEightPoints) {
  // No SetSize here: the font can be read and measured before there is a surface.
  RasterCanvas canvas;
  EXPECT_EQ(canvas.FontName(), "MS Sans Serif");
  EXPECT_EQ(canvas.FontSize(), 8);
  EXPECT_EQ(canvas.CurrentFont().pixelSize(), 11);
  EXPECT_GT(canvas.TextHeight("0"), 0);
}

TEST(RasterCanvas, TextIsBlackOnlyAndPaintsItsBoxWithTheBrush) {
  RasterCanvas canvas = Surface(60, 30);
  // Black ground makes the white text box stand out, so its exact bounds can be checked.
  canvas.SetBrushColor(kBlack);
  canvas.FillRect(0, 0, 60, 30);
  canvas.SetBrushColor(kWhite);
  canvas.SetFontName("Arial");
  canvas.SetFontSize(10);
  const int w = canvas.TextWidth("10");
  const int h = canvas.TextHeight("10");
  canvas.TextOut(5, 4, "10");
  int white = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 60; ++x) {
      const QRgb p = canvas.Image().pixel(x, y) & 0xFFFFFF;
      ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << y;  // no antialiasing
      const bool inside = x >= 5 && x < 5 + w && y >= 4 && y < 4 + h;
      // Outside the box measured by TextWidth and TextHeight the ground must be untouched, so what
      // TextOut paints may not exceed what was measured.
      if (!inside) {
        ASSERT_EQ(p, 0u) << x << "," << y;
      }
      white += p != 0;
    }
  }
  EXPECT_GT(white, w * h / 2);  // the box is white apart from the glyphs
}

TEST(RasterCanvas, ResizeKeepsTopLeftWhitensNewPartsAndKeepsState) {
  RasterCanvas canvas = Surface(10, 10);
  canvas.SetBrushColor(kBlack);
  canvas.FillRect(0, 0, 10, 10);
  canvas.SetFontName("Arial");
  canvas.SetFontSize(7);
  canvas.SetPenWidth(2);
  canvas.MoveTo(3, 4);
  // Wider and lower at once: 10 columns and 5 rows of the black square remain, 50 pixels, and the
  // columns from 10 on are new and white.
  canvas.SetSize(20, 5);
  EXPECT_EQ(canvas.Width(), 20);
  EXPECT_EQ(canvas.Height(), 5);
  EXPECT_EQ(CountBlack(canvas.Image()), 50);
  EXPECT_EQ(canvas.Image().pixel(10, 0) & 0xFFFFFF, 0xFFFFFFu);
  // Cut within a byte and grown again: what was cut off comes back white.
  canvas.SetSize(3, 5);
  canvas.SetSize(20, 12);
  // Only the 3 by 5 pixels that survived the cut are black. Pixel 3 shares a byte with the kept
  // pixels 0 to 2, so clearing whole bytes alone would leave it black.
  EXPECT_EQ(CountBlack(canvas.Image()), 15);
  EXPECT_EQ(canvas.Image().pixel(3, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(canvas.FontName(), "Arial");
  EXPECT_EQ(canvas.FontSize(), 7);
  EXPECT_EQ(canvas.PenWidth(), 2);
  EXPECT_EQ(canvas.BrushColor(), kBlack);
}

// A pass starts by whitening the whole surface, which touches only what may have been drawn on:
// every way of drawing and of changing the surface must leave it all white afterwards.
TEST(RasterCanvas, WhiteningTheWholeSurfaceClearsWhateverWasDrawn) {
  // Each entry leaves ink by a different route, so a way of drawing that fails to record where it
  // may have inked would show up as black left after the whitening.
  const std::vector<std::pair<const char*, std::function<void(RasterCanvas&)>>> cases = {
      {"fill, then grown",
       [](RasterCanvas& c) {
         c.SetBrushColor(kBlack);
         c.FillRect(0, 0, 40, 30);
         c.SetSize(300, 200);
       }},
      {"fill, shrunk, grown",
       [](RasterCanvas& c) {
         c.SetBrushColor(kBlack);
         c.FillRect(0, 0, 40, 30);
         // Shrinking cuts the black area down to 9 by 7, and growing then adds white around it.
         // The area to be whitened has to follow both changes.
         c.SetSize(9, 7);
         c.SetSize(80, 60);
       }},
      {"grown, then drawn far out",
       [](RasterCanvas& c) {
         c.SetSize(300, 200);
         // Inks only the far corner of the grown surface, outside the original 40 by 30.
         c.MoveTo(250, 150);
         c.LineTo(299, 199);
       }},
      {"long thick line through the painter",
       [](RasterCanvas& c) {
         c.SetPenWidth(3);
         c.MoveTo(-500, 0);
         c.LineTo(500, 29);
       }},
      {"text",
       [](RasterCanvas& c) {
         c.SetFontName("Arial");
         c.SetFontSize(12);
         c.TextOut(2, 2, "Wg");
       }},
      {"an image put back",
       [](RasterCanvas& c) {
         QImage black = c.Image().copy();
         // On a one-bit image this writes the pixel value 1, not a colour. The check for black
         // pixels below holds because the surface's colour table shows 1 as black.
         black.fill(1);
         c.RestoreImage(black);
       }},
  };
  for (const auto& [name, draw] : cases) {
    SCOPED_TRACE(name);
    RasterCanvas canvas = Surface();
    draw(canvas);
    // Without ink the whitening would have nothing to prove.
    ASSERT_GT(CountBlack(canvas.Image()), 0);
    canvas.SetBrushColor(kWhite);
    // Reaches five pixels beyond every side, so a rectangle larger than the surface must whiten it
    // all. The second round uses the exact size.
    canvas.FillRect(-5, -5, canvas.Width() + 5, canvas.Height() + 5);
    EXPECT_EQ(CountBlack(canvas.Image()), 0);
    // Drawn on again, it whitens again.
    canvas.SetBrushColor(kBlack);
    // Ink made after a whitening must be noticed again, or the next whitening would skip these
    // four pixels.
    canvas.FillRect(1, 1, 3, 3);
    canvas.SetBrushColor(kWhite);
    canvas.FillRect(0, 0, canvas.Width(), canvas.Height());
    EXPECT_EQ(CountBlack(canvas.Image()), 0);
  }
}

TEST(RasterCanvas, WhiteningASharedSurfaceLeavesTheCopyAlone) {
  RasterCanvas canvas = Surface();
  canvas.SetBrushColor(kBlack);
  canvas.FillRect(0, 0, 40, 30);
  // QImage shares its pixels between copies until one of them is changed, so the canvas must not
  // write into memory that this copy still uses.
  const QImage before = canvas.Image();
  canvas.SetBrushColor(kWhite);
  canvas.FillRect(0, 0, 40, 30);
  EXPECT_EQ(CountBlack(canvas.Image()), 0);
  EXPECT_EQ(CountBlack(before), 40 * 30);
  canvas.SetBrushColor(kBlack);
  // Drawing after the whitening must also leave the copy alone, so both images are counted once
  // more.
  canvas.FillRect(0, 0, 2, 2);
  EXPECT_EQ(CountBlack(canvas.Image()), 4);
  EXPECT_EQ(CountBlack(before), 40 * 30);
}

TEST(RasterCanvas, TooLargeSurfaceIsOutOfSystemResourcesAndChangesNothing) {
  RasterCanvas canvas = Surface(30, 20);
  try {
    // One pixel more than 2^20 on a single side is refused, although the area is small.
    canvas.SetSize((1 << 20) + 1, 20);
    FAIL() << "no error";
  } catch (const ResourceError& e) {
    EXPECT_STREQ(e.what(), "Out of system resources");
  }
  // Neither side goes beyond 2^20 here, but the area is 2^32 + 2^20 pixels, which is refused as
  // well.
  EXPECT_THROW(canvas.SetSize(1 << 20, (1 << 12) + 1), ResourceError);
  // Both failed calls must leave the old surface in place with its size.
  EXPECT_EQ(canvas.Width(), 30);
  EXPECT_EQ(canvas.Height(), 20);
  RasterCanvas none;
  EXPECT_THROW(none.SetSize(20, (1 << 20) + 1), ResourceError);
  // A canvas that had no surface must not be left with a half-made one.
  EXPECT_FALSE(none.HasSurface());
}

TEST(RasterCanvas, PartsAreCutAtAnyPixelAndWhiteBeyondTheSurface) {
  // 37 columns are four whole bytes and five bits, so cuts near the right edge meet a partly used
  // byte.
  RasterCanvas canvas = Surface(37, 11);
  std::mt19937 random(3);
  canvas.SetBrushColor(kBlack);
  for (int i = 0; i < 60; ++i) {
    const int x = static_cast<int>(random() % 37);
    const int y = static_cast<int>(random() % 11);
    canvas.FillRect(x, y, x + 1, y + 1);
  }
  // The reference is the surface pasted into a larger white picture at (20, 15). Its white margin
  // stands for everything beyond the surface.
  QImage colour(80, 40, QImage::Format_RGB32);
  colour.fill(Qt::white);
  QPainter painter(&colour);
  painter.drawImage(20, 15, canvas.Image().convertToFormat(QImage::Format_RGB32));
  painter.end();
  // Runs through every position within a byte, on both sides of the left edge.
  for (int left = -9; left <= 9; ++left) {
    // The remainder keeps the sign of `left`, so widths run from 20 - 16 = 4 to 20 + 16 = 36. The
    // rows from -2 to 11 reach two above the surface and one below it.
    const QRect area(left, -2, 20 + left % 5 * 4, 14);
    const QImage part = canvas.Part(area);
    EXPECT_EQ(part.format(), QImage::Format_Mono);
    // Shifted by the place where the surface was pasted. The furthest area ends at column 9 + 36 +
    // 20 = 65, still inside the 80 columns.
    EXPECT_EQ(part.convertToFormat(QImage::Format_RGB32), colour.copy(area.translated(20, 15)))
        << left;
  }
}

TEST(BitmapWriter, WritesA24BitBottomUpBitmap) {
  QTemporaryDir dir;
  RasterCanvas canvas = Surface(5, 3);
  // The name ends in wmf, yet the content must be a bitmap: the writer does not go by the
  // extension.
  const std::string path = dir.filePath("d.wmf").toStdString();
  WriteBitmapFile(canvas.Image(), path);
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(bytes.left(2), QByteArray("BM"));
  // Five pixels of three bytes make 15, padded to a multiple of four, so 16 bytes a row. Three
  // rows after the 54 bytes of headers give 102.
  EXPECT_EQ(bytes.size(), 54 + 3 * 16);
}

TEST(BitmapWriter, UncreatableFileIsCannotCreateFile) {
  RasterCanvas canvas = Surface(5, 3);
  try {
    // The folder does not exist, so creating the file fails, and the error must name the path as
    // it was given.
    WriteBitmapFile(canvas.Image(), "/nonexistent-dir/x.bmp");
    FAIL() << "no error";
  } catch (const StreamError& e) {
    EXPECT_STREQ(e.what(), "Cannot create file /nonexistent-dir/x.bmp");
  }
}

}  // namespace
}  // namespace pulsedex::render
