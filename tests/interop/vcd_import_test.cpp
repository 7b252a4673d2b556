// SPDX-License-Identifier: MIT
#include "interop/vcd_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "core/text.h"
#include "interop/diagram_builder.h"
#include "support/temp_folder.h"
#include "table_probe.h"

namespace pulsedex::interop {
namespace {

using testing::ChangesAt;
using testing::RowNamed;
using testing::StateAt;
using testing::TextAt;

// Checks ImportVcd on a dump of a small counter bench, committed under kData or simulated afresh,
// and on short dumps written inline. ImportFile and ImportText wrap the source in a stream and
// hand it to ImportVcd with the options; the tests then read the returned tables, parameters and
// notes. StateAt, TextAt and ChangesAt look up a signal by its name in the tables, at a time in
// diagram units, so the divisor in the options decides which times a test has to ask for. Bad
// dumps and bad options are expected to end in a VcdError.
const std::string kData = PULSEDEX_INTEROP_DATA;

// A file that does not open is recorded as a failure with its path, but the function goes on: the
// ASSERT macros return without a value and cannot be used in a function that returns a result.
ImportResult ImportFile(const std::string& path, const VcdImportOptions& options) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  return ImportVcd(in, options);
}

ImportResult ImportText(const std::string& text, const VcdImportOptions& options = {}) {
  std::istringstream in(text);
  return ImportVcd(in, options);
}

// Rows 0 and 1 hold the headings and the times, and the last row is the empty one kept for growth,
// so the signals are the rows between them.
std::vector<std::string> Names(const DiagramTables& t) {
  std::vector<std::string> names;
  for (int32_t r = 2; r < t.Signals.RowCount() - 1; ++r) names.push_back(t.Signals.Cell(1, r));
  return names;
}

// ---- the counter bench, from the committed dump or simulated afresh -------------------------

// Where the dump of counter.v comes from: the committed file, or a run of Icarus Verilog in a
// fresh directory (empty when the simulator is not installed).
std::string DumpOfCounterBench(bool simulate, const std::filesystem::path& scratch) {
  if (!simulate) return kData + "/counter.vcd";
#if defined(PULSEDEX_IVERILOG) && defined(PULSEDEX_VVP)
  // The bench writes counter.vcd into the current folder, hence the cd into scratch first. The
  // source is named after that cd, so kData has to be an absolute path. The steps are joined by
  // &&, so a failure in one of them gives a nonzero status.
  const std::string command = "cd '" + scratch.string() +
                              "' && '" PULSEDEX_IVERILOG "' -o counter.vvp '" + kData +
                              "/counter.v' && '" PULSEDEX_VVP "' counter.vvp > vvp.log";
  if (std::system(command.c_str()) != 0) return {};
  return (scratch / "counter.vcd").string();
#else
  (void)scratch;
  return {};
#endif
}

// The parameter tells where the dump comes from: false takes the committed file, true runs the
// simulator. The same expectations hold for both, so a committed dump that no longer agrees with
// the bench on the probed states shows up as a difference between the two runs.
class CounterDump : public pulsedex::testing::TempFolderTest,
                    public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
#if !defined(PULSEDEX_IVERILOG) || !defined(PULSEDEX_VVP)
    if (GetParam()) GTEST_SKIP() << "iverilog and vvp are not installed";
#endif
    // Comes before the next line because the simulation works in folder_. The skip above returns
    // from SetUp first, so a skipped test makes no folder of its own here.
    TempFolderTest::SetUp();
    path_ = DumpOfCounterBench(GetParam(), folder_);
    // A fatal failure in SetUp keeps the test body from running, so the tests do not go on to open
    // an empty path.
    ASSERT_FALSE(path_.empty()) << "the simulation failed";
  }
  std::string path_;
};

TEST_P(CounterDump, StatesAtChosenTimesMatchTheDump) {
  VcdImportOptions options;
  options.divisor = "1ns";  // the dump counts picoseconds
  // Full names are asked for so that long paths such as "tb.dut.count" are not shortened to fit
  // the picture. A name found once in the selection, such as "bus", still stands without its
  // scope.
  options.full_names = true;
  const ImportResult r = ImportFile(path_, options);
  const DiagramTables& t = r.tables;

  // clk, rst, carry and count exist in tb and tb.dut: their names take the scope path.
  EXPECT_EQ(Names(t), (std::vector<std::string>{"tri_out", "tb.count", "tb.carry", "bus", "tb.clk",
                                                "en", "tb.rst", "tb.dut.clk", "tb.dut.rst",
                                                "tb.dut.carry", "tb.dut.count"}));
  EXPECT_EQ(t.Signals.Cell(2, RowNamed(t, "bus")), "M");
  EXPECT_EQ(t.Signals.Cell(2, RowNamed(t, "tb.clk")), "S");
  EXPECT_EQ(r.parameters.DrawEndTime, "87");

  struct Probe {
    const char* signal;
    int64_t time;
    const char* state;
  };
  // Several probes stand in pairs on either side of a change, which pins its exact time: rst is 1
  // at 11 and 0 at 12, tri_out is Z at 31 and 0 at 32.
  const Probe probes[] = {
      {"tb.clk", 0, "0"},      {"tb.clk", 5, "1"},   {"tb.clk", 12, "0"},  {"tb.clk", 87, "1"},
      {"tb.dut.clk", 35, "1"}, {"tb.rst", 11, "1"},  {"tb.rst", 12, "0"},  {"tb.carry", 0, "X"},
      {"tb.carry", 5, "0"},    {"tri_out", 31, "Z"}, {"tri_out", 32, "0"}, {"tri_out", 35, "1"},
      {"bus", 0, "X"},         {"bus", 32, "Z"},     {"bus", 61, "Z"},     {"tb.dut.count", 0, "X"},
      {"en", 32, "1"},
  };
  for (const Probe& p : probes) {
    EXPECT_EQ(StateAt(t, p.signal, p.time), p.state) << p.signal << " at " << p.time;
  }
  // A bus shows each new value as a change of letter: every count step is a cross.
  for (int64_t time : {5, 15, 25, 35, 45, 55, 65, 75, 85}) {
    EXPECT_TRUE(ChangesAt(t, "tb.count", time)) << time;
    // The state one unit earlier must be another letter. Without value labels a bus has no text to
    // tell two values apart, so two equal letters in a row would hide a count step.
    EXPECT_NE(StateAt(t, "tb.count", time), StateAt(t, "tb.count", time - 1)) << time;
  }
  // clk falls at 10 and the count keeps its value, so a change here would mean that clock edges
  // leak into the bus.
  EXPECT_FALSE(ChangesAt(t, "tb.count", 10));
  EXPECT_TRUE(ChangesAt(t, "bus", 12));  // A5 after x
  EXPECT_TRUE(ChangesAt(t, "bus", 62));  // 3C after z
  EXPECT_NE(StateAt(t, "bus", 62), "Z");
}

TEST_P(CounterDump, BusesShowTheirValues) {
  // A value of one character is written with "=" in front, because a bare 0, 1 or X in a cell
  // stands for a state. The count 8 is therefore "=8" in hex and decimal but plain "1000" in
  // binary; A5 is 165 in decimal and needs no mark.
  const struct {
    Radix radix;
    std::vector<std::string> count;  // at 0, 5, 15, 85
    std::vector<std::string> bus;    // at 0, 12, 32, 62
  } cases[] = {
      {Radix::kHex, {"X", "=0", "=1", "=8"}, {"X", "A5", "Z", "3C"}},
      {Radix::kBinary, {"X", "=0", "=1", "1000"}, {"X", "10100101", "Z", "111100"}},
      {Radix::kDecimal, {"X", "=0", "=1", "=8"}, {"X", "165", "Z", "60"}},
  };
  for (const auto& c : cases) {
    VcdImportOptions options;
    options.divisor = "1ns";
    options.value_labels = true;
    options.radix = c.radix;
    const ImportResult r = ImportFile(path_, options);
    std::vector<std::string> count, bus;
    for (int64_t time : {0, 5, 15, 85}) count.push_back(TextAt(r.tables, "tb.count", time));
    for (int64_t time : {0, 12, 32, 62}) bus.push_back(TextAt(r.tables, "bus", time));
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(bus, c.bus);
    EXPECT_EQ(TextAt(r.tables, "tb.clk", 5), "1") << "single signals keep their letters";
    // The count steps on the rising edge at 25 and holds over the falling edge at 30; the value
    // labels must not alter that.
    EXPECT_TRUE(ChangesAt(r.tables, "tb.count", 25));
    EXPECT_FALSE(ChangesAt(r.tables, "tb.count", 30));
  }
}

// Runs the CounterDump tests once for each source. The lambda turns the parameter into the last
// part of the test name, so a report reads Committed or Simulated instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P(Source, CounterDump, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Simulated" : "Committed"; });

TEST(VcdImport, LaysOutTheTablesAsTyped) {
  VcdImportOptions options;
  options.divisor = "1ns";
  // The patterns' order becomes the row order: clk goes to row 2 and bus to row 3. With tb.dut.clk
  // not selected, "clk" is unambiguous and loses its scope.
  options.signals = {"tb.clk", "bus"};
  const ImportResult r = ImportFile(kData + "/counter.vcd", options);
  const CellTable& s = r.tables.Signals;
  // Times 0, 5, 10, ... plus 12, 32, 62 and the end 87; then the growth column.
  std::vector<std::string> times;
  // Times start at column 3, after the name and type columns, and the last column is left out as
  // the empty one for growth. Row 0 repeats the time of row 1.
  for (int32_t c = 3; c < s.ColCount() - 1; ++c) {
    times.push_back(s.Cell(c, 1));
    EXPECT_EQ(s.Cell(c, 0), s.Cell(c, 1));
  }
  EXPECT_EQ(times, (std::vector<std::string>{"0",  "5",  "10", "12", "15", "20", "25", "30",
                                             "32", "35", "40", "45", "50", "55", "60", "62",
                                             "65", "70", "75", "80", "85", "87"}));
  EXPECT_EQ(s.Cell(s.ColCount() - 1, 1), "");
  // Five rows: headings, times, the two chosen signals and the empty growth row, whose cells are
  // checked below at row 4.
  EXPECT_EQ(s.RowCount(), 5);
  EXPECT_EQ(s.Cell(0, 2), "clk");
  EXPECT_EQ(s.Cell(1, 3), "bus");
  for (int32_t c = 0; c < s.ColCount(); ++c) EXPECT_EQ(s.Cell(c, 4), "") << c;
  EXPECT_EQ(s.Cell(1, 0), "Сигнал");
  EXPECT_EQ(r.tables.Timings.RowCount(), 2);
  EXPECT_EQ(r.tables.Comments.RowCount(), 2);
  // Unchanged values leave their cells empty, as a user would type them.
  EXPECT_EQ(s.Cell(6, 2), "") << "clk does not change at 12";
}

// Bytes that are no UTF-8 come in as the data file reader takes them (as Windows-1251), so that
// saving and loading the imported diagram gives back what was shown.
TEST(VcdImport, NamesThatAreNotUtf8ReadAsWindows1251) {
  // Both variables have the same name in the same scope, so the path cannot tell them apart and
  // the second one gets " #2". The module and variable names are given as single bytes that do not
  // form valid UTF-8.
  const ImportResult r = ImportText(
      "$scope module \xC4\xE0 $end $var wire 1 ! a\xFF $end $var wire 1 # a\xFF $end "
      "$upscope $end $enddefinitions $end #0 1! 0# #5");
  EXPECT_EQ(Names(r.tables), (std::vector<std::string>{"Да.aя", "Да.aя #2"}));
}

TEST(VcdImport, ScaleAndStepMakeAReadablePicture) {
  struct Case {
    const char* name;
    const char* divisor;
    const char* to;
  };
  // The cases differ in how diagram time is reached: a divisor of 1ns, one chosen by the importer,
  // and a window of 20 ns in place of the whole 87 ns.
  for (const Case& c : {Case{"ns", "1ns", ""}, Case{"ps", "", ""}, Case{"short", "1ns", "20ns"}}) {
    VcdImportOptions options;
    options.divisor = c.divisor;
    options.to = c.to;
    const ImportResult r = ImportFile(kData + "/counter.vcd", options);
    const long double scale = StrToFloat(r.parameters.Scale, ".");
    const int32_t end = StrToInt(r.parameters.DrawEndTime);
    // The end must be a multiple of the window's length in nanoseconds, or the unit computed below
    // from it would not be the number of diagram units in one nanosecond.
    ASSERT_EQ(end % 87 == 0 || end % 20 == 0, true) << end;
    const int32_t step = StrToInt(r.parameters.DrawStep);
    // The closest changes (2 ns apart: 10 to 12) lie 20 to 50 pixels apart. Without a divisor
    // the dump's picoseconds are divided by a power of ten that all its times share.
    const long double unit = end / (std::string(c.to).empty() ? 87.0L : 20.0L);
    // With an end of 87 one nanosecond is one unit, so the closest changes span 2 * Scale pixels
    // and the Scale has to lie between 10 and 25.
    EXPECT_GE(2 * unit * scale, 20) << c.name;
    EXPECT_LE(2 * unit * scale, 50) << c.name;
    // Integer division gives the number of whole steps. For an end of 87, a step of 5 gives 17 and
    // a step of 43 gives 2, both accepted; a step of 4 gives 21 and is too fine.
    EXPECT_GE(end / step, 2) << c.name;
    EXPECT_LE(end / step, 20) << c.name;
    EXPECT_GE(step * scale, 24) << c.name << ": tick labels must not touch";
  }
}

// ---- options ------------------------------------------------------------------------------

TEST(VcdImport, WindowStartsTheDiagramAtZeroWithTheValuesInForce) {
  VcdImportOptions options;
  options.divisor = "1ns";
  // The window's two ends use different units, and 0.05us is a fraction that comes to a whole
  // 50000 ps. Both are turned into dump units before the divisor of 1 ns applies.
  options.from = "33ns";
  options.to = "0.05us";
  options.signals = {"tb.clk", "bus", "tri_out"};
  const ImportResult r = ImportFile(kData + "/counter.vcd", options);
  const DiagramTables& t = r.tables;
  EXPECT_EQ(r.parameters.DrawEndTime, "17");  // 50 - 33
  EXPECT_EQ(StateAt(t, "clk", 0), "0");       // clk fell at 30
  EXPECT_EQ(StateAt(t, "bus", 0), "Z");       // z since 32
  EXPECT_EQ(StateAt(t, "tri_out", 0), "0");
  EXPECT_EQ(StateAt(t, "clk", 2), "1");   // 35 - 33
  EXPECT_EQ(StateAt(t, "clk", 7), "0");   // 40 - 33
  EXPECT_EQ(StateAt(t, "clk", 12), "1");  // 45 - 33
  EXPECT_EQ(StateAt(t, "clk", 17), "0");  // falls at 50: the window's end is included
  // The window's start is the first time column and its end the last one before the growth column,
  // even though 33 ns is no change time in the dump.
  EXPECT_EQ(t.Signals.Cell(3, 1), "0");
  EXPECT_EQ(t.Signals.Cell(t.Signals.ColCount() - 2, 1), "17");
}

TEST(VcdImport, WindowInDumpUnitsAndDivisorMergeChanges) {
  VcdImportOptions options;
  // Bare numbers count dump units, here picoseconds: the window runs from 10 to 40 ns, and 30000
  // divided by 10000 gives the end time 3.
  options.from = "10000";
  options.to = "40000";
  options.divisor = "10000";  // 10 ns per diagram unit: clk changes twice within each
  options.signals = {"tb.clk", "tb.rst"};
  const ImportResult r = ImportFile(kData + "/counter.vcd", options);
  EXPECT_EQ(r.parameters.DrawEndTime, "3");
  // rst falls at 12 ns, inside unit 0 (10..19 ns): the last value wins.
  EXPECT_EQ(StateAt(r.tables, "rst", 0), "0");
  // Stops the test on an empty list, as back() on it would be undefined. The note on merged
  // changes is expected last, after the others.
  ASSERT_FALSE(r.notes.empty());
  EXPECT_NE(r.notes.back().find("not shown"), std::string::npos) << r.notes.back();
}

TEST(VcdImport, SelectionFollowsThePatternOrder) {
  struct Case {
    std::vector<std::string> patterns;
    std::vector<std::string> names;
  };
  // A pattern may match the full path or the bare name, as "clk" and "c?rry" do. A variable goes
  // with the first pattern that takes it: in the third case "clk" would match tb.dut.clk again,
  // but adds just tb.clk.
  const Case cases[] = {
      {{"bus", "tb.dut.*"}, {"bus", "clk", "rst", "carry", "count"}},
      {{"c?rry"}, {"tb.carry", "tb.dut.carry"}},
      {{"tb.dut.c*", "clk"}, {"tb.dut.clk", "carry", "count", "tb.clk"}},
      {{"*out", "nothing*"}, {"tri_out"}},
  };
  for (const Case& c : cases) {
    VcdImportOptions options;
    options.signals = c.patterns;
    options.full_names = true;
    const ImportResult r = ImportFile(kData + "/counter.vcd", options);
    EXPECT_EQ(Names(r.tables), c.names) << c.patterns.front();
  }
  // Repeats the last case to look at the notes: a pattern that matches nothing is reported, not
  // refused, as long as another one finds a variable.
  VcdImportOptions options;
  options.signals = {"*out", "nothing*"};
  const ImportResult r = ImportFile(kData + "/counter.vcd", options);
  EXPECT_EQ(r.notes, (std::vector<std::string>{"no variable of the dump matches 'nothing*'",
                                               "the dump's times are all multiples of 1000: they "
                                               "are divided by 1000 (1ns a time unit)"}));
}

// ---- dump forms beyond what Icarus writes ---------------------------------------------------

constexpr char kForms[] = R"($timescale 10 ns $end
$scope module top $end
$var wire 1 a sig $end
$var wire 4 b vec [3:0] $end
$var real 64 c level $end
$var event 1 d tick $end
$var wire 1 e bit [2] $end
$upscope $end
$enddefinitions $end
$comment the values below use every spelling $end
#0
$dumpvars
Xa
bX b
r0 c
b1 e
$end
#1
Za
b1 b
r1.5 c
1d
#2
1a
b0001 b
r0 c
#3
$dumpoff
xa
bx b
$end
#4
$dumpon
1a 0a
bz b
#5
)";

// Divisor 1 keeps the dump's own times, which these tests read.
VcdImportOptions InDumpUnits() {
  VcdImportOptions options;
  options.divisor = "1";
  return options;
}

// The dump mixes upper and lower case, scalar and vector spellings, and dumpoff and dumpon blocks,
// and the same few variables are followed through its times 0 to 5.
TEST(VcdImport, ReadsEverySpellingOfAValue) {
  const ImportResult r = ImportText(kForms, InDumpUnits());
  const DiagramTables& t = r.tables;
  // The range [3:0] is left out of the name of vec, but the index [2] stays as part of bit[2]. The
  // event tick gets no row.
  EXPECT_EQ(Names(t), (std::vector<std::string>{"sig", "vec", "level", "bit[2]"}));
  EXPECT_EQ(t.Signals.Cell(2, RowNamed(t, "level")), "M");
  EXPECT_EQ(t.Signals.Cell(2, RowNamed(t, "bit[2]")), "S");
  EXPECT_EQ(StateAt(t, "sig", 0), "X");
  EXPECT_EQ(StateAt(t, "sig", 1), "Z");
  EXPECT_EQ(StateAt(t, "sig", 2), "1");
  EXPECT_EQ(StateAt(t, "sig", 3), "X") << "dumpoff shows x";
  EXPECT_EQ(StateAt(t, "sig", 4), "0") << "two changes at one time: the last one";
  EXPECT_EQ(StateAt(t, "vec", 0), "X");
  EXPECT_TRUE(ChangesAt(t, "vec", 1));
  EXPECT_FALSE(ChangesAt(t, "vec", 2)) << "b0001 is b1 extended";
  EXPECT_EQ(StateAt(t, "vec", 3), "X");
  EXPECT_EQ(StateAt(t, "vec", 4), "Z");
  EXPECT_TRUE(ChangesAt(t, "level", 1));
  EXPECT_TRUE(ChangesAt(t, "level", 2)) << "0 after 1.5 is a new value, not the level 0";
  // bit[2] gets its value at 0 through the vector spelling "b1 e" and is not named in the dumpoff
  // block, so the 1 still holds at the end.
  EXPECT_EQ(StateAt(t, "bit[2]", 5), "1");
  // The last time mark has no changes after it and still sets the end of the diagram.
  EXPECT_EQ(r.parameters.DrawEndTime, "5");
  // The one change not shown is the 1 of "1a 0a" at time 4. Writing vec again as b0001 at time 2
  // does not count, since the value stays the same.
  EXPECT_EQ(r.notes,
            (std::vector<std::string>{"the event 'top.tick' has no level to draw and was left out",
                                      "1 change is not shown: undone or overtaken within one "
                                      "diagram time unit"}));
}

// Bits that are x or z stay in sight as far as the radix can show them.
TEST(VcdImport, ValuesKeepUnknownBitsAndRealsAndStringsShowTheirText) {
  const std::string dump =
      "$var wire 8 a v $end $var wire 130 b w $end $var real 64 c r $end "
      "$var string 1 d s $end $enddefinitions $end "
      "#0 b1x0z0101 a b1 b r2.5 c shello d #1 bzzzz0000 a b10 b r7 c s= d #2";
  // In hex the digit 1x0z mixes known and unknown bits and becomes x, while zzzz becomes z. In
  // decimal a digit cannot stand for single bits, so one unknown bit makes the whole number x or
  // z. The 130 bits of w take 33 hex digits, hence 32 zeros and a 1.
  const struct {
    Radix radix;
    std::vector<std::string> v;  // at 0 and 1
    std::string w;               // at 0
    std::vector<std::string> notes;
  } cases[] = {
      {Radix::kHex, {"x5", "z0"}, std::string(32, '0') + "1", {}},
      {Radix::kBinary, {"1x0z0101", "zzzz0000"}, std::string(129, '0') + "1", {}},
      {Radix::kDecimal,
       {"=x", "=z"},
       std::string(32, '0') + "1",
       {"vectors wider than 128 bits are written in hexadecimal"}},
  };
  for (const auto& c : cases) {
    VcdImportOptions options = InDumpUnits();
    options.value_labels = true;
    options.keep_leading_zeros = true;
    options.radix = c.radix;
    const ImportResult r = ImportText(dump, options);
    EXPECT_EQ((std::vector<std::string>{TextAt(r.tables, "v", 0), TextAt(r.tables, "v", 1)}), c.v);
    EXPECT_EQ(TextAt(r.tables, "w", 0), c.w);
    EXPECT_EQ(TextAt(r.tables, "r", 0), "2.5");
    EXPECT_EQ(TextAt(r.tables, "r", 1), "=7");
    EXPECT_EQ(TextAt(r.tables, "s", 0), "hello");
    EXPECT_EQ(TextAt(r.tables, "s", 1), "==") << "a \"=\" of the value's own is kept";
    // Boxes of one time unit hold no text at any Scale: told in a note of their own.
    const std::vector<std::string> notes(r.notes.begin(), r.notes.end() - 1);
    // The last note is cut off and checked by itself below. The one left to compare here is that w
    // is too wide for decimal, which falls back to hexadecimal.
    EXPECT_EQ(notes, c.notes);
    EXPECT_NE(r.notes.back().find("4 time units or less"), std::string::npos) << r.notes.back();
  }
}

TEST(VcdImport, LeadingZerosAreDroppedUnlessKept) {
  const std::string dump =
      "$var wire 32 a n $end $var wire 12 b m $end $enddefinitions $end "
      "#0 b101010 a b0 b #20 b11111111111111111111111111111111 a bx1 b #40 b1 a #60";
  // The short vector bx1 is extended to the left with x, not with zeros, so m becomes eleven x and
  // a 1, and the x digits stay even when leading zeros are dropped. A value of zero keeps one
  // digit: "=0".
  const struct {
    Radix radix;
    bool keep;
    std::vector<std::string> n;  // at 0, 20, 40
    std::vector<std::string> m;  // at 0, 20
  } cases[] = {
      {Radix::kHex, false, {"2A", "FFFFFFFF", "=1"}, {"=0", "xxx"}},
      {Radix::kHex, true, {"0000002A", "FFFFFFFF", "00000001"}, {"000", "xxx"}},
      {Radix::kBinary, false, {"101010", std::string(32, '1'), "=1"}, {"=0", "xxxxxxxxxxx1"}},
      {Radix::kBinary,
       true,
       {std::string(26, '0') + "101010", std::string(32, '1'), std::string(31, '0') + "1"},
       {"000000000000", "xxxxxxxxxxx1"}},
      {Radix::kDecimal, false, {"42", "4294967295", "=1"}, {"=0", "=x"}},
  };
  for (const auto& c : cases) {
    VcdImportOptions options;
    options.value_labels = true;
    options.keep_leading_zeros = c.keep;
    options.radix = c.radix;
    const ImportResult r = ImportText(dump, options);
    EXPECT_EQ((std::vector<std::string>{TextAt(r.tables, "n", 0), TextAt(r.tables, "n", 20),
                                        TextAt(r.tables, "n", 40)}),
              c.n);
    EXPECT_EQ((std::vector<std::string>{TextAt(r.tables, "m", 0), TextAt(r.tables, "m", 20)}), c.m);
  }
}

TEST(VcdImport, AWindowBeyondTheDumpEndsWithTheDump) {
  VcdImportOptions options = InDumpUnits();
  options.to = "9";
  const ImportResult r = ImportText(kForms, options);
  EXPECT_EQ(r.parameters.DrawEndTime, "5");
  EXPECT_NE(
      std::find(r.notes.begin(), r.notes.end(), "the dump ends at 5, before the window's end 9"),
      r.notes.end());
}

TEST(VcdImport, TimesWithUnitsFollowTheTimescale) {
  struct Case {
    const char* from;
    const char* expected_error;  // empty: accepted
  };
  // The dump counts in units of 10 ns.
  const Case cases[] = {
      {"20ns", ""},
      {"0.02us", ""},
      {"2", ""},
      {"25ns", "is not a whole number of the dump's time unit 10ns"},
      {"2.5", "is not a whole number of dump time units"},
      {"3 parsecs", "is not a time"},
      {"", ""},
  };
  for (const Case& c : cases) {
    VcdImportOptions options;
    options.from = c.from;
    options.signals = {"sig"};
    if (std::string(c.expected_error).empty()) {
      const ImportResult r = ImportText(kForms, options);
      // Starting at 2 leaves 5 - 2 = 3 units, while an empty start takes the dump from its
      // beginning and keeps the end at 5.
      EXPECT_EQ(r.parameters.DrawEndTime, std::string(c.from).empty() ? "5" : "3") << c.from;
    } else {
      try {
        ImportText(kForms, options);
        ADD_FAILURE() << c.from << " was accepted";
      } catch (const VcdError& e) {
        EXPECT_NE(std::string(e.what()).find(c.expected_error), std::string::npos) << e.what();
      }
    }
  }
}

// A stream that fails the test if read beyond its first `limit` bytes: proves that the reader
// stops at the window's end instead of reading the whole dump.
class LimitedBuffer : public std::streambuf {
 public:
  // The whole text is the get area from the start, so reading past the limit is not stopped, just
  // visible afterwards through Overrun. The area points into text_, which must therefore stay in
  // place and unchanged while the buffer is in use.
  LimitedBuffer(std::string text, size_t limit) : text_(std::move(text)), limit_(limit) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }
  // Counts the bytes taken out of the buffer, including those a reader has fetched ahead but not
  // yet parsed. This holds because the get area is never refilled.
  size_t Position() const { return static_cast<size_t>(gptr() - eback()); }
  bool Overrun() const { return Position() > limit_; }

 private:
  std::string text_;
  size_t limit_;
};

TEST(VcdImport, StopsReadingAtTheWindowsEnd) {
  std::string dump =
      "$timescale 1ns $end $scope module m $end $var wire 1 ! a $end $upscope $end "
      "$enddefinitions $end\n#0\n0!\n#10\n1!\n#20\n0!\n#30\n";
  // The reader can know that the window up to 25 is over when it meets "#30", so the text up to
  // and including that line may be read. The test allows four bytes more for looking ahead.
  const size_t window_end = dump.size();
  // Text that would be an error if parsed, so reading on would throw as well as overrun the limit.
  dump += "this is no dump at all";
  for (int i = 0; i < 1000; ++i) dump += "\n#" + std::to_string(40 + i) + "\n1!";
  LimitedBuffer buffer(dump, window_end + 4);
  std::istream in(&buffer);
  VcdImportOptions options;
  options.to = "25";
  const ImportResult r = ImportVcd(in, options);
  EXPECT_FALSE(buffer.Overrun()) << "read up to byte " << buffer.Position();
  // The end is the window's own 25, between the marks 20 and 30, and the 0 set at 20 is still in
  // force there.
  EXPECT_EQ(r.parameters.DrawEndTime, "25");
  EXPECT_EQ(StateAt(r.tables, "a", 25), "0");
}

TEST(VcdImport, TooManyChangeTimesAreRefused) {
  std::string dump = "$var wire 1 ! a $end $enddefinitions $end\n";
  for (int i = 0; i < 50; ++i) {
    dump += '#';
    dump += std::to_string(i);
    // The value alternates, so each of the 50 times is a real change that needs a column. With
    // divisor 5 the last values are 0 at time 4, 1 at 9, 0 at 14 and so on, which still leaves a
    // change in each of the 10 units.
    dump += i % 2 ? " 1!\n" : " 0!\n";
  }
  VcdImportOptions options;
  options.max_columns = 20;
  EXPECT_THROW(ImportText(dump, options), VcdError);
  options.divisor = "5";  // 10 columns, and the diagram runs on past the changes at 45..49
  EXPECT_EQ(ImportText(dump, options).parameters.DrawEndTime, "10");
}

// ---- dumps as simulators write them ---------------------------------------------------------

// What GHDL, nvc, Verilator, Migen and GTKWave's own files declare, which a viewer opens.
TEST(VcdImport, OpensWhatWaveformViewersOpen) {
  // Size 0 is accepted for the string, which is kept, and for the wire, which is left out; later
  // changes of the wire and of the event are passed over without an error. Times with a fraction
  // of zeros, such as "#30.00", count as whole.
  const std::string dump =
      "$timescale 100 fs $end\n"
      "$scope module  $end\n"  // an unnamed level
      "$scope module top $end\n"
      "$var string 0 \" state $end\n"
      "$var wire 0 # empty $end\n"
      "$var event 0 $ tick $end\n"
      "$var wire 1 % clk $end\n"
      "$upscope $end $upscope $end $enddefinitions $end\n"
      "#0.0 sIDLE \" 0% 1$\n#30.00 sRUN \" 1% b101 #\n#60 0%\n#90.0\n";
  VcdImportOptions options;
  options.value_labels = true;
  const ImportResult r = ImportText(dump, options);
  // The unnamed scope adds nothing to the paths, so the notes say 'top.empty' with no dot in
  // front.
  EXPECT_EQ(Names(r.tables), (std::vector<std::string>{"state", "clk"}));
  EXPECT_EQ(TextAt(r.tables, "state", 0), "IDLE");
  EXPECT_EQ(TextAt(r.tables, "state", 30), "RUN");
  EXPECT_EQ(StateAt(r.tables, "clk", 60), "0");
  EXPECT_EQ(r.parameters.DrawEndTime, "90");
  EXPECT_EQ(r.notes, (std::vector<std::string>{
                         "the variable 'top.empty' has no bits (size 0) and was left out",
                         "the event 'top.tick' has no level to draw and was left out"}));
  // A fractional timescale is taken when it comes to whole femtoseconds: 0.1ps is 100 fs.
  EXPECT_EQ(ImportText("$timescale 0.1ps $end $var wire 1 ! a $end $enddefinitions $end #0 1! #7")
                .parameters.DrawEndTime,
            "7");
}

// A GHDL dump counts femtoseconds: three changes reach past the diagram's 2^31 - 1.
TEST(VcdImport, ChoosesTheDivisorThatTheWindowNeeds) {
  const std::string dump =
      "$timescale 1fs $end $var wire 1 ! a $end $enddefinitions $end "
      "#0 0! #3000000000 1! #6000000000 0! #9000000000 1! #9500000000";
  const ImportResult r = ImportText(dump);
  // Divided by 10 to fit, then by the 10^7 that all times share.
  EXPECT_EQ(r.parameters.DrawEndTime, "95");
  // One diagram unit is 10^8 fs, so the change at 6000000000 lies at 60 and the one at 9000000000
  // at 90.
  EXPECT_EQ(StateAt(r.tables, "a", 60), "0");
  EXPECT_EQ(StateAt(r.tables, "a", 90), "1");
  EXPECT_EQ(r.notes, (std::vector<std::string>{
                         "the dump's times run past the diagram's largest time 2147483647: they "
                         "are divided by 100000000 (100ns a time unit)"}));
  // A divisor from the options that is too small: the advice is computed from the window's last
  // time, whatever time first went too far.
  for (const char* divisor : {"1", "2", "4"}) {
    VcdImportOptions options;
    options.divisor = divisor;
    try {
      ImportText(dump, options);
      ADD_FAILURE() << divisor << " was accepted";
    } catch (const VcdError& e) {
      // 9500000000 divided by 4 is 2375000000, above 2147483647, and divided by 5 is 1900000000,
      // which fits. The blank after the 5 in the text looked for keeps a longer number such as 50
      // from matching.
      EXPECT_NE(std::string(e.what()).find("a divisor of at least 5 "), std::string::npos)
          << e.what();
    }
  }
  VcdImportOptions options;
  options.divisor = "5";
  EXPECT_EQ(ImportText(dump, options).parameters.DrawEndTime, "1900000000");
}

// A counter on a clock of #1 halves changes every 2 units, too short for any text: each dump unit
// becomes 10 diagram units, unless a divisor says otherwise.
TEST(VcdImport, ValuesTooShortForTextGetTenUnitsADumpUnit) {
  const std::string dump =
      "$timescale 1ns $end $var wire 8 # n $end $enddefinitions $end #0 b0 # #2 b1 # #4 b10 # #6";
  VcdImportOptions options;
  options.value_labels = true;
  const ImportResult r = ImportText(dump, options);
  EXPECT_EQ(r.parameters.DrawEndTime, "60");
  // The value 1 set at dump time 2 is found at 20. It has one character and so carries the "=".
  EXPECT_EQ(TextAt(r.tables, "n", 20), "=1");
  EXPECT_EQ(r.notes,
            (std::vector<std::string>{"the dump's times are multiplied by 10 (100ps a time "
                                      "unit), so that its shortest values have room for "
                                      "their text"}));
  // A divisor in the options is taken as it stands, so the times are not multiplied and the end
  // stays at 6.
  options.divisor = "1";
  EXPECT_EQ(ImportText(dump, options).parameters.DrawEndTime, "6");
}

// Inputs built to take memory: a name that repeats a megabyte-long scope path for every variable,
// and a vector of a million bits whose short values would each be padded to its width.
TEST(VcdImport, LongScopePathsAndWideVectorsStaySmall) {
  std::string dump = "$var wire 1 ! sig $end\n";
  // Eight nested scopes with names of 1 MiB, "a" to "h" repeated, make the path of the second sig
  // more than 8 MiB long. The first sig lies outside them and keeps its bare name.
  for (char c = 'a'; c < 'a' + 8; ++c)
    dump += "$scope module " + std::string(1 << 20, c) + " $end\n";
  dump += "$var wire 1 # sig $end\n$var wire 1048576 $ wide $end\n";
  for (int i = 0; i < 8; ++i) dump += "$upscope $end\n";
  dump += "$enddefinitions $end\n#0 0! 1# b1 $\n#10 bx0 $\n#20\n";
  VcdImportOptions options;
  options.value_labels = true;
  options.keep_leading_zeros = true;
  options.full_names = true;
  const ImportResult r = ImportText(dump, options);
  const std::vector<std::string> names = Names(r.tables);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "sig");
  EXPECT_EQ(names[1].size(), kMaxNameBytes + std::string("\u2026").size());
  // The kept tail of 1000 bytes is ".sig" with 4 bytes and 996 bytes of the innermost scope's "h".
  // The mark for the cut comes in front of it and is not counted in the limit.
  EXPECT_TRUE(names[1].ends_with(std::string(1000 - 4, 'h') + ".sig")) << names[1].substr(0, 9);
  const std::string value = TextAt(r.tables, "wide", 0);
  // Padding b1 to the vector's width puts the 1 at the far end, so the part kept is zeros alone.
  // bx0 is padded with x in the same way.
  EXPECT_EQ(value, std::string(kMaxValueChars, '0') + "\u2026");
  EXPECT_EQ(TextAt(r.tables, "wide", 10), std::string(kMaxValueChars, 'x') + "\u2026");
  for (const char* note : {"names longer than 1000 bytes keep only their last 1000",
                           "values longer than 256 characters are written cut, ending in \u2026"}) {
    EXPECT_NE(std::find(r.notes.begin(), r.notes.end(), note), r.notes.end()) << note;
  }
}

// Names are drawn ending at the time axis: those that would run off the picture are shortened,
// scope first, and stay distinct.
TEST(VcdImport, NamesTooWideForThePictureAreShortened) {
  const std::string dump =
      "$scope module top $end $scope module a $end $var wire 1 ! state $end $upscope $end "
      "$scope module b $end $var wire 1 # state $end $upscope $end "
      "$var wire 1 $ Acknowledge $end $var wire 1 % Channel_0 $end $var wire 1 & Channel_1 $end "
      "$var wire 1 ' ok $end $upscope $end $enddefinitions $end #0 0! 0# 0$ 0% 0& 0' #10";
  // The estimate gives 6 pixels a character at 10 points: 8 characters fit.
  const ImportResult r = ImportText(dump);
  // "top.a.state" fits after losing "top." and stays distinct from "b.state". Names with no scope
  // to drop lose their middle: "Acknowledge" keeps 3 characters, the mark and 4 more, 8 in all,
  // and the Channel names still differ in their last digit.
  const std::vector<std::string> names = Names(r.tables);
  EXPECT_EQ(names, (std::vector<std::string>{"a.state", "b.state", "Ack\u2026edge", "Cha\u2026el_0",
                                             "Cha\u2026el_1", "ok"}));
  ASSERT_FALSE(r.notes.empty());
  // Five of the six names are counted, as "ok" already fits; the note spells out the first three
  // and then stops with dots.
  EXPECT_EQ(r.notes.front(),
            "5 names are shortened to fit the 48 pixels left of the time axis: 'top.a.state' as "
            "'a.state', 'top.b.state' as 'b.state', 'Acknowledge' as 'Ack\u2026edge', ... (import "
            "with full names to keep them)");
  VcdImportOptions options;
  options.full_names = true;
  EXPECT_EQ(Names(ImportText(dump, options).tables),
            (std::vector<std::string>{"top.a.state", "top.b.state", "Acknowledge", "Channel_0",
                                      "Channel_1", "ok"}));
}

// The Scale makes values fit as far as the picture may grow, and shrinks a picture that would be
// larger than a picture may be.
TEST(VcdImport, TheScaleStaysWithinThePicturesLimits) {
  // A clock of 20-unit halves over 400 units reads at Scale 1; "ABCD" needs a box of 20 units
  // at Scale 2 (the estimate gives it 20 pixels).
  std::string dump =
      "$var wire 1 ! clk $end $var wire 16 # v $end $enddefinitions $end #0 b1010101111001101 #";
  // clk changes every 20 units. At 20 the vector also changes to 1, so its first value, ABCD in
  // hex, has a box of exactly 20 units to fit in.
  for (int t = 0; t < 400; t += 20) {
    dump += " #" + std::to_string(t) + (t % 40 ? " 1!" : " 0!") + (t == 20 ? " b1 #" : "");
  }
  dump += " #400";
  // The first case sets limits too high to matter, and ABCD gets its Scale of 2. At that Scale the
  // 400 units alone take 800 pixels, over the second case's 600, so the value is left not fitting.
  // In the third, 377 x 265 is 99905 pixels, just under 100000.
  const struct {
    int64_t max_width;
    int64_t max_pixels;
    const char* scale;
    std::string note;  // the last one
  } cases[] = {
      {1 << 20, int64_t{1} << 32, "2", ""},
      {600, int64_t{1} << 32, "1",
       "1 value does not fit its box at Scale 1 (a larger Scale would make the picture wider than "
       "600 pixels)"},
      {1 << 20, 100000, "0.5",
       "the Scale is lowered to 0.5 so that the picture stays within 377 x 265 pixels"},
  };
  for (const auto& c : cases) {
    VcdImportOptions options;
    options.value_labels = true;
    options.max_picture_width = c.max_width;
    options.max_picture_pixels = c.max_pixels;
    const ImportResult r = ImportText(dump, options);
    EXPECT_EQ(r.parameters.Scale, c.scale) << c.max_width << " " << c.max_pixels;
    if (!c.note.empty()) {
      // The note may stand anywhere in the list, so other notes do not disturb the check; the case
      // with an empty note skips it.
      EXPECT_NE(std::find(r.notes.begin(), r.notes.end(), c.note), r.notes.end())
          << c.max_width << " " << c.max_pixels << ": " << r.notes.back();
    }
  }
}

// ---- malformed dumps -------------------------------------------------------------------------

TEST(VcdImport, MalformedDumpsNameTheLine) {
  const std::string header = "$timescale 1ns $end\n$var wire 4 ! v $end\n$enddefinitions $end\n";
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "the dump is empty"},
      {"no definitions end", "$var wire 1 ! a $end\n",
       "line 2: the dump ends before $enddefinitions"},
      {"unclosed var", "$var wire 1 ! a\n$enddefinitions $end\n",
       "line 2: $var (line 1) is not closed by $end before $enddefinitions"},
      {"short var", "$var wire 1 ! $end\n", "line 1: $var needs a type, a size"},
      {"bad size", "\n$var wire wide ! a $end\n", "line 2: $var size 'wide' is not a whole"},
      {"negative size", "$var wire -1 ! a $end\n", "line 1: $var size '-1' is not a whole"},
      {"bad timescale", "$timescale 1 parsec $end\n", "line 1: $timescale '1parsec' is not"},
      {"timescale below a femtosecond", "$timescale 0.5fs $end\n",
       "line 1: $timescale '0.5fs' is not a number followed by s, ms, us, ns, ps or fs that makes "
       "a whole number of femtoseconds"},
      {"fractional time", header + "#0\nb0 !\n#2.5\n",
       "line 6: '#2.5' is not a whole number of the dump's time unit 1ns"},
      {"stray upscope", "$upscope $end\n", "line 1: $upscope without an open $scope"},
      {"text in header", "hello\n", "line 1: unexpected 'hello' in the header"},
      {"bad time", header + "#0\nb0 !\n#1x\n", "line 6: '#1x' is not a time"},
      {"time goes back", header + "#5\nb0 !\n#4\n", "line 6: time 4 goes back before 5"},
      {"unknown code", header + "#0\nb0 ?\n", "line 5: the identifier code '?' was not declared"},
      {"bad bit", header + "#0\nb0120 !\n", "line 5: 'b0120' is not a value change: '2'"},
      {"too wide", header + "#0\nb10101 !\n",
       "line 5: the value 'b10101' has 5 bits, its variable 4"},
      {"no code", header + "#0\nb0101\n#1\n", "line 5: the value 'b0101' has no identifier code"},
      {"scalar without code", header + "#0\n1\n", "line 5: '1' is not a value change"},
      {"garbage change", header + "#0\nq!\n", "line 5: 'q!' is not a value change"},
      {"unclosed comment", header + "#0\n$comment never closed\n",
       "line 5: $comment is not closed"},
      {"nothing to draw", "$enddefinitions $end\n", "the dump declares no variable to draw"},
      {"one code for bits and text", "$var string 1 # s $end\n$var reg 1 # b $end\n",
       "line 2: identifier code '#' was declared for reals or strings before, here 'reg'"},
  };
  for (const Case& c : cases) {
    try {
      // Called for its exception alone. If it returns, the dump was accepted and the next line
      // records the failure; the loop then goes on to the remaining cases.
      ImportText(c.text);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const VcdError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(VcdImport, OptionsThatDoNotFitTheDumpAreRefused) {
  struct Case {
    std::string signal, from, to, divisor;
    const char* message;
  };
  // kForms counts in units of 10 ns and ends at 5, so 100ns is 10 and lies after the end. 100s is
  // 10^10 units; divided by 5 that is 2000000000, which fits below 2147483647, while 4 would leave
  // 2500000000.
  const Case cases[] = {
      {"nothing", "", "", "", "no variable of the dump to draw matches 'nothing'"},
      {"", "100ns", "", "", "the window starts at 10, after the dump's last time 5"},
      {"", "3", "2", "", "the window ends (2) before it starts (3)"},
      {"", "", "", "0", "divisor '0' is zero"},
      {"", "", "100s", "1",
       "too far for the diagram's times (at most 2147483647 after the divisor 1): choose a shorter "
       "window or a divisor of at least 5 (or none: one is then chosen)"},
  };
  for (const Case& c : cases) {
    VcdImportOptions options;
    // An empty signal leaves the options' own default selection in place instead of asking for an
    // empty pattern.
    if (!c.signal.empty()) options.signals = {c.signal};
    options.from = c.from;
    options.to = c.to;
    options.divisor = c.divisor;
    try {
      ImportText(kForms, options);
      ADD_FAILURE() << c.message << ": accepted";
    } catch (const VcdError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  VcdImportOptions options;
  // Without a $timescale there is nothing to convert nanoseconds with, so the time is refused
  // rather than taken as 5 dump units.
  options.to = "5ns";
  EXPECT_THROW(ImportText("$var wire 1 ! a $end $enddefinitions $end #0 1!", options), VcdError)
      << "a unit needs a $timescale";
}

}  // namespace
}  // namespace pulsedex::interop
