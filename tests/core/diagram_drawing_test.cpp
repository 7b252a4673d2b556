// SPDX-License-Identifier: MIT
#include "core/diagram_drawing.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/error.h"
#include "support/recording_canvas.h"

namespace pulsedex {
namespace {

using testing::RecordingCanvas;
using testing::RecordingSink;

// Tests drive DiagramDrawing through tables and parameters filled in by hand, then read the result
// from a canvas that logs each call as a line of text and a sink that keeps messages. A test fills
// the tables first, calls Make for a drawing, and runs one step, such as TimeToX or DrawSegment,
// or a whole DrawDiagram pass. Most checks compare Strokes, which reduces the log to coordinates,
// so pen, font and text lines need checks on the log itself. The canvas keeps its log and font
// size between calls, so loops that draw several cases clear the log before each one.
class Drawing : public ::testing::Test {
 protected:
  Drawing() { ResetTables(tables); }

  // Call this after the tables and params are set up, and again after changing them. The drawing
  // writes to the fixture's canvas and sink, so those are where a test looks for results.
  DiagramDrawing Make(const std::string& separator = ".") {
    return DiagramDrawing(tables, params, separator, canvas, sink);
  }
  // Signals start at row 2, with the name in column 1, the type in column 2 and states from column
  // 3. The row count grows until at least one empty row follows, so row 2 needs a count of 4; it
  // never shrinks, so rows can be overwritten in a loop.
  void AddSignal(int row, const std::string& name, const std::string& type) {
    tables.Signals.SetCell(1, row, name);
    tables.Signals.SetCell(2, row, type);
    if (tables.Signals.RowCount() <= row + 1) tables.Signals.SetRowCount(row + 2);
  }
  // Annotations start at row 1 and fill columns 1 to 5 in the order start signal, start time, end
  // signal, end time, label. An empty growth row is kept after the last one, and it matters: its
  // empty start signal counts as an annotation of unnamed signals.
  void AddTiming(int row, const std::string& from, const std::string& ts, const std::string& to,
                 const std::string& te, const std::string& label = "") {
    const std::string cells[] = {from, ts, to, te, label};
    for (int c = 0; c < 5; ++c) tables.Timings.SetCell(c + 1, row, cells[c]);
    if (tables.Timings.RowCount() <= row + 1) tables.Timings.SetRowCount(row + 2);
  }
  // The strokes of the log as "x,y x,y; x,y x,y", rectangles as "rect l,t,r,b".
  std::string Strokes() const {
    std::string out;
    for (const auto& line : canvas.log) {
      // A move opens a new stroke and each line extends the current one. Both prefixes are five
      // characters long, hence substr(5), while a rectangle keeps its prefix so that it can't be
      // mistaken for a stroke.
      if (line.starts_with("move ")) {
        out += (out.empty() ? "" : "; ") + line.substr(5);
      } else if (line.starts_with("line ")) {
        out += " " + line.substr(5);
      } else if (line.starts_with("rect ")) {
        out += (out.empty() ? "" : "; ") + line;
      }
    }
    return out;
  }

  DiagramTables tables;
  Parameters params;
  RecordingCanvas canvas;
  RecordingSink sink;
};

// One conversion: scale is text read with the given decimal separator, and x is the expected
// pixel, including the origin at 50.
struct TimeCase {
  const char* name;
  const char* scale;
  const char* separator;
  int32_t t;
  int32_t x;
};

// The result is 50 plus the low 32 bits of the truncated product. For scale 2.5 and time -3 the
// product -7.5 becomes -7, giving 43 and not 42. Twice 2147483647 is 4294967294, whose low 32 bits
// read as -2, giving 48. The two extreme scales sit on the edges of the signed 64-bit range, the
// last products that still convert.
TEST_F(Drawing, TimeToXTruncatesTowardZeroAndKeepsTheLow32Bits) {
  const TimeCase cases[] = {
      {"default scale at 0", "2", ".", 0, 50},
      {"default scale at 100", "2", ".", 100, 250},
      {"fraction truncated", "2.5", ".", 3, 57},
      {"negative truncated toward zero", "2.5", ".", -3, 43},
      {"comma locale", "2,5", ",", 3, 57},
      {"scale 0", "0", ".", 12345, 50},
      {"negative scale", "-1", ".", 5, 45},
      {"product wraps to -2", "2", ".", 2147483647, 48},
      {"lowest product that fits", "-9223372036854775808", ".", 1, 50},
      {"highest product that fits, truncated", "9223372036854775807.5", ".", 1, 49},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    params.Scale = c.scale;
    EXPECT_EQ(Make(c.separator).TimeToX(c.t), c.x);
  }
}

// Two different limits are covered. A product outside the signed 64-bit range is an invalid
// operation, even by one as in the second and third cases, while 1e4931 times 1000 already exceeds
// the extended floating-point range and overflows. The last two cases fail earlier, when the scale
// text is read.
TEST_F(Drawing, TimeToXFailsWithTheFloatingPointMessages) {
  const struct {
    const char* scale;
    const char* separator;
    int32_t t;
    const char* message;
  } cases[] = {
      {"1e30", ".", 1, "Invalid floating point operation"},
      {"-9223372036854775809", ".", 1, "Invalid floating point operation"},
      {"9223372036854775808", ".", 1, "Invalid floating point operation"},
      {"1e4931", ".", 1000, "Floating point overflow"},
      {"2.5", ",", 1, "'2.5' is not a valid floating point value"},
      {"abc", ".", 1, "'abc' is not a valid floating point value"},
  };
  for (const auto& c : cases) {
    params.Scale = c.scale;
    try {
      Make(c.separator).TimeToX(c.t);
      // Reached only when no exception was thrown, so a conversion that wrongly succeeds fails the
      // test too.
      ADD_FAILURE() << c.scale;
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// A band is 40 high plus 16 for each annotation starting at its signal, and the first band begins
// at y 25. A has one annotation, so 25 + 40 + 16 = 81. The tick strip below row 2 adds the text
// height plus 4, so B, with none, lies at 81 + 4 + t + 40. C has two and lies 72 below B.
TEST_F(Drawing, BandBaselinesFollowTheAnnotationCounts) {
  AddSignal(2, "A", "S");
  AddSignal(3, "B", "S");
  AddSignal(4, "C", "S");
  AddTiming(1, "A", "0", "A", "1");
  AddTiming(2, "C", "0", "C", "1");
  AddTiming(3, "C", "0", "C", "1");
  auto d = Make();
  canvas.SetFontSize(8);
  const int32_t t = RecordingCanvas::HeightFor(8);
  EXPECT_EQ(d.SignalBaseline("A"), 81);
  EXPECT_EQ(d.SignalBaseline("B"), 125 + t);
  EXPECT_EQ(d.SignalBaseline("C"), 197 + t);
  EXPECT_EQ(d.SignalBaseline("missing"), -1);
  EXPECT_EQ(d.SignalBaseline("a"), -1) << "names are case-sensitive";
  // The growth row has an empty name; empty start signals in Timings (its growth row) count.
  EXPECT_EQ(d.SignalBaseline(""), 197 + t + 40 + 16);
  // The level counts the earlier Timings rows that start at the same signal: row 2 precedes row 3
  // for C, and nothing precedes row 1.
  EXPECT_EQ(d.TimingLevel(3, "C"), 1);
  EXPECT_EQ(d.TimingLevel(1, "C"), 0);
  // The argument is a row of Signals, not of Timings; row 4 is C.
  EXPECT_EQ(d.TimingCountForSignal(4), 2);
}

// One stretch to draw: its state, the signal's type, the text of the stretch before it, and the
// strokes expected in the format of Strokes.
struct ShapeCase {
  const char* state;
  const char* type;
  const char* previous;
  std::string strokes;
};

// Marks at p = first, first + 4, ... while p <= last.
std::string Marks(int first, int last, const std::function<std::string(int)>& mark) {
  std::string out;
  // Both ends are included and the separator precedes each mark, so the result can be appended
  // directly to the strokes of the outline.
  for (int p = first; p <= last; p += 4) out += "; " + mark(p);
  return out;
}
std::string P(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// Baseline 100, Scale "2", times 0 and 20: xs 50, xe 90, h 4, levels 72 / 86 / 100.
std::vector<ShapeCase> ShapeCases() {
  // The two rails meet at mid level at both ends. This is the outline when the state before was
  // the opposite bit, U, X or Z.
  const std::string pointed = "50,86 54,72 86,72 90,86; 50,86 54,100 86,100 90,86";
  // The rails start 4 pixels before the stretch and don't meet there, so they join the previous
  // stretch without a crossing. This follows the same bit, S, or an unrecognised letter such as
  // the lower-case x.
  const std::string closed = "46,72 86,72 90,86; 46,100 86,100 90,86";
  // An X on a bus ends with its rails apart. After U or Z they open from mid level, and after 0, 1
  // or S they continue at both levels.
  const std::string x_bus_open = "50,86 54,72 94,72; 50,86 54,100 94,100";
  const std::string x_bus_closed = "46,72 86,72; 46,100 86,100";
  // These chevrons point left and start one step late, at 54, so that the first tip lands on 50
  // and not before the stretch.
  auto left_chevrons = Marks(54, 90, [](int p) {
    return P(p - 4, 86) + " " + P(p, 72) + "; " + P(p - 4, 86) + " " + P(p, 100);
  });
  // These point right and stop one step early, at 86, so that the last tip lands on 90.
  auto right_chevrons = Marks(50, 86, [](int p) {
    return P(p + 4, 86) + " " + P(p, 72) + "; " + P(p + 4, 86) + " " + P(p, 100);
  });
  // Both rails fall to mid level before the flat line. A bus coming from a driven state uses this,
  // and so does a single signal coming from X, since either level was possible.
  const std::string z_both = "46,72 50,86; 46,100 50,86; 50,86 90,86";
  return {
      {"0", "M", "1", pointed},
      {"0", "M", "U", pointed},
      {"0", "m", "X", pointed},
      {"0", "Mux", "Z", pointed},
      {"0", "M", "0", closed},
      {"0", "M", "S", closed},
      {"1", "M", "0", pointed},
      {"1", "M", "1", closed},
      {"1", "M", "x", closed},
      {"0", "S", "Z", "50,86 54,100 86,100"},
      {"0", "S", "1", "46,72 54,100 86,100"},
      {"0", "S", "0", "46,72 54,100 86,100"},
      {"1", "S", "Z", "50,86 54,72 86,72"},
      {"1", "S", "U", "46,100 54,72 86,72"},
      {"1", "М", "U", "46,100 54,72 86,72"},  // Cyrillic look-alike: a single signal
      {"1", "S", "1", "46,100 54,72 86,72"},
      {"S", "M", "0", "rect 50,72,90,102"},
      {"S", "S", "U", "rect 50,72,90,102"},
      {"X", "M", "U", x_bus_open + left_chevrons},
      {"X", "M", "Z", x_bus_open + left_chevrons},
      {"X", "M", "0", x_bus_closed + right_chevrons},
      {"X", "M", "1", x_bus_closed + right_chevrons},
      {"X", "M", "S", x_bus_closed + left_chevrons},
      {"X", "S", "1",
       "46,72 54,100 94,100; 46,72 86,72" +
           Marks(50, 86, [](int p) { return P(p - 4, 72) + " " + P(p + 4, 100); })},
      {"X", "S", "0",
       "54,72 46,100 86,100; 54,72 94,72" +
           Marks(54, 90, [](int p) { return P(p + 4, 72) + " " + P(p - 4, 100); })},
      {"Z", "M", "U", "50,86 90,86"},
      {"Z", "M", "1", z_both},
      {"Z", "M", "X", z_both},
      {"Z", "S", "X", z_both},
      {"Z", "S", "1", "46,72 50,86; 50,86 90,86"},
      {"Z", "S", "U", "46,100 50,86; 50,86 90,86"},
      {"Z", "S", "0", "46,100 50,86; 50,86 90,86"},
      {"U", "S", "0", ""},
      {"x", "M", "0", ""},
      {"2", "S", "1", ""},
  };
}

// The same row is overwritten for each case. Column 3 holds the start time 0 and column 4 the end
// time 20, which at the default scale span x 50 to 90.
TEST_F(Drawing, EverySegmentShape) {
  tables.Signals.SetCell(3, 1, "0");
  tables.Signals.SetCell(4, 1, "20");
  for (const auto& c : ShapeCases()) {
    SCOPED_TRACE(std::string(c.state) + " " + c.type + " after " + c.previous);
    canvas.log.clear();
    AddSignal(2, "A", c.type);
    tables.Signals.SetCell(3, 2, c.state);
    // The arguments are the signal row, the start and end columns, the baseline y and the text of
    // the previous stretch. The previous text is passed in, so no earlier stretch has to exist in
    // the table.
    Make().DrawSegment(2, 3, 4, 100, c.previous);
    EXPECT_EQ(Strokes(), c.strokes);
    ASSERT_GE(canvas.log.size(), 2u);
    // The pen and brush are put back even for states that draw nothing, such as U, so one stretch
    // can't change how the next is drawn.
    EXPECT_EQ(canvas.log[canvas.log.size() - 2], "pen 1");
    EXPECT_EQ(canvas.log.back(), "brush solid");
    EXPECT_TRUE(sink.messages.empty());
  }
}

// The recording canvas writes 6 pixels a character at the value size 8 and a line 12 high. A
// stretch from time 0 to 20 runs from x 50 to 90 with slopes 4 wide: 32 pixels between the
// slanted ends.
TEST_F(Drawing, BusValueIsABoxWithItsTextCentredInside) {
  // Text is centred on the stretch and at mid level: A5 is 12 wide, so x is 70 - 6 = 64 and y is
  // 86 - 6 = 80. End time 22 widens the room to 36, exactly six characters. ABCDEFG needs 42, so
  // it is cut to five characters and an ellipsis, which also counts as one character of 6 pixels.
  tables.Signals.SetCell(3, 1, "0");
  const struct {
    const char* name;
    const char* state;
    const char* end_time;
    const char* label;  // the text line, or "" for none
  } cases[] = {
      {"two characters", "A5", "20", "text 64,80 A5"},
      {"one character after =", "=7", "20", "text 67,80 7"},
      {"a leading = is not shown", "=A5", "20", "text 64,80 A5"},
      {"exactly as wide as the room", "ABCDEF", "22", "text 54,80 ABCDEF"},
      {"one character more is cut", "ABCDEFG", "22", "text 54,80 ABCDE…"},
      {"cut in a narrower box", "ABCDEFG", "20", "text 55,80 ABCD…"},
      {"only the ellipsis fits", "ABC", "7", "text 54,80 …"},
      {"not even the ellipsis fits", "AB", "5", ""},
      {"box turned inside out", "AB", "2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddSignal(2, "A", "M");
    tables.Signals.SetCell(3, 2, c.state);
    tables.Signals.SetCell(4, 1, c.end_time);
    // The label is written at size 8, so starting from a different size shows whether the drawing
    // puts the old one back.
    canvas.SetFontSize(10);
    canvas.log.clear();
    Make().DrawSegment(2, 3, 4, 100, "0");
    // The right edge at the default scale of 2. With end time 2 it is 54, and the upper rail then
    // runs backwards from 54 to 50; the outline is still drawn, but there is no room for text.
    const int32_t xe = 50 + 2 * std::stoi(c.end_time);
    // Always opening with a cross, whatever came before.
    EXPECT_EQ(Strokes(), "50,86 54,72 " + std::to_string(xe - 4) + ",72 " + std::to_string(xe) +
                             ",86; 50,86 54,100 " + std::to_string(xe - 4) + ",100 " +
                             std::to_string(xe) + ",86");
    std::vector<std::string> texts;
    for (const auto& line : canvas.log) {
      if (line.starts_with("text ")) texts.push_back(line);
    }
    const std::string label = c.label;
    EXPECT_EQ(texts, label.empty() ? std::vector<std::string>{} : std::vector{label});
    // The label's size is the pass's business only while the label is written.
    ASSERT_GE(canvas.log.size(), 3u);
    // The size is restored just before the two closing pen and brush lines, and this holds for the
    // cases without a label as well.
    EXPECT_EQ(canvas.log[canvas.log.size() - 3], "size 10");
    EXPECT_EQ(canvas.FontSize(), 10);
  }
}

// A value is a value like "0" and "1" to the stretch after it; a single signal reads only the
// first character of a text, as it always did.
TEST_F(Drawing, ValuesDrawLikeTheLettersTheyStandFor) {
  // Each case draws a reference stretch with plain letters first and then expects the identical
  // log for the value. A 1 after the bus value =1 must look like a 1 after 0: the value is not the
  // letter 1, so the rails cross.
  tables.Signals.SetCell(3, 1, "0");
  tables.Signals.SetCell(4, 1, "20");
  const struct {
    const char* type;
    const char* state;
    const char* previous;
    const char* like_state;
    const char* like_previous;
  } cases[] = {
      {"M", "0", "A5", "0", "1"}, {"M", "1", "=1", "1", "0"}, {"M", "X", "A5", "X", "0"},
      {"M", "Z", "A5", "Z", "0"}, {"S", "10", "U", "1", "U"}, {"S", "0", "1A", "0", "1"},
      {"S", "A5", "U", "A", "U"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + c.type + " after " + c.previous);
    AddSignal(2, "A", c.type);
    tables.Signals.SetCell(3, 2, c.like_state);
    canvas.log.clear();
    Make().DrawSegment(2, 3, 4, 100, c.like_previous);
    // Copied, because the log is cleared before the second drawing.
    const std::vector<std::string> like = canvas.log;
    tables.Signals.SetCell(3, 2, c.state);
    canvas.log.clear();
    Make().DrawSegment(2, 3, 4, 100, c.previous);
    EXPECT_EQ(canvas.log, like);
  }
}

// The half width is twice the scale, truncated, and at least 3. Scale 2.9 gives 5.8 and so 5: the
// edge runs from 45 to 55, and the line ends at 79 - 5 = 74. At scale 0 both ends are at 50, so
// the line runs back from 53 to 47.
TEST_F(Drawing, SlopeHalfWidthFollowsTheScale) {
  tables.Signals.SetCell(3, 1, "0");
  tables.Signals.SetCell(4, 1, "10");
  AddSignal(2, "A", "S");
  tables.Signals.SetCell(3, 2, "1");
  const struct {
    const char* scale;
    std::string strokes;
  } cases[] = {
      {"1", "47,100 53,72 57,72"},    // h 2 raised to 3
      {"2.9", "45,100 55,72 74,72"},  // h 5 from 5.8
      {"0", "47,100 53,72 47,72"},    // every time at 50
  };
  for (const auto& c : cases) {
    canvas.log.clear();
    params.Scale = c.scale;
    Make().DrawSegment(2, 3, 4, 100, "U");
    EXPECT_EQ(Strokes(), c.strokes) << c.scale;
  }
}

// In the first case the stretch ends at 50 + 2 * 1073741798 = 2147483646. The last mark is centred
// there, and its right end, 4 further, passes 2147483647 and becomes -2147483646. The second case
// starts exactly at the lowest 32-bit value, so its first left end wraps to 2147483644.
TEST_F(Drawing, HatchMarksWhoseEndsWrapAroundKeepTheirOwnPlaces) {
  // Near the ends of the 32-bit range one end of a mark wraps to the other side; the marks
  // before that are copies of one another, the wrapped ones are not.
  const struct {
    const char* name;
    const char* start_time;
    const char* end_time;
    const char* previous;
    std::string hatch;
  } cases[] = {
      {"right end wraps at the top", "1073741788", "1073741798", "0",
       "2147483634,72 2147483626,100; 2147483638,72 2147483630,100; "
       "2147483642,72 2147483634,100; 2147483646,72 2147483638,100; "
       "-2147483646,72 2147483642,100"},
      {"left end wraps at the bottom", "-1073741849", "-1073741841", "1",
       "2147483644,72 -2147483644,100; -2147483648,72 -2147483640,100; "
       "-2147483644,72 -2147483636,100; -2147483640,72 -2147483632,100"},
  };
  for (const auto& c : cases) {
    canvas.log.clear();
    tables.Signals.SetCell(3, 1, c.start_time);
    tables.Signals.SetCell(4, 1, c.end_time);
    AddSignal(2, "A", "S");
    tables.Signals.SetCell(3, 2, "X");
    Make().DrawSegment(2, 3, 4, 100, c.previous);
    // Only the tail is compared, because the rails of the X come before the hatch. The leading
    // separator makes sure the first expected mark is a whole stroke.
    EXPECT_TRUE(Strokes().ends_with("; " + c.hatch)) << c.name << ": " << Strokes();
  }
}

TEST_F(Drawing, UnreadableStretchIsReportedThenDrawnWithWhatWasRead) {
  tables.Signals.SetCell(5, 1, "40");
  AddSignal(3, "B", "S");
  tables.Signals.SetCell(5, 3, "1");
  // The end time is left at 0 when this fails, so the stretch runs backwards from x 130 to x 50.
  // The start time was already read, which is why the message shows 40 and an empty end.
  params.DrawEndTime = "abc";
  // Past the last column the end time comes from DrawEndTime, which does not convert.
  Make().DrawSegment(3, 5, 24, 100, "U");
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(sink.messages[0],
            "Shit happens, Row=3, StartColumn=5, EndColumn=24, State=1, StartTime=40, EndTime=");
  EXPECT_EQ(Strokes(), "126,100 134,72 46,72");

  sink.messages.clear();
  canvas.log.clear();
  // The state is read before the type, so a 1 is still drawn here, but the start time 40 is no
  // longer reached and both ends lie at x 50.
  tables.Signals.SetCell(2, 3, "");  // empty type: nothing else is read
  Make().DrawSegment(3, 5, 24, 100, "U");
  ASSERT_EQ(sink.messages.size(), 1u);
  EXPECT_EQ(Strokes(), "46,100 54,72 46,72") << "drawn as a single signal with both times 0";
}

// The exact order of a pass: font and background, signal name, axes, ticks with their labels, then
// the stretches. With one signal and no annotations the baseline is 65, so the high level is 37.
// The second stretch starts at 66,37, where the first ended, so the two edges join.
TEST_F(Drawing, WholePassOfOneSignal) {
  params.DrawEndTime = "20";
  params.DrawStep = "10";
  tables.Signals.SetCell(3, 1, "0");
  tables.Signals.SetCell(4, 1, "10");
  AddSignal(2, "A", "S");
  tables.Signals.SetCell(3, 2, "1");
  tables.Signals.SetCell(4, 2, "0");
  Make().DrawDiagram(784, 477);
  const std::vector<std::string> expected = {
      "font Arial",    "brush color",  "fill 0,0,784,477", "size 10",    "text 41,27 A",
      "move 50,25",    "line 50,67",   "line 92,67",       "move 50,65", "line 50,69",
      "size 7",        "text 48,69 0", "move 70,65",       "line 70,69", "size 7",
      "text 65,69 10", "move 90,65",   "line 90,69",       "size 7",     "text 85,69 20",
      "pen 2",         "move 46,65",   "line 54,37",       "line 66,37", "pen 1",
      "brush solid",   "pen 2",        "move 66,37",       "line 74,65", "line 86,65",
      "pen 1",         "brush solid",
  };
  EXPECT_EQ(canvas.log, expected);
  // The label height decides how much room the tick strip takes, so it has to be measured at the
  // labels' own size 7.
  EXPECT_EQ(canvas.measured_sizes, std::vector<int32_t>{7}) << "the strip after row 2";
}

// Column 3 draws nothing, since a signal is taken to be U before its first state. The 1 in column
// 4 lasts through the blank in column 5, so it spans times 10 to 30, x 70 to 110. The last stretch
// has no column after it and runs to the end time 100, x 250.
TEST_F(Drawing, StretchesEndAtTheNextDifferentText) {
  tables.Signals.SetCell(3, 1, "0");
  tables.Signals.SetCell(4, 1, "10");
  tables.Signals.SetCell(5, 1, "20");
  tables.Signals.SetCell(6, 1, "30");
  AddSignal(2, "A", "S");
  // "U" first is no change; " " and a repeat continue; "1 " differs from "1".
  const char* states[] = {"U", "1", " ", "1 "};
  for (int c = 0; c < 4; ++c) tables.Signals.SetCell(3 + c, 2, states[c]);
  params.DrawStep = "0";  // no ticks
  Make().DrawDiagram(10, 10);
  std::string strokes = Strokes();
  // Axes, then the stretch 4..6 from "U" and the stretch 6..end from "1".
  EXPECT_EQ(strokes, "50,25 50,67 252,67; 66,65 74,37 106,37; 106,65 114,37 246,37");
}

// Three columns merge into one box from x 50 to 110, so the value is written once, centred at 80.
// The 0 after it opens with a cross, because the stretch before was a value and not another 0.
TEST_F(Drawing, AValueRunsUntilItsTextChangesAndTheNextStretchSeesItWhole) {
  params.DrawEndTime = "40";
  params.DrawStep = "0";  // no ticks
  AddSignal(2, "A", "M");
  const char* states[] = {"A5", "A5", " ", "0"};
  for (int c = 0; c < 4; ++c) {
    tables.Signals.SetCell(3 + c, 1, std::to_string(c * 10));
    tables.Signals.SetCell(3 + c, 2, states[c]);
  }
  Make().DrawDiagram(10, 10);
  EXPECT_EQ(Strokes(),
            "50,25 50,67 132,67; 50,51 54,37 106,37 110,51; 50,51 54,65 106,65 110,51; "
            "110,51 114,37 126,37 130,51; 110,51 114,65 126,65 130,51");
  // With the baseline at 65 the middle is 51, and half of the 12 pixel line above it gives y 45.
  EXPECT_NE(std::find(canvas.log.begin(), canvas.log.end(), "text 74,45 A5"), canvas.log.end());
}

// Text heights depend on the current font size, and the pass changes that size several times.
// Moving a measurement before or after a size change would shift positions, so the sequence of
// sizes is fixed here. The starting size 8 is the one the comment is measured at.
TEST_F(Drawing, EachMeasurementSeesTheFontOfItsMoment) {
  AddSignal(2, "A", "S");
  AddSignal(3, "B", "S");
  AddTiming(1, "B", "0", "B", "10", "%t ns %t");
  AddTiming(2, "B", "0", "A", "10");
  tables.Comments.SetCell(0, 1, "B");
  tables.Comments.SetCell(1, 1, "5");
  tables.Comments.SetCell(2, 1, "note");
  tables.Comments.SetRowCount(3);
  canvas.SetFontSize(8);
  Make().DrawDiagram(784, 477);
  // Strip after row 2 (7), first annotation's two baselines (10, left by row 3), its label (7),
  // the second annotation's start baseline, label and rising extension lines (7), the comment's
  // baseline and height (8).
  EXPECT_EQ(canvas.measured_sizes, (std::vector<int32_t>{7, 10, 10, 7, 7, 7, 7, 8, 8}));
  bool label_seen = false;
  for (const auto& line : canvas.log) label_seen |= line.ends_with(" 10 ns %t");
  EXPECT_TRUE(label_seen) << "only the first %t is replaced";
  EXPECT_EQ(canvas.FontSize(), 8);
}

// The annotation's start time is converted only after the signals and ticks are drawn, so the
// exception leaves those in the log. The old font size is not put back on this path, so a caller
// can't rely on it after a failure.
TEST_F(Drawing, FailingPassKeepsWhatWasDrawnAndTheFontSize) {
  AddSignal(2, "A", "S");
  AddTiming(1, "A", "abc", "A", "10");
  try {
    Make().DrawDiagram(784, 477);
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
  }
  EXPECT_EQ(canvas.FontSize(), 7) << "the tick labels set it";
  EXPECT_EQ(canvas.log.back(), "text 243,85 100");
}

// After t = 2^30 the next step would be 2^31, one above the largest 32-bit time, so the loop has
// to end there and must not wrap to a negative time that is again below the end. Scale 0 puts each
// tick at x 50, which lets one string count them.
TEST_F(Drawing, HugeEndTimeStopsTheTickLoop) {
  AddSignal(3, "B", "S");  // not row 2: no labels, so only strokes are logged
  params.DrawEndTime = "2147483647";
  params.DrawStep = "1073741824";
  params.Scale = "0";
  Make().DrawDiagram(1, 1);
  int ticks = 0;
  for (const auto& line : canvas.log) ticks += line == "line 50,69" ? 1 : 0;
  EXPECT_EQ(ticks, 2) << "t = 0 and 2^30; 2^31 does not fit";
}

// The first annotation is only 8 pixels wide, so its heads sit outside with tails 8 pixels long;
// the second is 40 wide and its heads point outward from within. A level lifts the line by 16,
// from 59 to 43.
TEST_F(Drawing, AnnotationHeadsAndExtensionLines) {
  AddSignal(2, "A", "S");
  AddTiming(1, "A", "0", "A", "4");         // 8 pixels apart: outside heads
  AddTiming(2, "A", "0", "missing", "20");  // end signal missing: rising extension lines
  // Without ticks the log holds fewer strokes, and the searched sequences can't be interrupted by
  // them.
  params.DrawStep = "0";
  Make().DrawDiagram(1, 1);
  const std::string s = Strokes();
  // Two annotations start at A, so its baseline is 97; slot 0: yA = 57, dimension line at 59.
  EXPECT_NE(s.find("50,59 58,59; 50,59 46,61; 50,59 46,57; 50,59 42,59; "
                   "58,59 62,61; 58,59 62,57; 58,59 66,59; 50,57 50,97; 58,57 58,97"),
            std::string::npos)
      << s;
  // Slot 1: yA = 41; yE = -1, so the lines rise from 97 to -1 - 56 = -57.
  EXPECT_NE(s.find("50,43 90,43; 50,43 54,45; 50,43 54,41; 90,43 86,45; 90,43 86,41; "
                   "50,97 50,-57; 90,97 90,-57"),
            std::string::npos)
      << s;
}

}  // namespace
}  // namespace pulsedex
