// SPDX-License-Identifier: MIT
#include "core/diagram_model.h"

#include <gtest/gtest.h>

#include <random>

#include "core/diagram_drawing.h"
#include "core/error.h"
#include "support/recording_canvas.h"

namespace pulsedex {
namespace {

using testing::RecordingCanvas;
using testing::RecordingSink;

// Signals with times 0, 10, 20, ... in columns 3 onward and one row per entry of `rows`:
// name, type and states.
struct Row {
  std::string name;
  std::string type;
  // Entry i goes to column 3 + i. A row may have fewer entries than there are time columns.
  std::vector<std::string> states;
};

// Builds a table with two rows above the signals, and an empty growth row and growth column at the
// ends. Four time columns give 8 columns in all: 0 to 2 before the times, 3 to 6 for them, and 7
// for growth.
DiagramTables SignalsOf(const std::vector<Row>& rows, int32_t columns) {
  DiagramTables t;
  ResetTables(t);
  t.Signals.SetColCount(3 + columns + 1);  // and the growth column
  t.Signals.SetRowCount(2 + static_cast<int32_t>(rows.size()) + 1);
  // Row 1 holds the times. The growth column gets none.
  for (int32_t c = 0; c < columns; ++c) t.Signals.SetCell(3 + c, 1, std::to_string(c * 10));
  for (size_t i = 0; i < rows.size(); ++i) {
    const int32_t r = 2 + static_cast<int32_t>(i);
    t.Signals.SetCell(1, r, rows[i].name);
    t.Signals.SetCell(2, r, rows[i].type);
    for (size_t c = 0; c < rows[i].states.size(); ++c) {
      t.Signals.SetCell(3 + static_cast<int32_t>(c), r, rows[i].states[c]);
    }
  }
  return t;
}

// "start-end state<previous" per stretch, the state as its letter or "=value".
std::string Describe(const DiagramModel& model, const DiagramModel::Signal& signal) {
  // The text before "<" is what the stretch shows and the text after it is the previous stretch's
  // whole text. The "(value)" mark comes from previous_state, which tells a previous bus value
  // from a letter with similar text.
  std::string out;
  for (const DiagramModel::Stretch& s : model.Stretches(signal)) {
    if (!out.empty()) out += ' ';
    out += std::to_string(s.start_column) + "-" + std::to_string(s.end_column) + " ";
    // A value is present only for a bus text that is not a single letter, and it no longer has its
    // leading "=", so the cell "=0" is described as "=0" and "A5" as "=A5".
    out += s.value ? "=" + std::string(*s.value) : std::string(s.letter);
    out += "<" + std::string(s.previous);
    if (s.previous_state == SignalState::kValue) out += "(value)";
  }
  return out;
}

// Blank cells and repeats extend the current stretch, and texts are compared exactly, so "1 "
// starts a new one. The last stretch ends one past the column count, 9 for 8 columns, which makes
// its end time come from the parameters.
TEST(DiagramModel, StretchesOfARow) {
  // Four time columns: 3..6; the growth column is 7, so the last stretch ends at 9.
  const struct {
    const char* name;
    Row row;
    const char* expected;
  } cases[] = {
      {"a leading U is no change", {"A", "S", {"U", "1", "", "0"}}, "4-6 1<U 6-9 0<1"},
      {"blanks and repeats continue", {"A", "S", {"1", " ", "1", ""}}, "3-9 1<U"},
      {"a trailing blank is another text", {"A", "S", {"1", "1 ", "", ""}}, "3-4 1<U 4-9 1<1"},
      {"a single signal shows a value's first letter", {"A", "S", {"10", "0"}}, "3-4 1<U 4-9 0<10"},
      {"a bus value runs until its text changes",
       {"A", "M", {"A5", "A5", "A6", "=0"}},
       "3-5 =A5<U 5-6 =A6<A5(value) 6-9 =0<A6(value)"},
      {"a bus letter after a value", {"A", "m", {"A5", "Z"}}, "3-4 =A5<U 4-9 Z<A5(value)"},
      {"no states, no stretches", {"A", "S", {"", " ", "U"}}, ""},
      {"an unnamed row has stretches too", {"", "", {"X"}}, "3-9 X<U"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DiagramTables tables = SignalsOf({c.row}, 4);
    const DiagramModel model(tables, {}, ".");
    // Asserted, because the next line indexes the first signal.
    ASSERT_EQ(model.Signals().size(), 2u) << "the row and the empty growth row";
    EXPECT_EQ(Describe(model, model.Signals()[0]), c.expected);
  }
}

// An upper-case S is a box, while a lower-case x is not taken for X. AB is longer than one
// character, so on a bus it is a value.
TEST(DiagramModel, StretchStatesFollowTheTypeAndTheLetter) {
  const DiagramTables tables = SignalsOf({{"A", "M", {"S", "x", "AB"}}}, 3);
  const DiagramModel model(tables, {}, ".");
  std::vector<SignalState> states;
  for (const auto& s : model.Stretches(model.Signals()[0])) states.push_back(s.state);
  EXPECT_EQ(states, (std::vector{SignalState::kBox, SignalState::kOther, SignalState::kValue}));
}

// A reading keeps the cell's text together with either its value or its failure. Building the
// model therefore doesn't throw on bad text; the exception comes when Get is called on a failed
// reading, with the message the drawing would give.
TEST(DiagramModel, ReadingsKeepTheirTextAndTheBuildsMessage) {
  DiagramTables tables = SignalsOf({{"A", "S", {"1"}}}, 2);
  // A leading $ marks hexadecimal, so this cell is 16 + 15 = 31.
  tables.Signals.SetCell(4, 1, "$1F");
  // The fields are the scale, the end time and the step, in that order.
  Parameters parameters{"2,5", "x", "20"};
  const DiagramModel comma(tables, parameters, ",");
  EXPECT_EQ(comma.Scale().value(), 2.5L);
  const DiagramModel point(tables, parameters, ".");
  EXPECT_FALSE(point.Scale().ok());
  EXPECT_EQ(point.Scale().FailureMessage(), "'2,5' is not a valid floating point value");
  EXPECT_EQ(point.DrawEndTime().FailureMessage(), "'x' is not a valid integer value");
  try {
    point.DrawEndTime().Get();
    FAIL();
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
  }
  EXPECT_EQ(point.ColumnTime(4).value(), 31);
  EXPECT_EQ(point.ColumnTime(3).value(), 0);
  // A column at or beyond the count stands for the end of the diagram, so its text is that of the
  // end time. A negative column reads as empty.
  EXPECT_EQ(point.ColumnTime(tables.Signals.ColCount()).text(), "x") << "past the end";
  EXPECT_EQ(point.ColumnTime(-1).text(), "");
}

// The names repeat on purpose. A lookup returns the first row with the name, but the annotation
// count belongs to the name, so both rows named A report 2. The row without a start signal is left
// out of the annotations yet counts for the unnamed signal.
TEST(DiagramModel, NamesAnnotationsAndComments) {
  DiagramTables tables = SignalsOf({{"A", "S", {}}, {"", "", {}}, {"A", "M", {}}}, 1);
  const char* timings[][5] = {
      {"A", "5", "B", "25", "%t ns %t"}, {"", "1", "A", "2", ""}, {"A", "0", "A", "x", "w"}};
  // Exactly the three filled rows after row 0, with no growth row. An extra empty row would raise
  // the unnamed signal's count from 1 to 2.
  tables.Timings.SetRowCount(4);
  for (int32_t i = 0; i < 3; ++i) {
    for (int32_t c = 0; c < 5; ++c) tables.Timings.SetCell(c + 1, i + 1, timings[i][c]);
  }
  tables.Comments.SetRowCount(4);
  const char* comments[][3] = {{"A", " ", "skipped"}, {"", "7", "on the unnamed row"}};
  for (int32_t i = 0; i < 2; ++i) {
    for (int32_t c = 0; c < 3; ++c) tables.Comments.SetCell(c, i + 1, comments[i][c]);
  }
  const DiagramModel model(tables, {}, ".");

  EXPECT_EQ(model.SignalNamed("A")->row, 2) << "the first row bearing it";
  EXPECT_EQ(model.SignalNamed("")->row, 3);
  EXPECT_EQ(model.SignalNamed("a"), nullptr);
  EXPECT_EQ(model.Signals()[2].annotations, 2) << "every row named A has A's count";
  EXPECT_EQ(model.Signals()[1].annotations, 1);

  ASSERT_EQ(model.Annotations().size(), 2u) << "the row without a start signal is not drawn";
  const auto& first = model.Annotations()[0];
  // The first %t becomes the difference of the times, 25 - 5 = 20, and the second stays as it is.
  EXPECT_EQ(first.Label(), "20 ns %t");
  EXPECT_EQ(first.level, 0);
  const auto& second = model.Annotations()[1];
  EXPECT_EQ(second.row, 3);
  // One earlier annotation, in row 1, starts at A. The end time x doesn't convert, but the
  // annotation is still listed.
  EXPECT_EQ(second.level, 1);
  EXPECT_FALSE(second.end_time.ok());

  ASSERT_EQ(model.Comments().size(), 1u) << "a blank time is not drawn";
  // An empty signal name doesn't exclude a comment, because an unnamed row can be looked up too.
  EXPECT_EQ(model.Comments()[0].row, 2);
  EXPECT_EQ(model.Comments()[0].time.value(), 7);
}

std::string PlaceText(const ConversionFailure& f) {
  // Indexed by the enumerator's value, so the names must stay in the order of the source
  // enumeration.
  const char* sources[] = {"Parameters", "Signals", "Timings", "Comments"};
  return std::string(sources[static_cast<int>(f.place.source)]) + " " +
         std::to_string(f.place.row) + "," + std::to_string(f.place.column) +
         (f.stops_build ? " stop: " : " message: ") + f.message;
}

// The order matters because the first stopping failure decides which error ends a build. The
// parameters come first, with the end time ahead of the scale, then the stretches row by row, then
// annotations and comments. The bad time "ten" is listed once for each stretch that uses it, as
// the end of one and the start of the next, and never on its own.
TEST(DiagramModel, FailuresInTheOrderTheBuildMeetsThem) {
  DiagramTables tables = SignalsOf({{"", "S", {"1"}}, {"A", "S", {"1", "0"}}, {"B", "", {"Z"}}}, 2);
  tables.Signals.SetCell(4, 1, "ten");
  tables.Timings.SetRowCount(3);
  const char* timing[] = {"A", "t0", "B", "t1", ""};
  for (int32_t c = 0; c < 5; ++c) tables.Timings.SetCell(c + 1, 1, timing[c]);
  tables.Comments.SetRowCount(3);
  tables.Comments.SetCell(1, 1, "c");
  // The end time e fails as well, so the stretches that run to the end, in rows 3 and 4, report an
  // empty EndTime besides the parameter's own failure.
  const DiagramModel model(tables, {"s", "e", "d"}, ".");
  std::vector<std::string> got;
  for (const auto& f : model.Failures()) got.push_back(PlaceText(f));
  const std::vector<std::string> expected = {
      "Parameters -1,1 stop: 'e' is not a valid integer value",
      "Parameters -1,0 stop: 's' is not a valid floating point value",
      "Parameters -1,2 stop: 'd' is not a valid integer value",
      // The unnamed row is not drawn, so its stretch is not read.
      "Signals 3,3 message: Shit happens, Row=3, StartColumn=3, EndColumn=4, State=1, "
      "StartTime=0, EndTime=ten",
      "Signals 3,4 message: Shit happens, Row=3, StartColumn=4, EndColumn=7, State=0, "
      "StartTime=ten, EndTime=",
      "Signals 4,3 message: Shit happens, Row=4, StartColumn=3, EndColumn=7, State=Z, "
      "StartTime=0, EndTime=",
      "Timings 1,2 stop: 't0' is not a valid integer value",
      "Timings 1,4 stop: 't1' is not a valid integer value",
      "Comments 1,1 stop: 'c' is not a valid integer value",
  };
  EXPECT_EQ(got, expected);
}

// Tables full of texts that do not convert: the build of the tables as the program runs it must
// show the segment messages the model lists before its first stop, and stop there.
TEST(DiagramModel, TheBuildStopsAtTheFirstFailureTheModelLists) {
  // The seed is fixed and the generator's sequence is defined by the standard, so each run builds
  // the same tables and a failing round can be repeated by its number.
  std::mt19937 rng(20261217);
  const char* numbers[] = {"0", "10", "20", "35", "", " ", "x", "1.5", "$A"};
  const char* names[] = {"", "A", "B"};
  const char* types[] = {"S", "M", ""};
  const char* states[] = {"", " ", "0", "1", "X", "Z", "U", "A5"};
  auto pick = [&](auto& options) { return std::string(options[rng() % std::size(options)]); };
  int stopped = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    DiagramTables t;
    ResetTables(t);
    t.Signals.SetColCount(7);
    t.Signals.SetRowCount(5);
    // About a quarter of the times are blank. The others get a leading 1, so "0" gives 10 and "x"
    // gives 1x, which doesn't convert.
    for (int32_t c = 3; c < 6; ++c) t.Signals.SetCell(c, 1, rng() % 4 ? "1" + pick(numbers) : "");
    for (int32_t r = 2; r < 4; ++r) {
      t.Signals.SetCell(1, r, pick(names));
      t.Signals.SetCell(2, r, pick(types));
      // States also go into column 6, the growth column, which has no time.
      for (int32_t c = 3; c < 7; ++c) t.Signals.SetCell(c, r, pick(states));
    }
    t.Timings.SetRowCount(3);
    t.Timings.SetCell(1, 1, pick(names));
    t.Timings.SetCell(2, 1, pick(numbers));
    t.Timings.SetCell(3, 1, pick(names));
    t.Timings.SetCell(4, 1, pick(numbers));
    t.Comments.SetRowCount(3);
    t.Comments.SetCell(0, 1, pick(names));
    t.Comments.SetCell(1, 1, pick(numbers));
    // With "." as separator "2,0" doesn't convert, and neither do "end" or the empty step. Each is
    // picked about once in five rounds, so many rounds get past the parameters.
    const Parameters p{rng() % 5 ? "2" : "2,0", rng() % 5 ? "60" : "end", rng() % 5 ? "20" : ""};

    std::string first_stop;
    std::vector<std::string> listed_messages;
    for (const auto& f : DiagramModel(t, p, ".").Failures()) {
      // Messages after the first stop are not collected, because a build that has stopped can't
      // show them.
      if (f.stops_build) {
        first_stop = f.message;
        break;
      }
      listed_messages.push_back(f.message);
    }
    RecordingCanvas canvas;
    RecordingSink sink;
    std::string thrown;
    // Measuring comes before drawing, as in a real build, and may already throw; the drawing is
    // then skipped.
    try {
      DiagramDrawing drawing(t, p, ".", canvas, sink);
      drawing.MeasureSurfaceNeed();
      drawing.DrawDiagram(100, 100);
    } catch (const ConvertError& e) {
      thrown = e.what();
    }
    // Both strings are empty when the build runs through and the model lists no stop, so this also
    // catches a stop that only one of the two reports.
    ASSERT_EQ(thrown, first_stop);
    ASSERT_EQ(sink.messages, listed_messages);
    stopped += thrown.empty() ? 0 : 1;
  }
  // Guards the test itself: if nearly all of the 400 rounds stopped, or hardly any, one side of
  // the comparison would go untested.
  EXPECT_GT(stopped, 100) << "the cases should stop often";
  EXPECT_LT(stopped, 350) << "and often not";
}

// The revision number is what tells the cache that the tables or parameters changed. Get doesn't
// compare them, so a caller that changes a text without a new revision keeps the old reading, as
// the "2,5" under revision 2 shows. The separator is compared, because it changes how the same
// text converts.
TEST(DiagramModelCache, BuildsOncePerRevision) {
  DiagramTables tables = SignalsOf({{"A", "S", {"1"}}}, 1);
  DiagramModelCache cache;
  const DiagramModel* first = &cache.Get(1, tables, {}, ".");
  EXPECT_EQ(&cache.Get(1, tables, {}, "."), first);
  EXPECT_EQ(first->Signals().size(), 2u);

  tables.Signals.SetRowCount(5);
  const DiagramModel& second = cache.Get(2, tables, {}, ".");
  // Five rows leave rows 2 to 4 as signals.
  EXPECT_EQ(second.Signals().size(), 3u) << "the next revision reads the tables again";
  EXPECT_TRUE(cache.Get(2, tables, {"2,5"}, ".").Scale().ok()) << "the revision's texts are kept";
  EXPECT_FALSE(cache.Get(3, tables, {"2,5"}, ".").Scale().ok());
  EXPECT_TRUE(cache.Get(3, tables, {"2,5"}, ",").Scale().ok()) << "another separator, read again";
}

// A revision made by a change no model reads (the build's flag) keeps the model; one after an
// unseen revision does not.
TEST(DiagramModelCache, FollowsOnlyTheRevisionRightAfterItsOwn) {
  DiagramTables tables = SignalsOf({{"A", "S", {"1"}}}, 1);
  DiagramModelCache cache;
  const DiagramModel* first = &cache.Get(1, tables, {}, ".");
  tables.DiagramBuilt = true;
  // Moves the cached model from revision 1 to 2 without a rebuild. This may be called only for a
  // change that leaves the model's inputs as they were.
  cache.Follow(2);
  EXPECT_EQ(&cache.Get(2, tables, {}, "."), first);

  tables.Signals.SetRowCount(5);  // revision 3, which the cache never saw
  // The cache is at revision 2, so 4 is not the next one and the call leaves it there. Without
  // that check the model with two signals would be served as revision 4.
  cache.Follow(4);
  EXPECT_EQ(cache.Get(4, tables, {}, ".").Signals().size(), 3u);
}

// A long pass that handles events holds its model while a listener reads the next revision.
TEST(DiagramModelCache, AHeldModelOutlivesTheNextRevision) {
  const DiagramTables tables = SignalsOf({{"A", "S", {"1"}}}, 1);
  DiagramModelCache cache;
  cache.Get(1, tables, {}, ".");
  // Shares ownership of the model, so replacing it in the cache doesn't destroy it. A plain
  // reference from Get gives no such hold.
  const std::shared_ptr<const DiagramModel> held = cache.Current();
  const DiagramTables next = SignalsOf({{"B", "S", {"0"}}}, 1);
  EXPECT_NE(cache.Get(2, next, {}, ".").SignalNamed("B"), nullptr);
  // Checked first, since the two lookups below prove something only if the cache has really moved
  // on to another model.
  ASSERT_NE(held, cache.Current());
  EXPECT_NE(held->SignalNamed("A"), nullptr);
  EXPECT_EQ(held->SignalNamed("B"), nullptr);
}

}  // namespace
}  // namespace pulsedex
