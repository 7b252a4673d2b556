// SPDX-License-Identifier: MIT
#include "core/linter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/segment_shapes.h"
#include "support/recording_canvas.h"

namespace pulsedex {
namespace {

// A clean two-signal diagram with one annotation and one comment; each case spoils one thing.
struct Diagram {
  Diagram() {
    ResetTables(t);
    auto& s = t.Signals;
    s.SetRowCount(5);
    for (int c = 3; c < 7; ++c) s.SetCell(c, 1, std::to_string((c - 3) * 10));
    s.SetCell(1, 2, "clk");
    s.SetCell(2, 2, "S");
    s.SetCell(1, 3, "data");
    s.SetCell(2, 3, "M");
    const char* states[] = {"0", "1", "0", "1"};
    for (int c = 3; c < 7; ++c) s.SetCell(c, 2, states[c - 3]);
    s.SetCell(3, 3, "X");
    s.SetCell(4, 3, "1");
    t.Timings.SetRowCount(3);
    const char* timing[] = {"clk", "0", "data", "10", "%t ns"};
    for (int c = 1; c <= 5; ++c) t.Timings.SetCell(c, 1, timing[c - 1]);
    t.Comments.SetRowCount(3);
    t.Comments.SetCell(0, 1, "data");
    t.Comments.SetCell(1, 1, "20");
    t.Comments.SetCell(2, 1, "valid");
  }
  Parameters p;
  DiagramTables t;
};

TEST(Linter, CleanDiagramReportsNothing) {
  Diagram d;
  EXPECT_TRUE(CheckDiagram(d.p, d.t, ".").empty());
}

TEST(Linter, EachProblemIsReportedWithItsCell) {
  const struct {
    const char* name;
    std::function<void(Diagram&)> spoil;
    std::string expected;
  } cases[] = {
      {"time not an integer", [](Diagram& d) { d.t.Signals.SetCell(4, 1, "1.5"); },
       "Signals row 1, column 4: time '1.5' is not an integer"},
      {"time not increasing", [](Diagram& d) { d.t.Signals.SetCell(5, 1, "5"); },
       "Signals row 1, column 5: time 5 does not increase (column 4 has 10)"},
      {"states but empty type", [](Diagram& d) { d.t.Signals.SetCell(2, 2, ""); },
       "Signals row 2, column 2: signal 'clk' has states but an empty type"},
      {"lower-case state", [](Diagram& d) { d.t.Signals.SetCell(5, 3, "z"); },
       "Signals row 3, column 5: state 'z' draws nothing (states are upper case: 'Z')"},
      {"unknown letter", [](Diagram& d) { d.t.Signals.SetCell(5, 3, "Q"); },
       "Signals row 3, column 5: state 'Q' draws nothing"},
      {"value in a single signal", [](Diagram& d) { d.t.Signals.SetCell(5, 2, "10"); },
       "Signals row 2, column 5: value '10' in a single signal: only '1' is drawn (a value needs "
       "a bus, type M)"},
      {"state without a time", [](Diagram& d) { d.t.Signals.SetCell(8, 3, "0"); },
       "Signals row 3, column 8: a state stands in a column without a time"},
      {"duplicate name",
       [](Diagram& d) {
         d.t.Signals.SetRowCount(6);
         d.t.Signals.SetCell(1, 4, "clk");
       },
       "Signals row 4, column 1: duplicate name 'clk' (first in row 2): annotations and "
       "comments are placed at the first"},
      {"annotation names a missing signal, with a hint",
       [](Diagram& d) { d.t.Timings.SetCell(3, 1, "Data "); },
       "Timings row 1, column 3: end signal 'Data ' names no signal (did you mean 'data'?)"},
      {"comment names a missing signal", [](Diagram& d) { d.t.Comments.SetCell(0, 1, "addr"); },
       "Comments row 1, column 0: signal 'addr' names no signal"},
      {"annotation time outside the drawing", [](Diagram& d) { d.t.Timings.SetCell(4, 1, "150"); },
       "Timings row 1, column 4: time 150 lies outside 0 .. 100 (DrawEndTime)"},
      {"annotation time that stops the build", [](Diagram& d) { d.t.Timings.SetCell(2, 1, ""); },
       "Timings row 1, column 2: time '' is not an integer: the build stops here"},
      {"step not positive", [](Diagram& d) { d.p.DrawStep = "0"; },
       "Parameters: DrawStep 0 is not positive: no ticks are drawn"},
      {"scale with the wrong separator", [](Diagram& d) { d.p.Scale = "2,5"; },
       "Parameters: Scale '2,5' is not a decimal number"},
      // The end's x lies 2 × 10^9 pixels right, and the ticks about one to each wrap of 2^32
      // pixels: no search narrows them down. (At DrawEndTime 2147483647 the end's x wraps to
      // the left and the picture stays narrow: see the next test.)
      {"ticks that take seconds to find",
       [](Diagram& d) {
         d.p = {"130150524", "2147483631", "1"};
       },
       "Parameters: DrawEndTime 2147483631 and DrawStep 1 at Scale 130150524 make 2147483632 "
       "ticks; finding those on a picture 2082408538 pixels wide takes about 2147483634 steps, "
       "more than 67108864: the build may take seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Diagram d;
    c.spoil(d);
    const auto findings = CheckDiagram(d.p, d.t, ".");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(FormatFinding(findings[0]), c.expected);
  }
}

// The recording canvas measures 6 pixels a character in the values' size. The data row changes
// at times 20 and 30: a box 20 pixels long with slopes of 4, leaving 12 for the text.
TEST(Linter, ValuesAreMeasuredAgainstTheirBoxes) {
  const struct {
    const char* name;
    const char* value;
    const char* scale;
    std::string expected;  // empty: no finding
  } cases[] = {
      {"fits", "A5", "2", ""},
      {"cut", "A5B", "2",
       "Signals row 3, column 5: value 'A5B' is 18 pixels wide, its box has room for 12 at Scale "
       "2: drawn as 'A…'"},
      {"a leading = is not measured", "=A5", "2", ""},
      {"not drawn", "A5", "0.5",
       "Signals row 3, column 5: value 'A5' is 12 pixels wide, its box has room for 0 at Scale "
       "0.5: not drawn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Diagram d;
    d.t.Signals.SetCell(5, 3, c.value);
    d.t.Signals.SetCell(6, 3, "0");
    d.p.Scale = c.scale;
    testing::RecordingCanvas measure;
    const auto findings = CheckDiagram(d.p, d.t, ".", &measure);
    std::vector<std::string> lines;
    for (const auto& f : findings) lines.push_back(FormatFinding(f));
    EXPECT_EQ(lines, c.expected.empty() ? std::vector<std::string>{} : std::vector{c.expected});
    EXPECT_TRUE(CheckDiagram(d.p, d.t, ".").empty()) << "nothing to measure with";
  }
}

// Billions of ticks whose few visible ones are found by a search are no finding.
TEST(Linter, ManyTicksThatASearchFindsAreNoFinding) {
  for (const Parameters& p :
       {Parameters{"2147483648", "2147483647", "1"}, Parameters{"130150524", "2147483647", "1"},
        Parameters{"1", "2147483647", "1"}}) {
    Diagram d;
    d.p = p;
    EXPECT_TRUE(CheckDiagram(d.p, d.t, ".").empty()) << p.Scale;
  }
}

// A value's label depends only on the characters that can show in its box: a value of
// megabytes is measured as far as a prefix already wider than the box, and one of characters
// without width (here 'z') no further than kMostMeasuredChars.
TEST(Linter, LongValuesAreMeasuredOnlyAsFarAsTheirBoxReaches) {
  struct CountingCanvas : testing::RecordingCanvas {
    int32_t TextWidth(const std::string& text) override {
      measured += static_cast<int64_t>(text.size());
      return RecordingCanvas::TextWidth(text) -
             static_cast<int32_t>(std::count(text.begin(), text.end(), 'z')) * 6;
    }
    int64_t measured = 0;
  };
  const SegmentGeometry box(0, 40, 4, 0);  // room for 32 pixels, 5 characters with the ellipsis
  const struct {
    const char* name;
    std::string value;
    std::string label;
  } cases[] = {
      {"short", "A5B", "A5B"},
      {"a few hundred characters", std::string(300, 'A'), "AAAA…"},
      {"a megabyte", std::string(1 << 20, 'A'), "AAAA…"},
      {"a megabyte of no width", "AB" + std::string(1 << 20, 'z'),
       "AB" + std::string(kMostMeasuredChars - 2, 'z') + "…"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CountingCanvas canvas;
    canvas.SetFontSize(kValueFontSize);
    const auto label = FitValueLabel(canvas, box, c.value);
    ASSERT_TRUE(label.has_value());
    EXPECT_EQ(label->text, c.label);
    EXPECT_LT(canvas.measured, 64 * static_cast<int64_t>(kMostMeasuredChars));
  }
}

// Names are drawn ending 48 pixels from the picture's left edge; the recording canvas measures 7
// pixels a character in the names' size.
TEST(Linter, NamesThePicturesEdgeCutsAreReported) {
  const struct {
    const char* name;
    std::string expected;  // empty: no finding
  } cases[] = {
      {"abcdef", ""},
      {"abcdefg",
       "Signals row 2, column 1: name 'abcdefg' is 49 pixels wide, the room left of the time "
       "axis 48: the picture cuts it at its left edge"},
  };
  for (const auto& c : cases) {
    Diagram d;
    d.t.Signals.SetCell(1, 2, c.name);
    d.t.Timings.SetCell(1, 1, c.name);
    testing::RecordingCanvas measure;
    std::vector<std::string> lines;
    for (const auto& f : CheckDiagram(d.p, d.t, ".", &measure)) lines.push_back(FormatFinding(f));
    EXPECT_EQ(lines, c.expected.empty() ? std::vector<std::string>{} : std::vector{c.expected});
  }
}

}  // namespace
}  // namespace pulsedex
