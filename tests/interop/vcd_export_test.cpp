// SPDX-License-Identifier: MIT
#include "interop/vcd_export.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/data_file.h"
#include "core/signal_state.h"
#include "interop/vcd_import.h"
#include "table_probe.h"

namespace pulsedex::interop {
namespace {

namespace fs = std::filesystem;
using testing::RowNamed;
using testing::TextAt;

// Checks ExportVcd by importing its dumps back, by comparing them with exact text, and by running
// an external converter where the build names one. Example loads a diagram from a .dtx file, while
// Sketch types one into empty tables; either way the parameters and tables go together into
// ExportVcd. The round trip passes both sides through Canonical first, since a dump carries less
// than the tables do.
struct Diagram {
  Parameters parameters;
  DiagramTables tables;
};

Diagram Example(const std::string& name) {
  Diagram d;
  LoadDataFile(std::string(PULSEDEX_EXAMPLES) + "/" + name + ".dtx", d.parameters, d.tables);
  return d;
}

std::vector<std::string> ExampleNames() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(PULSEDEX_EXAMPLES)) {
    if (entry.path().extension() == ".dtx") names.push_back(entry.path().stem().string());
  }
  // A directory iterator gives its entries in no set order; sorting makes the tests visit the
  // examples in the same order on each run.
  std::sort(names.begin(), names.end());
  return names;
}

// Divisor 1 keeps the dump's times equal to the diagram's, so both can be read at the same t, and
// value labels bring buses back with their text.
ImportResult ImportAtOneToOne(const std::string& dump) {
  std::istringstream in(dump);
  VcdImportOptions options;
  options.value_labels = true;
  options.divisor = "1";
  return ImportVcd(in, options);
}

// What a dump can say about a state: 0 1 X Z, or a bus's value (a number, whatever its leading
// zeros); everything else is x.
std::string Canonical(const std::string& text, bool bus) {
  if (bus) {
    if (const auto value = BusValueOfCell(text)) {
      // A value made up of hex digits loses its leading zeros but keeps its last digit: "00A5"
      // becomes "=A5" and "00" becomes "=0". "READ" holds an R, so it stays as it is.
      std::string v(*value);
      const bool hex = v.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
      while (hex && v.size() > 1 && v[0] == '0') v.erase(0, 1);
      return "=" + v;
    }
  }
  // Other cells go by their first character; an empty cell gives an empty letter and so X. A bus's
  // bare 0 or 1 gets the "=" form, to equal the same value read as a number.
  const std::string letter = text.substr(0, 1);
  if (letter == "0" || letter == "1") return bus ? "=" + letter : letter;
  return letter == "Z" ? "Z" : "X";
}

TEST(VcdExport, ImportingTheExportOfEveryExampleGivesBackItsSignalsAndStates) {
  for (const std::string& name : ExampleNames()) {
    SCOPED_TRACE(name);
    const Diagram original = Example(name);
    const auto exported = ExportVcd(original.parameters, original.tables);
    const ImportResult back = ImportAtOneToOne(exported.dump);
    const DiagramModel model(original.tables, original.parameters, ".");
    const int32_t end = *model.DrawEndTime().value();
    std::vector<std::string> names;
    for (const auto& signal : model.Signals()) {
      if (!signal.drawn()) continue;
      names.push_back(std::string(signal.name));
      const std::string n(signal.name);
      ASSERT_GE(RowNamed(back.tables, n), 0) << n;
      EXPECT_EQ(back.tables.Signals.Cell(2, RowNamed(back.tables, n)), signal.bus() ? "M" : "S");
      // Goes through the time units one by one, not just the change times, so a change that lands
      // one unit early or late is caught. The end time itself is not compared.
      for (int32_t t = 0; t < end; ++t) {
        ASSERT_EQ(Canonical(TextAt(back.tables, n, t), signal.bus()),
                  Canonical(TextAt(original.tables, n, t), signal.bus()))
            << n << " at " << t;
      }
    }
    // Compared as a list in table order, which also catches an extra signal or a changed order.
    // Rows 0 and 1 hold headings and times.
    std::vector<std::string> back_names;
    for (int32_t r = 2; r < back.tables.Signals.RowCount(); ++r) {
      if (!back.tables.Signals.Cell(1, r).empty())
        back_names.push_back(back.tables.Signals.Cell(1, r));
    }
    EXPECT_EQ(back_names, names);
  }
}

// The committed dumps are what the exporter writes; the import golden test reads them back.
TEST(VcdExport, WritesTheCommittedDumpOfTheBusExample) {
  const Diagram d = Example("bus-x-z");
  const auto exported = ExportVcd(d.parameters, d.tables);
  std::ifstream in(std::string(PULSEDEX_INTEROP_GOLDEN) + "/export-bus-x-z.vcd", std::ios::binary);
  std::ostringstream expected;
  expected << in.rdbuf();
  EXPECT_EQ(exported.dump, expected.str());
  EXPECT_EQ(exported.notes,
            std::vector<std::string>{"signal 'FIFO' at time 20: the \"S\" box is written as x"});
}

// Row 1 takes the times from column 3 on; signal rows start at row 2 with name, type and then
// states. The second parameter, 100, is the end time and closes the expected dump as "#100".
Diagram Sketch(const std::vector<std::string>& times,
               const std::vector<std::vector<std::string>>& signals) {
  Diagram d;
  ResetTables(d.tables);
  d.parameters = {"1", "100", "10"};
  for (size_t i = 0; i < times.size(); ++i) {
    CommitEdit(d.tables, TableId::kSignals, static_cast<int>(3 + i), 1, times[i]);
  }
  for (size_t r = 0; r < signals.size(); ++r) {
    for (size_t c = 0; c < signals[r].size(); ++c) {
      if (signals[r][c].empty()) continue;
      CommitEdit(d.tables, TableId::kSignals, static_cast<int>(1 + c), static_cast<int>(2 + r),
                 signals[r][c]);
    }
  }
  return d;
}

TEST(VcdExport, WritesVectorsForHexValuesStringsOtherwiseAndTheTimescale) {
  const Diagram d = Sketch({"0", "10", "20"}, {{"addr", "M", "X", "1F", "Z"},
                                               {"op code", "M", "READ", "X", "idle now"},
                                               {"clk", "S", "0", "1", "X"}});
  const auto exported = ExportVcd(d.parameters, d.tables, {"10ps"});
  const std::string& dump = exported.dump;
  EXPECT_NE(dump.find("$timescale\n\t10ps\n$end"), std::string::npos);
  // "1F" has two hex digits of 4 bits, so the wire is 8 wide. The change itself is written without
  // leading zeros, as b11111.
  EXPECT_NE(dump.find("$var wire 8 ! addr $end"), std::string::npos) << dump;
  // "READ" is no hex number, so the whole signal becomes a string variable, and its X is sent as
  // the text sX rather than as bx.
  EXPECT_NE(dump.find("$var string 1 \" op_code $end"), std::string::npos) << dump;
  EXPECT_NE(dump.find("$var wire 1 # clk $end"), std::string::npos) << dump;
  EXPECT_NE(dump.find("#0\n$dumpvars\nbx !\nsREAD \"\n0#\n$end\n#10\nb11111 !\nsX \"\n1#\n"
                      "#20\nbz !\nsidle_now \"\nx#\n#100\n"),
            std::string::npos)
      << dump;
  EXPECT_EQ(exported.notes.size(), 1u);  // the renamed "op code"
}

TEST(VcdExport, RefusesTimesAndTimescalesADumpCannotHold) {
  const struct {
    std::vector<std::string> times;
    std::string timescale;
    std::string message;
  } cases[] = {
      {{"0", "-5"}, "1ns", "the time -5 is negative"},
      {{"0", "20", "10"}, "1ns", "the time 10 is not after 20"},
      {{"0", "ten"}, "1ns", "'ten' is not a valid integer value"},
      {{"0", "10"}, "2ns", "the timescale '2ns' is not 1, 10 or 100"},
      {{"0", "10"}, "1ks", "the timescale '1ks'"},
  };
  for (const auto& c : cases) {
    const Diagram d = Sketch(c.times, {{"a", "S", "0", "1", "0"}});
    try {
      ExportVcd(d.parameters, d.tables, {c.timescale});
      ADD_FAILURE() << c.message << ": no error";
    } catch (const VcdError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

#ifdef PULSEDEX_VCD2FST
// GTKWave's converter is strict about the header and the value syntax; any warning is a fault.
TEST(VcdExport, Vcd2fstConvertsEveryExampleWithoutAWord) {
  const fs::path folder =
      fs::temp_directory_path() / ("pulsedex-vcd2fst-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  for (const std::string& name : ExampleNames()) {
    const Diagram d = Example(name);
    const fs::path vcd = folder / (name + ".vcd");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the converter opens it.
    std::ofstream(vcd, std::ios::binary) << ExportVcd(d.parameters, d.tables).dump;
    const std::string command = std::string(PULSEDEX_VCD2FST) + " " + vcd.string() + " " +
                                (folder / (name + ".fst")).string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // The loop above has drained the output, so the converter cannot be stuck on a full pipe while
    // pclose waits for it. A status of 0 means a normal exit with code 0.
    EXPECT_EQ(::pclose(pipe), 0) << name << ": " << output;
    std::string lower = output;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_EQ(lower.find("warning"), std::string::npos) << name << ": " << output;
    EXPECT_EQ(lower.find("error"), std::string::npos) << name << ": " << output;
  }
  fs::remove_all(folder);
}
#else
// Same test name as above, so that a run without the converter reports the test as skipped instead
// of not listing it.
TEST(VcdExport, Vcd2fstConvertsEveryExampleWithoutAWord) {
  GTEST_SKIP() << "vcd2fst (Debian package gtkwave) is not installed";
}
#endif

}  // namespace
}  // namespace pulsedex::interop
