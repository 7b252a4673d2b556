// SPDX-License-Identifier: MIT
#include "interop/wavejson.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "core/signal_state.h"
#include "core/text.h"
#include "table_probe.h"

namespace pulsedex::interop {
namespace {

using testing::ChangesAt;
using testing::RowNamed;
using testing::StateAt;

struct Sketch {
  std::vector<std::string> times;
  // name, type, then one state per time ("" leaves the cell empty)
  std::vector<std::vector<std::string>> signals;
  std::vector<std::vector<std::string>> timings;   // start, start time, end, end time, label
  std::vector<std::vector<std::string>> comments;  // signal, time, text
  Parameters parameters;
};

// The tables as a user leaves them after typing the sketch cell by cell: the editing rules grow
// the tables and write the header copies.
DiagramTables Type(const Sketch& sketch) {
  DiagramTables t;
  ResetTables(t);
  auto type = [&](TableId id, int col, int row, const std::string& text) {
    if (!text.empty()) CommitEdit(t, id, col, row, text);
  };
  for (size_t i = 0; i < sketch.times.size(); ++i) {
    type(TableId::kSignals, static_cast<int>(3 + i), 1, sketch.times[i]);
  }
  for (size_t r = 0; r < sketch.signals.size(); ++r) {
    for (size_t c = 0; c < sketch.signals[r].size(); ++c) {
      type(TableId::kSignals, static_cast<int>(1 + c), static_cast<int>(2 + r),
           sketch.signals[r][c]);
    }
  }
  for (size_t r = 0; r < sketch.timings.size(); ++r) {
    for (size_t c = 0; c < 5; ++c) {
      type(TableId::kTimings, static_cast<int>(1 + c), static_cast<int>(1 + r),
           sketch.timings[r][c]);
    }
  }
  for (size_t r = 0; r < sketch.comments.size(); ++r) {
    for (size_t c = 0; c < 3; ++c) {
      type(TableId::kComments, static_cast<int>(c), static_cast<int>(1 + r), sketch.comments[r][c]);
    }
  }
  return t;
}

// A clock, a bus with a labelled value, an enable; an annotation, a comment and a caption.
Sketch Handshake() {
  return {{"0", "10", "20", "30", "40", "50"},
          {{"clk", "S", "0", "1", "0", "1", "0", "1"},
           {"data", "M", "X", "0", "", "1", "Z", "0"},
           {"en", "S", "0", "", "1", "", "", "0"}},
          {{"clk", "10", "data", "30", "%t ns"}},
          {{"en", "20", "ready"}, {"data", "20", "A5"}, {"", "30", "Figure 1"}},
          {"2", "60", "10"}};
}

TEST(WaveJsonExport, WritesLanesNodesEdgesAndTheSettings) {
  const Sketch sketch = Handshake();
  const WaveJsonExport out = ExportWaveJson(sketch.parameters, Type(sketch));
  EXPECT_EQ(out.json, R"({
  "signal": [
    {"name": "clk", "wave": "010101", "node": ".A"},
    {"name": "data", "wave": "x=.=z=", "data": ["A5", "", ""], "node": "...B"},
    {"name": "en", "wave": "0.1..0", "node": "..C"}
  ],
  "edge": [
    "A<->B 20 ns",
    "C-C ready"
  ],
  "foot": {
    "text": "Figure 1"
  },
  "pulsedex": {
    "time_per_cycle": 10,
    "Scale": 2,
    "DrawEndTime": 60,
    "DrawStep": 10
  }
}
)");
  EXPECT_TRUE(out.notes.empty()) << out.notes.front();
}

// What the drawing shows must survive: names, types, the state in force and every change at
// each original time, annotation ends and drawn labels, comments, and the three parameters.
void ExpectSameDiagram(const Sketch& sketch, const DiagramTables& a, const Parameters& pa,
                       const DiagramTables& b, const Parameters& pb) {
  EXPECT_EQ(std::tie(pa.Scale, pa.DrawEndTime, pa.DrawStep),
            std::tie(pb.Scale, pb.DrawEndTime, pb.DrawStep));
  ASSERT_EQ(b.Signals.RowCount(), a.Signals.RowCount());
  for (int32_t r = 2; r < a.Signals.RowCount() - 1; ++r) {
    const std::string& name = a.Signals.Cell(1, r);
    EXPECT_EQ(b.Signals.Cell(1, r), name);
    auto is_bus = [](const std::string& type) { return type == "M" || type == "m"; };
    EXPECT_EQ(is_bus(b.Signals.Cell(2, r)), is_bus(a.Signals.Cell(2, r))) << name;
    for (const std::string& time_text : sketch.times) {
      const int64_t time = StrToInt(time_text);
      EXPECT_EQ(StateAt(b, name, time), StateAt(a, name, time)) << name << " at " << time;
      EXPECT_EQ(ChangesAt(b, name, time), ChangesAt(a, name, time)) << name << " at " << time;
    }
  }
  auto rows = [](const CellTable& t, int cols, int first_col) {
    std::vector<std::vector<std::string>> out;
    for (int32_t r = 1; r < t.RowCount() - 1; ++r) {
      std::vector<std::string> row;
      for (int c = first_col; c < first_col + cols; ++c) row.push_back(t.Cell(c, r));
      out.push_back(row);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(rows(b.Timings, 5, 1), rows(a.Timings, 5, 1));
  EXPECT_EQ(rows(b.Comments, 3, 0), rows(a.Comments, 3, 0));
}

TEST(WaveJsonRoundTrip, KeepsEvenlySpacedDiagrams) {
  std::vector<std::pair<const char*, Sketch>> cases;
  cases.emplace_back("handshake", Handshake());
  cases.emplace_back("skipped columns and half steps",
                     Sketch{{"0", "5", "10", "20", "40"},
                            {{"a", "S", "1", "0", "Z", "X", "1"},
                             {"b", "m", "0", "1", "0", "", "X"},
                             {"c", "S", "Z", "", "", "1", ""}},
                            {{"a", "5", "a", "5", "zero %t"},
                             {"b", "10", "a", "40", "hold"},
                             {"c", "0", "b", "20", "%t"}},
                            {{"b", "15", "in the middle of b's third box"}, {"c", "5", ""}},
                            {"3", "50", "5"}});
  cases.emplace_back("one column", Sketch{{"0"}, {{"only", "S", "1"}}, {}, {}, {"2", "100", "20"}});
  for (const auto& [name, sketch] : cases) {
    SCOPED_TRACE(name);
    const DiagramTables original = Type(sketch);
    const WaveJsonExport out = ExportWaveJson(sketch.parameters, original);
    EXPECT_TRUE(out.notes.empty()) << out.notes.front();
    const ImportResult back = ImportWaveJson(out.json);
    EXPECT_TRUE(back.notes.empty()) << back.notes.front();
    ExpectSameDiagram(sketch, original, sketch.parameters, back.tables, back.parameters);
    // And a second trip gives the same text: nothing drifts.
    EXPECT_EQ(ExportWaveJson(back.parameters, back.tables).json, out.json);
  }
}

TEST(WaveJsonExport, RefusesDiagramsWithoutACommonGrid) {
  struct Case {
    const char* name;
    Sketch sketch;
    const char* message;
  };
  const Case cases[] = {
      {"irregular",
       {{"0", "3", "7", "900"}, {{"a", "S", "0", "1", "0", "1"}}, {}, {}, {"2", "1000", "100"}},
       "the times are not evenly spaced (0, 3, 7, 900, DrawEndTime 1000): their common step 1 "
       "gives 1000 cycles for 4 time columns"},
      {"not a number",
       {{"0", "1O"}, {{"a", "S", "0", "1"}}, {}, {}, {}},
       "Signals column 4: the time '1O' is not a whole number"},
      {"backwards",
       {{"0", "20", "10"}, {{"a", "S", "0", "1", "0"}}, {}, {}, {}},
       "Signals column 5: the time 10 does not come after 20"},
      {"negative",
       {{"-10", "0"}, {{"a", "S", "0", "1"}}, {}, {}, {}},
       "Signals column 3: the time -10 is negative"},
      {"states without time",
       {{"0", "", "20"}, {{"a", "S", "0", "1", "0"}}, {}, {}, {}},
       "Signals column 4 holds states but no time"},
      {"end time",
       {{"0"}, {{"a", "S", "0"}}, {}, {}, {"2", "end", "20"}},
       "DrawEndTime 'end' is not a whole number"},
  };
  for (const Case& c : cases) {
    try {
      ExportWaveJson(c.sketch.parameters, Type(c.sketch));
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const WaveJsonError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(WaveJsonExport, NotesWhatWaveJsonCannotCarry) {
  const Sketch sketch{
      {"0", "10", "20", "30"},
      {{"a", "S", "", "1", "S", "q"}, {"b", "", "0", "1", "", ""}, {"c", "S", "1", "1 ", "", ""}},
      {{"a", "10", "ghost", "20", "x"}, {"a", "1.5", "b", "20", "y"}},
      {{"nobody", "10", "lost"}, {"", "10", "first caption"}, {"", "20", "second"}},
      {"2", "40", "10"}};
  const WaveJsonExport out = ExportWaveJson(sketch.parameters, Type(sketch));
  const std::vector<std::string> expected = {
      "signal 'b' has no type; written as a single signal",
      "Timings row 1: no signal is named 'ghost'; the annotation is left out",
      "Timings row 2: a time is not a whole number; the annotation is left out",
      "Comments row 1: no signal is named 'nobody'; the comment is left out",
      "signal 'a': the \"S\" box is written as a data box",
      "signal 'a': the state 'q' at time 30 draws nothing; written as x",
      "signal 'a': has no state before time 10; written as x there",
      "signal 'c': the repeated '1' at time 10 draws an edge that WaveJSON does not",
      "Comments row 2: the caption is written as the foot text, centred, not at time 10",
      "Comments row 3: WaveJSON has one caption; the comment 'second' is left out",
  };
  EXPECT_EQ(out.notes, expected);
}

// Past DrawEndTime each change the drawing would draw is left out with one note: a repeated text
// is no change, a return to the last state written is one.
TEST(WaveJsonExport, EachChangeAfterTheEndIsNotedOnce) {
  const Sketch sketch{
      {"0", "10", "20", "30"}, {{"d", "S", "0", "1", "1", "0"}}, {}, {}, {"2", "10", "10"}};
  const WaveJsonExport out = ExportWaveJson(sketch.parameters, Type(sketch));
  EXPECT_EQ(out.notes,
            (std::vector<std::string>{
                "signal 'd': the change at time 10 lies at or after DrawEndTime and is left out",
                "signal 'd': the change at time 30 lies at or after DrawEndTime and is left out"}));
  EXPECT_NE(out.json.find(R"({"name": "d", "wave": "0"})"), std::string::npos) << out.json;
}

std::vector<std::vector<std::string>> Rows(const CellTable& t, int first_col, int cols) {
  std::vector<std::vector<std::string>> out;
  for (int32_t r = 1; r < t.RowCount() - 1; ++r) {
    std::vector<std::string> row;
    for (int c = first_col; c < first_col + cols; ++c) row.push_back(t.Cell(c, r));
    out.push_back(row);
  }
  return out;
}

// The lead-in written for a row without a first state is an x; when the first state is X too,
// a second "x" would read back as no change and the next trip would differ.
TEST(WaveJsonExport, AFirstXContinuesTheLeadIn) {
  const Sketch sketch{{"0", "10", "20"}, {{"a", "S", "", "X", "1"}}, {}, {}, {"1", "30", "10"}};
  const WaveJsonExport out = ExportWaveJson(sketch.parameters, Type(sketch));
  EXPECT_NE(out.json.find(R"({"name": "a", "wave": "x.1"})"), std::string::npos) << out.json;
  const ImportResult back = ImportWaveJson(out.json);
  EXPECT_EQ(ExportWaveJson(back.parameters, back.tables).json, out.json);
}

// What a bus shows at a time: a value's text, or for a letter its shape ("0" and "1" are both an
// empty box, whichever of the two an import chose).
std::string Shown(const DiagramTables& t, const std::string& name, int64_t time) {
  const std::string text = testing::TextAt(t, name, time);
  if (const auto value = BusValueOfCell(text)) return "value " + std::string(*value);
  return text == "0" || text == "1" ? "box" : text;
}

TEST(WaveJsonValues, ValuesGoToDataAndComeBackAsValues) {
  // Values among letters, one of one character, the same text twice in a row, and a comment in
  // the middle of a value box, which keeps its place as a comment.
  const Sketch sketch{{"0", "10", "20", "30", "40", "50"},
                      {{"addr", "M", "X", "A1", "", "A2", "=7", "Z"},
                       {"data", "M", "Z", "0", "D0", "=D0", "1", "Z"}},
                      {},
                      {{"addr", "20", "read"}},
                      {"2", "60", "10"}};
  const DiagramTables original = Type(sketch);
  const WaveJsonExport out = ExportWaveJson(sketch.parameters, original);
  EXPECT_NE(out.json.find(R"("wave": "x=.==z", "data": ["A1", "A2", "7"])"), std::string::npos)
      << out.json;
  EXPECT_NE(out.json.find(R"("wave": "z====z", "data": ["", "D0", "D0", ""])"), std::string::npos)
      << out.json;
  EXPECT_TRUE(out.notes.empty()) << out.notes.front();

  ImportOptions options;
  options.value_labels = true;
  const ImportResult back = ImportWaveJson(out.json, options);
  EXPECT_TRUE(back.notes.empty()) << back.notes.front();
  for (const char* name : {"addr", "data"}) {
    for (int64_t time = 0; time < 60; time += 5) {
      EXPECT_EQ(Shown(back.tables, name, time), Shown(original, name, time))
          << name << " at " << time;
      EXPECT_EQ(ChangesAt(back.tables, name, time), ChangesAt(original, name, time))
          << name << " at " << time;
    }
  }
  EXPECT_EQ(Rows(back.tables.Comments, 0, 3),
            (std::vector<std::vector<std::string>>{{"addr", "20", "read"}}));
  EXPECT_EQ(ExportWaveJson(back.parameters, back.tables).json, out.json);

  // Without value labels the data are comments at the middle of their boxes, as before.
  const ImportResult letters = ImportWaveJson(out.json);
  EXPECT_EQ(testing::TextAt(letters.tables, "addr", 10), "0");
  EXPECT_EQ(Rows(letters.tables.Comments, 0, 3).size(), 6u);
}

// WaveDrom draws tags like <sub> in names, data labels and captions as markup: the import keeps
// the plain text whichever way the data labels are given, and the export says when a text of
// the tables holds such a tag, since WaveDrom would not show it as typed.
TEST(WaveJsonImport, MarkupLeavesThePlainTextInEveryForm) {
  for (const char* data : {"'x<sub>2</sub> y'", "['x<sub>2</sub>', 'y']"}) {
    SCOPED_TRACE(data);
    const ImportResult in = ImportWaveJson(
        std::string("{signal: [{name: 'a<b>1</b>', wave: '==', data: ") + data + "}]}");
    EXPECT_EQ(in.tables.Signals.Cell(1, 2), "a1");
    EXPECT_EQ(Rows(in.tables.Comments, 0, 3),
              (std::vector<std::vector<std::string>>{{"a1", "5", "x2"}, {"a1", "15", "y"}}));
    EXPECT_EQ(in.notes.back(), "text markup and styles (<sub>, tspan classes, ...) are not kept");
  }
  const Sketch sketch{{"0"}, {{"a<i>", "S", "1"}}, {}, {}, {"2", "10", "10"}};
  EXPECT_EQ(ExportWaveJson(sketch.parameters, Type(sketch)).notes,
            (std::vector<std::string>{"the text 'a<i>' holds tags that WaveDrom draws as markup"}));
}

// Bytes that are no UTF-8 come in as the data file reader takes them (as Windows-1251), so that
// saving and loading the imported diagram gives back what was shown.
TEST(WaveJsonImport, TextsThatAreNotUtf8ReadAsWindows1251) {
  const ImportResult in =
      ImportWaveJson("{signal: [{name: 'a\xFF', wave: '=', data: ['\xC4\xE0']}]}");
  EXPECT_EQ(in.tables.Signals.Cell(1, 2), "aя");
  EXPECT_EQ(Rows(in.tables.Comments, 0, 3),
            (std::vector<std::vector<std::string>>{{"aя", "5", "Да"}}));
}

TEST(WaveJsonImport, ReadsTheTutorialStyle) {
  ImportOptions options;
  options.full_names = true;
  const ImportResult in = ImportWaveJson(R"({signal: [
    {name: 'clk', wave: 'p.....'},
    ['Master',
      {name: 'addr', wave: 'x3.x4.', data: 'A1 A2'},
      {name: 'ack', wave: '01.0hl', node: '.a..b.'},
    ],
    {},
    ['Slave', {name: 'ack', wave: 'z.1.0.', phase: 0.5}],
  ],
  edge: ['a~>b t1', 'b-b note'],
  head: {text: 'Title', tick: 0},
  foot: {text: ['tspan', {class: 'h3'}, 'Cap', ['tspan', 'tion']]},
})",
                                         options);
  const DiagramTables& t = in.tables;
  std::vector<std::string> names;
  for (int32_t r = 2; r < t.Signals.RowCount() - 1; ++r) names.push_back(t.Signals.Cell(1, r));
  // A group's lanes are named after it.
  EXPECT_EQ(names, (std::vector<std::string>{"clk", "Master.addr", "Master.ack", "Slave.ack"}));
  EXPECT_EQ(t.Signals.Cell(2, RowNamed(t, "Master.addr")), "M");
  EXPECT_EQ(t.Signals.Cell(2, RowNamed(t, "clk")), "S");

  // Ten time units a cycle, clock halves in between.
  std::vector<std::string> times;
  for (int32_t c = 3; c < t.Signals.ColCount() - 1; ++c) times.push_back(t.Signals.Cell(c, 1));
  EXPECT_EQ(times, (std::vector<std::string>{"0", "5", "10", "15", "20", "25", "30", "35", "40",
                                             "45", "50", "55"}));
  struct Probe {
    const char* signal;
    int64_t time;
    const char* state;
    bool change;
  };
  const Probe probes[] = {
      {"clk", 0, "1", true},           {"clk", 5, "0", true},
      {"clk", 50, "1", true},          {"clk", 55, "0", true},
      {"Master.addr", 0, "X", true},   {"Master.addr", 10, "0", true},
      {"Master.addr", 20, "0", false}, {"Master.addr", 30, "X", true},
      {"Master.addr", 40, "1", true},  {"Master.ack", 10, "1", true},
      {"Master.ack", 20, "1", false},  {"Master.ack", 40, "1", true},
      {"Master.ack", 50, "0", true},   {"Slave.ack", 0, "Z", true},
      {"Slave.ack", 15, "1", true},    {"Slave.ack", 35, "0", true},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(StateAt(t, p.signal, p.time), p.state) << p.signal << " at " << p.time;
    EXPECT_EQ(ChangesAt(t, p.signal, p.time), p.change) << p.signal << " at " << p.time;
  }
  EXPECT_EQ(
      Rows(t.Timings, 1, 5),
      (std::vector<std::vector<std::string>>{{"Master.ack", "10", "Master.ack", "40", "t1"}}));
  EXPECT_EQ(Rows(t.Comments, 0, 3),
            (std::vector<std::vector<std::string>>{{"Master.addr", "20", "A1"},
                                                   {"Master.addr", "50", "A2"},
                                                   {"Master.ack", "10", "a"},
                                                   {"Master.ack", "40", "b"},
                                                   {"Master.ack", "40", "note"},
                                                   {"", "30", "Title \u2014 Caption"}}));
  EXPECT_EQ(in.parameters.Scale, "4");  // WaveDrom's 40 pixels a cycle
  EXPECT_EQ(in.parameters.DrawEndTime, "60");
  EXPECT_EQ(in.parameters.DrawStep, "10");
  EXPECT_EQ(in.notes, (std::vector<std::string>{
                          "group 'Master' is kept as the start of its lanes' names, without its "
                          "bracket",
                          "blank lanes (gaps between signals) are not kept",
                          "group 'Slave' is kept as the start of its lanes' names, without its "
                          "bracket",
                          "value colours (3 to 9) are not kept",
                          "edges are drawn as dimension arrows, whatever their shape",
                          "head: cycle numbers are not kept; the time axis shows times",
                          "the title 'Title' is written before the caption 'Caption', below the "
                          "diagram",
                          "text markup and styles (<sub>, tspan classes, ...) are not kept",
                      }));
}

TEST(WaveJsonImport, PeriodsAndPhasesChooseTheTimeUnit) {
  const ImportResult in = ImportWaveJson(R"({"signal": [
    {"name": "fast", "wave": "p...", "period": 0.5},
    {"name": "slow", "wave": "01", "period": 2},
    {"name": "late", "wave": "1", "phase": -0.25}
  ]})");
  // Clock halves of half cycles and the quarter-cycle delay must be whole units: 20 a cycle.
  const DiagramTables& t = in.tables;
  EXPECT_EQ(in.parameters.DrawEndTime, "80");
  // The fast clock's wave is two cycles long: it stops there, as WaveDrom draws it.
  for (auto [time, state] : {std::pair{0, "1"}, {5, "0"}, {10, "1"}, {35, "0"}, {40, "U"}}) {
    EXPECT_EQ(StateAt(t, "fast", time), state) << time;
  }
  EXPECT_EQ(StateAt(t, "slow", 39), "0");
  EXPECT_EQ(StateAt(t, "slow", 40), "1");
  EXPECT_EQ(StateAt(t, "late", 4), "U");
  EXPECT_EQ(StateAt(t, "late", 5), "1");
}

// A lane shorter than the others ends where its wave does, its last box closed there, and its
// export ends there too.
TEST(WaveJsonImport, ShortLanesEndWhereTheirWavesDo) {
  const ImportResult in = ImportWaveJson(
      "{signal: [{name: 'a', wave: '0101'}, "
      "{name: 'b', wave: '=.='}, {name: 'c', wave: '1'}]}");
  EXPECT_EQ(StateAt(in.tables, "b", 29), "1");
  EXPECT_EQ(StateAt(in.tables, "b", 30), "U");
  EXPECT_EQ(StateAt(in.tables, "c", 10), "U");
  const std::string json = ExportWaveJson(in.parameters, in.tables).json;
  EXPECT_NE(json.find(R"({"name": "b", "wave": "=.="})"), std::string::npos) << json;
  EXPECT_NE(json.find(R"({"name": "c", "wave": "1"})"), std::string::npos) << json;
}

TEST(WaveJsonImport, MalformedInputNamesThePathOrPosition) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"[]", "the document is not a JSON object"},
      {"{}", "no 'signal' member: not a WaveJSON timing diagram"},
      {"{reg: [{bits: 8}]}", "a register or circuit drawing, not a timing diagram"},
      {"{signal: {}}", "signal: expected an array of lanes"},
      {"{signal: [{wave: 5}]}", "signal[0].wave: expected a string"},
      {"{signal: [{}, ['g', {wave: '0', period: -1}]]}",
       "signal[1][1].period: expected a positive number"},
      {"{signal: [{wave: '0', phase: 'x'}]}", "signal[0].phase: expected a number"},
      {"{signal: [{wave: '0', node: 1}]}", "signal[0].node: expected a string"},
      {"{signal: [{wave: '0', data: 1}]}", "signal[0].data: expected an array or a string"},
      {"{signal: [], edge: 'a-b'}", "edge: expected an array of strings"},
      {"{signal: [], edge: ['a-b', 1]}", "edge[1]: expected a string"},
      {"{signal: [], head: 'x'}", "head: expected an object"},
      {"{signal: [], config: {hscale: 'big'}}", "config.hscale: expected a number"},
      {"{signal: [\n  {wave: '0'\n]}", "line 3, column 1: expected ',' or '}' in an object"},
      {"module.exports = {signal: []};",
       "line 1, column 1: expected a value, found 'm' (the text is a program, not a WaveJSON "
       "object)"},
  };
  for (const Case& c : cases) {
    try {
      ImportWaveJson(c.text);
      ADD_FAILURE() << c.text << ": accepted";
    } catch (const WaveJsonError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.text << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace pulsedex::interop
