// SPDX-License-Identifier: MIT
// Bus values on the real surfaces: the label stays inside its box, centred, cut to what fits in
// the diagram's font, and goes to SVG as text.
#include <gtest/gtest.h>

#include <QImage>
#include <regex>
#include <string>

#include "core/diagram_drawing.h"
#include "render/raster_canvas.h"
#include "render/string_output.h"
#include "render/svg_canvas.h"

namespace pulsedex::render {
namespace {

class NoMessages : public MessageSink {
  void ShowMessage(const std::string&) override {}
};

constexpr int32_t kBaseline = 100;
constexpr int32_t kHigh = kBaseline - 28;
constexpr int32_t kMiddle = kBaseline - 14;

bool IsBlack(const QImage& image, int x, int y) { return (image.pixel(x, y) & 0xFFFFFF) == 0; }

// One bus stretch from time 0 to `end_time` at the default Scale: x from 50 to 50 + 2 x end,
// slopes 4 wide.
class ValueLabel : public ::testing::Test {
 protected:
  ValueLabel() {
    ResetTables(tables_);
    tables_.Signals.SetCell(1, 2, "D");
    tables_.Signals.SetCell(2, 2, "M");
    tables_.Signals.SetCell(3, 1, "0");
  }

  // The surface after drawing the stretch in `state`, the font left at size 10 as a pass leaves
  // it before its stretches.
  QImage Draw(const std::string& state, int32_t end_time) {
    tables_.Signals.SetCell(3, 2, state);
    tables_.Signals.SetCell(4, 1, std::to_string(end_time));
    RasterCanvas canvas;
    canvas.SetSize(300, 130);
    canvas.SetFontName("Arial");
    canvas.SetFontSize(10);
    canvas.SetBrushColor(kWhite);
    DiagramDrawing(tables_, parameters_, ".", canvas, sink_).DrawSegment(2, 3, 4, kBaseline, "U");
    EXPECT_EQ(canvas.FontSize(), 10);
    return canvas.Image().copy();
  }

  DiagramTables tables_;
  Parameters parameters_;
  NoMessages sink_;
};

// What fits between the slanted ends, found by trying every prefix: the whole text, or the
// longest prefix with "…" after it, or nothing.
std::string ExpectedLabel(RasterCanvas& canvas, const std::string& value, int32_t room) {
  if (canvas.TextWidth(value) <= room) return value;
  std::string best;
  bool any = false;
  for (size_t end = 0; end < value.size(); ++end) {
    const std::string cut = value.substr(0, end) + "…";
    if (canvas.TextWidth(cut) <= room) {
      best = cut;
      any = true;
    }
  }
  return any ? best : "";
}

TEST_F(ValueLabel, SitsCentredInsideItsBoxAndIsCutToWhatFits) {
  const struct {
    const char* name;
    const char* value;
    int32_t end_time;
  } cases[] = {
      {"two hex digits in a wide box", "A5", 30},     {"one character after =", "=7", 30},
      {"a long value in a wide box", "DEADBEEF", 40}, {"cut with an ellipsis", "DEADBEEF", 16},
      {"only the ellipsis fits", "DEADBEEF", 9},      {"not even the ellipsis fits", "A5", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string value = c.value[0] == '=' ? std::string(c.value + 1) : c.value;
    const int32_t xs = 50;
    const int32_t xe = 50 + 2 * c.end_time;
    const int32_t h = 4;
    const QImage box = Draw("0", c.end_time);  // the same outline without a label
    const QImage labelled = Draw(c.value, c.end_time);

    RasterCanvas measure;
    measure.SetFontName("Arial");
    measure.SetFontSize(8);
    const std::string label = ExpectedLabel(measure, value, xe - xs - 2 * h);

    // The label's ink, and nothing of the outline lost under its white box.
    int left = 1000, right = -1, top = 1000, bottom = -1;
    for (int y = 0; y < box.height(); ++y) {
      for (int x = 0; x < box.width(); ++x) {
        ASSERT_FALSE(IsBlack(box, x, y) && !IsBlack(labelled, x, y)) << x << "," << y;
        if (IsBlack(labelled, x, y) && !IsBlack(box, x, y)) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    if (label.empty()) {
      EXPECT_EQ(right, -1) << "no ink";
      continue;
    }
    ASSERT_GE(right, left) << "ink";
    EXPECT_GE(left, xs + h);
    EXPECT_LT(right, xe - h);
    EXPECT_GT(top, kHigh);
    EXPECT_LT(bottom, kBaseline - 1);
    // Centred: the ink's middle within two pixels of the box's (glyphs sit a little off the
    // middle of their advance).
    EXPECT_NEAR((left + right + 1) / 2.0, (xs + xe) / 2.0, 2.0);
    EXPECT_NEAR((top + bottom + 1) / 2.0, kMiddle, 3.0);

    // And it is exactly that text, written where centring puts it.
    RasterCanvas expected;
    expected.SetSize(box.width(), box.height());
    {
      expected.SetFontName("Arial");
      expected.SetFontSize(8);
      expected.SetBrushColor(kWhite);
      // The plain box, then the text over it.
      tables_.Signals.SetCell(3, 2, "0");
      DiagramDrawing(tables_, parameters_, ".", expected, sink_)
          .DrawSegment(2, 3, 4, kBaseline, "U");
      expected.SetFontSize(8);
      const int32_t width = expected.TextWidth(label);
      expected.TextOut(xs + (xe - xs - width) / 2, kMiddle - expected.TextHeight(label) / 2, label);
    }
    EXPECT_TRUE(expected.Image() == labelled) << "not the label '" << label << "'";
  }
}

TEST(ValueLabelSvg, LabelsAreTextInTheValueSize) {
  DiagramTables tables;
  ResetTables(tables);
  auto& s = tables.Signals;
  s.SetRowCount(4);
  s.SetCell(1, 2, "DATA");
  s.SetCell(2, 2, "M");
  const char* states[] = {"Z", "A5", "<&>", "DEADBEEF", "Z"};
  for (int c = 0; c < 5; ++c) {
    s.SetCell(3 + c, 1, std::to_string(c * 20));
    s.SetCell(3 + c, 2, states[c]);
  }
  Parameters params;
  StringOutput out;
  SvgCanvas svg(784, 477, out);
  NoMessages sink;
  DiagramDrawing(tables, params, ".", svg, sink).DrawDiagram(784, 477);
  svg.Finish();
  const std::string doc = out.Take();
  std::vector<std::string> labels;
  const std::regex text(R"re(<text x="(-?[0-9]+)"[^>]*font-size="11px"[^>]*>([^<]*)</text>)re");
  for (auto t = std::sregex_iterator(doc.begin(), doc.end(), text); t != std::sregex_iterator();
       ++t) {
    labels.push_back((*t)[2].str());
  }
  // The values' 8 points are 11 pixels; the DEADBEEF box is as narrow as the others.
  ASSERT_EQ(labels.size(), 3u) << doc;
  EXPECT_EQ(labels[0], "A5");
  EXPECT_EQ(labels[1], "&lt;&amp;&gt;");
  EXPECT_TRUE(labels[2].ends_with("…")) << labels[2];
  EXPECT_TRUE(std::string("DEADBEEF").starts_with(labels[2].substr(0, labels[2].size() - 3)));
}

}  // namespace
}  // namespace pulsedex::render
