// SPDX-License-Identifier: MIT
#include "cli/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "core/data_file.h"
#include "core/text.h"
#include "interop/json.h"
#include "interop/tikz_export.h"
#include "interop/vcd_export.h"
#include "interop/wavejson.h"
#include "render/picture.h"
#include "support/temp_folder.h"

namespace pulsedex::cli {
namespace {

namespace fs = std::filesystem;

// Runs the command-line tool inside the test process and checks what a caller would see: exit
// status, standard output, standard error and the files left behind. RunCli feeds the arguments
// and an input text to cli::Run over string streams and returns the three results. The fixture
// supplies a temporary folder for inputs written on the spot and the paths of the shipped
// examples. Many tests chain commands, handing the output file or text of one to the next, so a
// later check relies on the earlier runs. Expected messages are compared literally, which makes
// their wording part of the contract.
struct Result {
  int status;
  std::string out;
  std::string err;
};

// The Console refers to the streams instead of owning them, so they have to live until Run
// returns; their texts are taken out only then.
Result RunCli(std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int status = cli::Run(args, Console{in, out, err});
  return {status, out.str(), err.str()};
}

// Binary mode keeps "\r\n" and picture bytes as they are. A file that cannot be opened gives an
// empty string, so a missing output shows up as a failed comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Cli : public pulsedex::testing::TempFolderTest {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    // The stream is a temporary that dies at the end of this statement, so the file is flushed and
    // closed before its path is handed out. Binary mode leaves the line ends to the caller.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return Path(name);
  }
  static std::string Example(const std::string& name) {
    return std::string(PULSEDEX_EXAMPLES) + "/" + name;
  }
};

TEST_F(Cli, RenderErrorsPrintTheProgramsMessages) {
  // The 2.5 stands where the table's column count is read, and a count has to be a whole number.
  const std::string malformed = Write("bad.dtx",
                                      ";Pulsedex data file\r\nCommon data\r\n2\r\n100\r\n20\r\n\r\n"
                                      "Signals data:\r\n4 2.5\r\n");
  std::string wide = ReadFile(Example("bus-x-z.dtx"));
  wide.replace(wide.find("\r\n120\r\n20\r\n"), 12, "\r\n600000\r\n99999\r\n");
  // With an end time of 600000 at Scale 2 the surface is 600000 * 2 + 150 = 1200150 pixels wide,
  // past the 1048576 allowed for a side.
  const std::string too_wide = Write("wide.dtx", wide);
  // About 1.7e9 pixels wide, with stretches that hatch hundreds of millions of marks: its
  // document is tens of gigabytes, which the pictures drawn from it in memory must not wait for.
  std::string huge = ReadFile(Example("bus-x-z.dtx"));
  huge.replace(huge.find("\r\n2\r\n120\r\n"), 10, "\r\n10000000000\r\n120\r\n");
  // The width in the expected message is the one that 32 bits hold: 10000000000 * 120 + 150 modulo
  // 2^32 is 1704124566, and zoom 2 doubles it to 3408249132.
  const std::string huge_scale = Write("huge.dtx", huge);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {"missing file",
       {"render", Path("none.dtx"), Path("o.png")},
       kFailed,
       "pulsedex-cli: " + Path("none.dtx") + ": File not found.\n"},
      {"missing folder",
       {"render", Path("no/x.dtx"), Path("o.png")},
       kFailed,
       "pulsedex-cli: " + Path("no/x.dtx") + ": Invalid filename.\n"},
      {"malformed integer",
       {"render", malformed, Path("o.png")},
       kFailed,
       "pulsedex-cli: " + malformed + ": Invalid numeric input.\n"},
      {"unwritable output",
       {"render", Example("bus-x-z.dtx"), Path("no/o.png")},
       kFailed,
       "pulsedex-cli: " + Path("no/o.png") + ": Cannot create file " + Path("no/o.png") + ".\n"},
      {"a picture beyond the surface limit",
       {"render", Example("bus-x-z.dtx"), Path("o.png"), "--zoom", "64"},
       kFailed,
       "pulsedex-cli: " + Example("bus-x-z.dtx") +
           ": Out of system resources. The picture needs 50176 x 30528 pixels; the limit is "
           "32767 a side and 536870912 in all. Try a lower Scale or --zoom, or SVG, which has "
           "no such limit.\n"},
      {"a zoomed picture beyond its limit, refused before it is drawn",
       {"render", huge_scale, Path("o.png"), "--zoom", "2"},
       kFailed,
       "pulsedex-cli: " + huge_scale +
           ": Out of system resources. The picture needs 3408249132 x 954 pixels; the limit is "
           "32767 a side and 536870912 in all. Try a lower Scale or --zoom, or SVG, which has "
           "no such limit.\n"},
      {"a PDF whose document would not fit in memory",
       {"render", huge_scale, Path("o.png"), "--format", "pdf"},
       kFailed,
       "pulsedex-cli: " + huge_scale + ": Out of system resources.\n"},
      {"a surface beyond its limit",
       {"render", too_wide, Path("o.png")},
       kFailed,
       "pulsedex-cli: " + too_wide +
           ": Out of system resources. The picture needs 1200150 x 477 pixels; the limit is "
           "1048576 a side and 4294967296 in all. Try a lower Scale, or SVG, which has no such "
           "limit.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);
    // All cases share this output name, so a picture left behind by one of them would also fail
    // those that follow.
    EXPECT_FALSE(fs::exists(Path("o.png")));
  }
}

TEST_F(Cli, BadUsageSaysWhatIsWrongInOneLineAndWhereHelpIs) {
  const std::string spi = Example("spi-transfer.dtx");
  // The inputs named here need not exist: "only-one", "a/x.dtx" or "a.vcd" are never opened,
  // because a mistake in the arguments has to be found before any file is read.
  const struct {
    std::vector<std::string> args;
    std::string message;
    std::string help;  // the command whose help the usage error points to
  } cases[] = {
      {{}, "no command given", ""},
      {{"draw"}, "unknown command 'draw'", ""},
      {{"help", "draw"}, "unknown command 'draw'", ""},
      {{"render", "only-one"}, "render needs IN.dtx and OUT", "render"},
      {{"render", spi, "out.gif"}, "unknown picture format 'out.gif'", "render"},
      {{"render", spi, "-"}, "writing to standard output needs --format", "render"},
      {{"render", spi, "o.png", "--zoom", "0"},
       "--zoom takes a whole number from 1 to 64",
       "render"},
      {{"render", spi, "o.png", "--margin", "4"}, "--margin goes with --fit", "render"},
      {{"render", spi, "o.png", "--fit=yes"}, "--fit takes no value", "render"},
      {{"render", spi, "o.png", "--png-compression", "best"},
       "--png-compression takes fast or small, not 'best'",
       "render"},
      {{"render", spi, "-o", Path("")}, "--output-dir needs --format", "render"},
      {{"render", "-", "-o", Path(""), "--format", "png"},
       "standard input has no name to give its output in " + Path(""),
       "render"},
      {{"check", "-", "-"}, "standard input can be read only once", "check"},
      {{"convert", "a/x.dtx", "b/x.dtx", "-o", "out"},
       "a/x.dtx and b/x.dtx would both be written to out/x.dtx",
       "convert"},
      {{"check"}, "check needs IN.dtx...", "check"},
      {{"check", spi, "-o", Path("")}, "unknown option -o", "check"},
      {{"check", "a", "--colour", "red"}, "unknown option --colour", "check"},
      {{"check", spi, "--format", "xml"}, "--format takes text or json, not 'xml'", "check"},
      {{"import-vcd", "a.vcd", "--signals"}, "--signals needs a value", "import-vcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.status, kUsage);
    // The hint names the command only when the command itself was recognised. For an unknown or
    // missing one it is the plain "Try 'pulsedex-cli help'."
    EXPECT_EQ(r.err, "pulsedex-cli: " + c.message + "\nTry 'pulsedex-cli help" +
                         (c.help.empty() ? "" : " " + c.help) + "'.\n");
    // Usage errors must keep standard output empty, since a caller may be piping it into a file or
    // another program.
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Cli, HelpOfOneCommandIsThatCommandsOnly) {
  const Result all = RunCli({"help"});
  EXPECT_EQ(all.status, kOk);
  for (const char* command : {"render", "convert", "check", "import-vcd", "export-vcd",
                              "export-tikz", "export-wavejson", "import-wavejson"}) {
    SCOPED_TRACE(command);
    const Result help = RunCli({"help", command});
    EXPECT_EQ(help.status, kOk);
    EXPECT_TRUE(help.out.starts_with("Usage: pulsedex-cli " + std::string(command) + " "));
    EXPECT_EQ(RunCli({command, "--help"}).out, help.out);
    // A help option anywhere among the arguments wins over the command's other rules: three
    // operands would be wrong for several of these commands, yet the help comes out.
    EXPECT_EQ(RunCli({command, "a", "-h", "b", "c"}).out, help.out);
    EXPECT_NE(all.out.find("\n  " + std::string(command) + " IN"), std::string::npos);
    // Other commands are left out.
    for (const char* other : {"render", "check", "import-vcd"}) {
      // Two truths are compared: the usage line of another command is found exactly when that
      // command is the one asked about. In the help of "check", for example, "pulsedex-cli render
      // " must be absent and "pulsedex-cli check " present.
      EXPECT_EQ(help.out.find("pulsedex-cli " + std::string(other) + " ") != std::string::npos,
                std::string(other) == command)
          << other;
    }
  }
  // The version macro is a string literal, which the compiler joins with its neighbours.
  EXPECT_EQ(RunCli({"--version"}).out, "pulsedex-cli " PULSEDEX_PROJECT_VERSION "\n");
}

// Every input of every command is read alike: a folder, a missing file and a FIFO (which must
// not hang the tool) each get the program's answer, the file named, and no output appears.
TEST_F(Cli, EveryCommandRefusesFoldersMissingFilesAndFifos) {
  fs::create_directories(Path("folder.dtx"));
  // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait forever. The
  // tool has to look at the kind of file first.
  ASSERT_EQ(::mkfifo(Path("fifo.dtx").c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string input;
    std::string message;
  } inputs[] = {
      {"folder", Path("folder.dtx"), "File access denied."},
      {"missing file", Path("none.dtx"), "File not found."},
      {"FIFO", Path("fifo.dtx"), "File access denied."},
  };
  const struct {
    const char* command;
    std::string output;  // empty: the command writes no file
    int status;
  } commands[] = {
      {"render", Path("out.png"), kFailed},
      {"convert", Path("out.dtx"), kFailed},
      {"check", "", kUsage},
      {"import-vcd", Path("out.dtx"), kFailed},
      {"export-vcd", Path("out.vcd"), kFailed},
      {"export-tikz", Path("out.tex"), kFailed},
      {"export-wavejson", Path("out.json"), kFailed},
      {"import-wavejson", Path("out.dtx"), kFailed},
  };
  for (const auto& command : commands) {
    for (const auto& input : inputs) {
      SCOPED_TRACE(std::string(command.command) + " " + input.name);
      std::vector<std::string> args = {command.command, input.input};
      // check would take a second operand as another input, so it is given none.
      if (!command.output.empty()) args.push_back(command.output);
      const Result r = RunCli(args);
      EXPECT_EQ(r.status, command.status);
      EXPECT_EQ(r.err, "pulsedex-cli: " + input.input + ": " + input.message + "\n");
      EXPECT_EQ(r.out, "");
      if (!command.output.empty()) {
        EXPECT_FALSE(fs::exists(command.output));
      }
    }
  }
}

TEST_F(Cli, RenderWritesEachFormat) {
  for (const char* ext : {"bmp", "png", "svg", "pdf"}) {
    const std::string out = Path(std::string("d.") + ext);
    const Result r = RunCli({"render", Example("spi-transfer.dtx"), out});
    ASSERT_EQ(r.status, kOk) << ext << r.err;
    const std::string bytes = ReadFile(out);
    // Each format is recognised by the first bytes of its file. The escape in "\x89PNG" ends
    // before the P, which is not a hexadecimal digit.
    const std::string magic = std::string(ext) == "bmp"   ? "BM"
                              : std::string(ext) == "png" ? "\x89PNG"
                              : std::string(ext) == "svg" ? "<?xml"
                                                          : "%PDF";
    EXPECT_EQ(bytes.substr(0, magic.size()), magic) << ext;
  }
  // The PNG holds the same pixels as the bitmap.
  EXPECT_EQ(QImage(QString::fromStdString(Path("d.png"))).convertToFormat(QImage::Format_RGB32),
            QImage(QString::fromStdString(Path("d.bmp"))).convertToFormat(QImage::Format_RGB32));
  // The compression trades size for time and keeps the pixels.
  std::map<std::string, std::string> compressed{{"", ReadFile(Path("d.png"))}};
  for (const char* compression : {"fast", "small"}) {
    const std::string out = Path(std::string(compression) + ".png");
    ASSERT_EQ(RunCli({"render", Example("spi-transfer.dtx"), out, "--png-compression", compression})
                  .status,
              kOk);
    compressed[compression] = ReadFile(out);
    EXPECT_EQ(QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_RGB32),
              QImage(QString::fromStdString(Path("d.bmp"))).convertToFormat(QImage::Format_RGB32));
  }
  EXPECT_LT(compressed["small"].size(), compressed[""].size());
  EXPECT_LT(compressed[""].size(), compressed["fast"].size());
  // Standard output gets the same bytes.
  const Result piped = RunCli({"render", Example("spi-transfer.dtx"), "-", "--format", "bmp"});
  EXPECT_EQ(piped.out, ReadFile(Path("d.bmp")));
  // A zoomed picture has N times the pixels of the plain one.
  ASSERT_EQ(RunCli({"render", Example("spi-transfer.dtx"), Path("z.bmp"), "--zoom", "3"}).status,
            kOk);
  const std::string plain = ReadFile(Path("d.bmp"));
  const std::string zoomed = ReadFile(Path("z.bmp"));
  // A BMP header holds the width at byte 18 and the height at byte 22, lowest byte first. Two
  // bytes are enough for sizes up to 65535, and the cast to uint8_t keeps a byte above 127 from
  // turning negative.
  auto dimension = [](const std::string& bmp, int offset) {
    return int32_t(uint8_t(bmp[offset])) | int32_t(uint8_t(bmp[offset + 1])) << 8;
  };
  EXPECT_EQ(dimension(zoomed, 18), 3 * dimension(plain, 18));
  EXPECT_EQ(dimension(zoomed, 22), 3 * dimension(plain, 22));
}

TEST_F(Cli, SegmentMessagesGoToStandardError) {
  Parameters p;
  DiagramTables t;
  ResetTables(t);
  // Row 1 holds the times, row 2 the signal and row 3 is the growth row. Only column 3 gets a
  // time, so the state in column 4 starts at no time and the one in column 3 has no end.
  t.Signals.SetRowCount(4);
  t.Signals.SetCell(3, 1, "0");
  t.Signals.SetCell(1, 2, "A");
  t.Signals.SetCell(2, 2, "S");
  t.Signals.SetCell(3, 2, "1");
  t.Signals.SetCell(4, 2, "0");  // in a column without a time
  const std::string in = Path("timeless.dtx");
  SaveDataFile(in, p, t);
  const Result r = RunCli({"render", in, Path("u.png")});
  // Segments that cannot be drawn are reported on standard error but do not make the render fail.
  EXPECT_EQ(r.status, kOk);
  EXPECT_EQ(r.err,
            "Shit happens, Row=2, StartColumn=3, EndColumn=4, State=1, StartTime=0, EndTime=\n"
            "Shit happens, Row=2, StartColumn=4, EndColumn=24, State=0, StartTime=, EndTime=\n");
}

// The picture goes to its file as it is drawn: a drawing that fails after the first mebibyte of
// its document went out still leaves the file it was to replace as it was, and names the input.
TEST_F(Cli, ADrawingThatFailsPartWayLeavesTheOutputAsItWas) {
  Parameters p;
  p.DrawEndTime = std::string("15000");
  DiagramTables t;
  ResetTables(t);
  constexpr int kSignals = 60;
  constexpr int kColumns = 1500;
  // And the growth row and column.
  t.Signals.SetRowCount(2 + kSignals + 1);
  t.Signals.SetColCount(3 + kColumns + 1);
  // 1500 times, 10 apart, run from 0 to 14990 and so fill the drawing up to its end time of 15000.
  for (int c = 0; c < kColumns; ++c) t.Signals.SetCell(3 + c, 1, std::to_string(c * 10));
  for (int r = 2; r < 2 + kSignals; ++r) {
    t.Signals.SetCell(1, r, "s" + std::to_string(r));
    t.Signals.SetCell(2, r, "S");
    // Neighbouring columns always differ, so no two states can merge into one segment. 60 signals
    // of 1500 states make 90000 segments, enough for a large document.
    for (int c = 0; c < kColumns; ++c) t.Signals.SetCell(3 + c, r, (c + r) % 2 != 0 ? "1" : "0");
  }
  // Annotations are drawn after the signals; this one has no times.
  t.Timings.SetRowCount(3);
  // The annotation names the signal in row 2 but leaves its times blank. The conversion of ''
  // fails only when drawing gets there, after the signals have been written.
  t.Timings.SetCell(1, 1, "s2");
  const std::string in = Path("late.dtx");
  SaveDataFile(in, p, t);
  const std::string out = Write("keep.svg", "old");
  const Result r = RunCli({"render", in, out});
  EXPECT_EQ(r.status, kFailed);
  EXPECT_EQ(r.err, "pulsedex-cli: " + in + ": '' is not a valid integer value.\n");
  EXPECT_EQ(ReadFile(out), "old");
  // The two entries are the input late.dtx and the untouched keep.svg.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 2)
      << "no temporary file is left";
}

TEST_F(Cli, ConvertKeepsFilesTheProgramWrote) {
  for (const char* name : {"spi-transfer.dtx", "sram-read.dtx", "i2c-start-stop.dtx"}) {
    const std::string out = Path(name);
    ASSERT_EQ(RunCli({"convert", Example(name), out}).status, kOk) << name;
    // A conversion loads the file and saves it again, so equal bytes mean that loading lost
    // nothing and saving writes the same layout.
    EXPECT_EQ(ReadFile(out), ReadFile(Example(name))) << name;
  }
}

TEST_F(Cli, CheckExitStatusTellsCleanFromFindingsFromUnreadable) {
  const Result clean = RunCli({"check", Example("spi-transfer.dtx")});
  EXPECT_EQ(clean.status, kOk);
  EXPECT_EQ(clean.out, "");

  Parameters p;
  // Parameters are kept as the texts of their fields, so zero is given as "0". It loads without an
  // error and is left for check to complain about.
  p.DrawStep = "0";
  DiagramTables t;
  ResetTables(t);
  const std::string noisy = Path("noisy.dtx");
  SaveDataFile(noisy, p, t);
  const Result found = RunCli({"check", noisy});
  EXPECT_EQ(found.status, kFailed);
  EXPECT_EQ(found.out, noisy + ": Parameters: DrawStep 0 is not positive: no ticks are drawn\n");

  const Result unreadable = RunCli({"check", Path("none.dtx")});
  EXPECT_EQ(unreadable.status, kUsage);
  EXPECT_EQ(unreadable.err, "pulsedex-cli: " + Path("none.dtx") + ": File not found.\n");

  // Several files: each reported, the worst status wins.
  const Result all = RunCli({"check", noisy, Path("none.dtx"), Example("spi-transfer.dtx")});
  EXPECT_EQ(all.status, kUsage);
  EXPECT_EQ(all.out, found.out);
  EXPECT_EQ(all.err, unreadable.err);
  EXPECT_EQ(RunCli({"check", Example("spi-transfer.dtx"), noisy}).status, kFailed);
}

TEST_F(Cli, CheckWritesJsonForMachines) {
  // The third number of the common data is the step, here 0. The times 10 and 5 fall into columns
  // 3 and 4, and the states "0q" are read one letter a column, so each of the three places yields
  // one finding.
  const std::string noisy = Write("noisy.dtx",
                                  ";Pulsedex data file\r\nCommon data\r\n2\r\n100\r\n0\r\n\r\n"
                                  "Signals data:\r\n4 6\r\n10 5 \r\n\"a\"\r\nS 0q \r\n");
  const Result r = RunCli({"check", "--format", "json", noisy, Example("spi-transfer.dtx")});
  EXPECT_EQ(r.status, kFailed);
  const interop::JsonValue list = interop::ReadJson(r.out);
  ASSERT_TRUE(list.IsArray());
  std::vector<std::string> seen;
  for (const auto& item : list.Items()) {
    // Both files go into one list, and every finding belongs to the first, since the example has
    // none.
    EXPECT_EQ(item.Find("file")->AsString(), noisy);
    const auto* row = item.Find("row");
    const auto* column = item.Find("column");
    // The keys row and column are there for every finding. One that is not about a cell, such as
    // the step, carries null in them, shown as "-" below.
    ASSERT_TRUE(row != nullptr && column != nullptr);
    seen.push_back(item.Find("table")->AsString() + " " +
                   (row->IsNull() ? "-" : IntToStr(static_cast<int>(row->AsNumber()))) + " " +
                   (column->IsNull() ? "-" : IntToStr(static_cast<int>(column->AsNumber()))) + " " +
                   item.Find("code")->AsString() + ": " + item.Find("message")->AsString());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "Parameters - - step-not-positive: DrawStep 0 is not positive: no ticks "
                      "are drawn",
                      "Signals 1 4 time-not-increasing: time 5 does not increase (column 3 has 10)",
                      "Signals 2 4 state-draws-nothing: state 'q' draws nothing",
                  }));
  // Without findings the output is still a valid list, so a program can parse it without a special
  // case.
  EXPECT_EQ(RunCli({"check", "--format", "json", Example("spi-transfer.dtx")}).out, "[]\n");
}

TEST_F(Cli, SimulatorDumpBecomesADiagramThatRenders) {
  const std::string dump = std::string(PULSEDEX_INTEROP_DATA) + "/counter.vcd";
  const std::string diagram = Path("counter.dtx");
  const Result imported = RunCli({"import-vcd", dump, diagram, "--signals", "tb.clk,tb.count"});
  ASSERT_EQ(imported.status, kOk) << imported.err;
  const Result rendered = RunCli({"render", diagram, Path("counter.png")});
  EXPECT_EQ(rendered.status, kOk) << rendered.err;
  EXPECT_EQ(RunCli({"check", diagram}).out, "");

  // The clock goes back from 5 to 3 on the fifth line of the dump: three header lines, then #5,
  // then #3. The message has to name that line.
  const std::string broken = Write("broken.vcd",
                                   "$timescale 1ns $end\n$var wire 1 ! a $end\n"
                                   "$enddefinitions $end\n#5\n#3\n");
  const Result failed = RunCli({"import-vcd", broken, Path("x.dtx")});
  EXPECT_EQ(failed.status, kFailed);
  EXPECT_NE(failed.err.find("line 5"), std::string::npos) << failed.err;
}

TEST_F(Cli, CounterDumpRendersWithItsValuesInTheBoxes) {
  const std::string dump = std::string(PULSEDEX_INTEROP_DATA) + "/counter.vcd";
  const struct {
    std::vector<std::string> radix;
    std::vector<std::string> texts;  // among the picture's texts
  } cases[] = {
      {{}, {">A5<", ">3C<", ">7<"}},
      {{"--radix", "dec"}, {">165<", ">60<", ">7<"}},
  };
  for (const auto& c : cases) {
    const std::string diagram = Path("counter.dtx");
    std::vector<std::string> args = {"import-vcd",   dump,        diagram, "--signals",
                                     "tb.count,bus", "--divisor", "1ns"};
    args.insert(args.end(), c.radix.begin(), c.radix.end());
    const Result imported = RunCli(args);
    ASSERT_EQ(imported.status, kOk) << imported.err;
    ASSERT_EQ(RunCli({"render", diagram, Path("counter.svg")}).status, kOk);
    const std::string svg = ReadFile(Path("counter.svg"));
    for (const std::string& text : c.texts) EXPECT_NE(svg.find(text), std::string::npos) << text;
    // The last count is cut short by the dump's end.
    EXPECT_EQ(RunCli({"check", diagram}).out,
              diagram +
                  ": Signals row 2, column 15: value '8' is 6 pixels wide, its box has "
                  "room for 0 at Scale 10: not drawn\n");
    // The value that check calls not drawn must really be missing from the picture.
    EXPECT_EQ(svg.find(">8<"), std::string::npos);
  }
  // A wrong radix is a mistake in the arguments, so it ends with kUsage and not with kFailed,
  // which a bad dump would give.
  const Result bad = RunCli({"import-vcd", dump, Path("x.dtx"), "--radix", "oct"});
  EXPECT_EQ(bad.status, kUsage);
  EXPECT_NE(bad.err.find("--radix takes hex, bin or dec, not 'oct'"), std::string::npos);
}

// What the importers choose is measured in the pictures' fonts: check, which measures the same
// way, finds no value that does not fit and no name that is cut.
TEST_F(Cli, ImportedPicturesFitTheirValuesAndNames) {
  const std::string golden = std::string(PULSEDEX_INTEROP_DATA) + "/../golden/";
  const struct {
    std::vector<std::string> import;
    std::string text;  // a value the picture shows whole
  } cases[] = {
      {{"import-vcd", golden + "counter-32bit.vcd"}, ">FFFFFFFF<"},
      {{"import-vcd", golden + "counter-32bit.vcd", "--keep-zeros"}, ">00000002<"},
      {{"import-vcd", golden + "long-names.vcd"}, ">3<"},
      {{"import-wavejson", golden + "value-fits.json"}, ">0x3C<"},
      {{"import-wavejson", golden + "groups.json"}, ">A0<"},
  };
  // Each case overwrites the same in.dtx, so the import has to succeed before its check and
  // picture mean anything.
  for (const auto& c : cases) {
    std::vector<std::string> args = c.import;
    args.push_back(Path("in.dtx"));
    const Result imported = RunCli(args);
    ASSERT_EQ(imported.status, kOk) << imported.err;
    EXPECT_EQ(RunCli({"check", Path("in.dtx")}).out, "") << c.import[1];
    ASSERT_EQ(RunCli({"render", Path("in.dtx"), Path("in.svg")}).status, kOk);
    EXPECT_NE(ReadFile(Path("in.svg")).find(c.text), std::string::npos) << c.text;
  }
  // Full names stay whole, and check says which the picture cuts.
  ASSERT_EQ(
      RunCli({"import-vcd", golden + "long-names.vcd", Path("full.dtx"), "--full-names"}).status,
      kOk);
  const Result checked = RunCli({"check", Path("full.dtx")});
  // A name that is too long is a finding of check, not an error of the import, which has just
  // succeeded with --full-names.
  EXPECT_EQ(checked.status, kFailed);
  EXPECT_NE(checked.out.find(": Signals row 2, column 1: name 'Acknowledge' is "),
            std::string::npos)
      << checked.out;
  EXPECT_NE(checked.out.find(" pixels wide, the room left of the time axis 48: the picture cuts "
                             "it at its left edge\n"),
            std::string::npos)
      << checked.out;
}

// With several inputs, each note names the file it is about.
TEST_F(Cli, NotesOfSeveralInputsNameTheirFiles) {
  const std::string golden = std::string(PULSEDEX_INTEROP_DATA) + "/../golden/";
  const Result one = RunCli({"import-vcd", golden + "event-code-shared.vcd", Path("one.dtx")});
  // With a single input the note stands alone; the prefix with the program and the file appears
  // only when there are several to tell apart.
  EXPECT_EQ(one.err.find("pulsedex-cli:"), std::string::npos) << one.err;
  EXPECT_NE(one.err.find("the event 'top.tick' has no level"), std::string::npos) << one.err;
  const Result several = RunCli({"import-vcd", golden + "event-code-shared.vcd",
                                 golden + "migen-fractions.vcd", "-o", Path("out")});
  // Notes about what an import leaves out do not change its status.
  EXPECT_EQ(several.status, kOk) << several.err;
  EXPECT_NE(several.err.find("pulsedex-cli: " + golden +
                             "event-code-shared.vcd: the event 'top.tick' has no level"),
            std::string::npos)
      << several.err;
  EXPECT_NE(several.err.find("pulsedex-cli: " + golden +
                             "migen-fractions.vcd: the variable 'top.unused' has no bits"),
            std::string::npos)
      << several.err;
}

TEST_F(Cli, CheckMeasuresValuesWithThePicturesFont) {
  // The value sits at row 2, column 3, whose box runs from time 0 to 10. At Scale 2 that is 20
  // pixels, of which 12 are left for the text, too few for ten digits but enough for a shortened
  // form.
  const std::string file =
      Write("wide.dtx",
            ";Pulsedex data file\r\nCommon data\r\n2\r\n40\r\n10\r\n\r\nSignals data:\r\n"
            "4 6\r\n0 10 \r\nD\r\nM 01 \r\n\r\nTimings data:\r\n2\r\nComments data:\r\n"
            "2\r\nValues data:\r\n1\r\n2 3\r\n0123456789\r\n");
  const Result r = RunCli({"check", file});
  EXPECT_EQ(r.status, kFailed);
  EXPECT_NE(r.out.find("Signals row 2, column 3: value '0123456789' is "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("its box has room for 12 at Scale 2: drawn as '"), std::string::npos)
      << r.out;
}

TEST_F(Cli, WaveJsonRoundTripKeepsTheDiagramDrawable) {
  const std::string json = Path("spi.json");
  const Result exported = RunCli({"export-wavejson", Example("spi-transfer.dtx"), json});
  ASSERT_EQ(exported.status, kOk) << exported.err;
  EXPECT_NE(ReadFile(json).find("\"signal\""), std::string::npos);
  const std::string back = Path("spi-back.dtx");
  ASSERT_EQ(RunCli({"import-wavejson", json, back}).status, kOk);
  // Only the ability to draw is checked here, not equal bytes: the diagram has passed through
  // another format on its way back.
  EXPECT_EQ(RunCli({"render", back, Path("spi-back.svg")}).status, kOk);
  // A peer renders what we export, when it is installed.
#ifdef PULSEDEX_WAVEDROM_CLI
  {
    // This part is built only where the peer's command is configured; it goes through the shell
    // and has to end with status 0.
    const std::string command =
        std::string(PULSEDEX_WAVEDROM_CLI) + " -i " + json + " -s " + Path("peer.svg");
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(ReadFile(Path("peer.svg")).find("<svg"), std::string::npos);
  }
#endif
}

TEST_F(Cli, VcdExportGoesToStandardOutputWithoutOutAndReadsBackAtItsTimescale) {
  const Result dumped = RunCli({"export-vcd", "--timescale", "10ps", Example("bus-x-z.dtx")});
  ASSERT_EQ(dumped.status, kOk) << dumped.err;
  EXPECT_NE(dumped.out.find("$timescale\n\t10ps\n$end"), std::string::npos) << dumped.out;
  // The note about the box goes to standard error, so the dump on standard output stays valid and
  // can be read back below.
  EXPECT_EQ(dumped.err, "signal 'FIFO' at time 20: the \"S\" box is written as x\n");
  const std::string vcd = Write("bus.vcd", dumped.out);
  const std::string back = Path("bus.dtx");
  // The divisor equals the timescale of the dump, so one unit of time in the diagram is one tick
  // and the original times 20, 30 and so on are not scaled.
  ASSERT_EQ(RunCli({"import-vcd", "--divisor", "10ps", vcd, back}).status, kOk);
  EXPECT_NE(ReadFile(back).find("0 30 50 70 90 110 120 "), std::string::npos) << ReadFile(back);
  // The exporter refuses this timescale, not the argument parser, so the status is kFailed rather
  // than kUsage.
  const Result refused = RunCli({"export-vcd", "--timescale", "3ns", Example("bus-x-z.dtx")});
  EXPECT_EQ(refused.status, kFailed);
  EXPECT_NE(refused.err.find("the timescale '3ns' is not 1, 10 or 100"), std::string::npos);
}

// The export commands write through the table of formats: the same bytes as the exporters
// themselves, with the options the command line gives.
TEST_F(Cli, ExportsWriteWhatTheExportersWrite) {
  for (const auto& entry : fs::directory_iterator(PULSEDEX_EXAMPLES)) {
    if (entry.path().extension() != ".dtx") continue;
    SCOPED_TRACE(entry.path().filename().string());
    Parameters parameters;
    DiagramTables tables;
    // The exporters get the same file loaded directly. This stays outside the try below, so an
    // example that does not load fails the test instead of passing as a refused export.
    LoadDataFile(entry.path().string(), parameters, tables);
    const std::string in = entry.path().string();
    const struct {
      std::vector<std::string> args;
      // The export is wrapped in a function so that it runs inside the try further down. Called
      // while the list is built, one that throws would end the test before any comparison.
      std::function<std::string()> expected;  // throws where the export fails
    } cases[] = {
        {{"export-tikz", in}, [&] { return interop::ExportTikz(parameters, tables).tex; }},
        {{"export-tikz", "--standalone", in},
         [&] { return interop::ExportTikz(parameters, tables, {.standalone = true}).tex; }},
        {{"export-vcd", in}, [&] { return interop::ExportVcd(parameters, tables).dump; }},
        {{"export-vcd", "--timescale", "100ps", in},
         [&] { return interop::ExportVcd(parameters, tables, {.timescale = "100ps"}).dump; }},
        {{"export-wavejson", in, "-"},
         [&] { return interop::ExportWaveJson(parameters, tables).json; }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args[0] + " " + c.args[1]);
      const Result r = RunCli(c.args);
      // An example may be impossible to export in some format. Either both ways succeed with equal
      // bytes, or both fail and the tool's message contains the exporter's own.
      try {
        const std::string expected = c.expected();
        EXPECT_EQ(r.status, kOk) << r.err;
        EXPECT_EQ(r.out, expected);
      } catch (const Error& e) {
        EXPECT_EQ(r.status, kFailed);
        EXPECT_NE(r.err.find(e.what()), std::string::npos) << r.err;
      }
    }
  }
}

// The linter measures in the pictures' fonts: a template that it flags would start the user off
// with a warning.
TEST_F(Cli, EveryTemplateIsLintCleanWithItsParameters) {
  const std::vector<std::vector<std::string>> lines = {
      {"--template", "spi"},
      {"--template", "spi", "--mode", "1", "--byte", "0xA5"},
      {"--template", "spi", "--mode", "3", "--byte", "255", "--reply", "0"},
      {"--template", "i2c"},
      {"--template", "i2c", "--address", "0x7F", "--read", "--byte", "0"},
      {"--template", "uart", "--byte", "0x00"},
      {"--template", "sram-read", "--address", "0x12"},
      {"--template", "valid-ready"},
  };
  for (const auto& line : lines) {
    const std::string file = Path("t.dtx");
    std::vector<std::string> args = {"new"};
    args.insert(args.end(), line.begin(), line.end());
    args.push_back(file);
    // args[2] is the template's name, after "new" and "--template"; the count tells apart lines
    // that share a template.
    SCOPED_TRACE(args[2] + " " + std::to_string(args.size()));
    const Result made = RunCli(args);
    ASSERT_EQ(made.status, kOk) << made.err;
    const Result checked = RunCli({"check", file});
    EXPECT_EQ(checked.status, kOk) << checked.out;
    EXPECT_EQ(checked.out, "");
    // Without OUT the same diagram goes to standard output.
    args.pop_back();
    EXPECT_EQ(RunCli(args).out, ReadFile(file));
  }
  // The byte is a value in MOSI's box, drawn as text between the box's lines.
  ASSERT_EQ(
      RunCli({"new", "--template", "spi", "--mode", "1", "--byte", "0xA5", Path("x.dtx")}).status,
      kOk);
  ASSERT_EQ(RunCli({"render", Path("x.dtx"), Path("x.svg")}).status, kOk);
  const std::string svg = ReadFile(Path("x.svg"));
  const size_t mosi = svg.find(">MOSI<");
  ASSERT_NE(mosi, std::string::npos);
  // The order of the texts in the SVG shows the value drawn after MOSI's name and before MISO's,
  // hence in MOSI's row. If the value were missing, find would return npos, the largest size, and
  // the next comparison would fail.
  EXPECT_LT(mosi, svg.find(">A5<"));
  EXPECT_LT(svg.find(">A5<"), svg.find(">MISO<"));
  EXPECT_EQ(svg.find("0xA5"), std::string::npos);

  const Result unknown = RunCli({"new", "--template", "can", Path("c.dtx")});
  EXPECT_EQ(unknown.status, kUsage);
  EXPECT_NE(unknown.err.find("no template is named 'can'; there are spi, i2c"), std::string::npos);
  // Without 0x the text "A5" is not a decimal number, so the byte is refused as bad usage.
  EXPECT_EQ(RunCli({"new", "--template", "spi", "--byte", "A5"}).status, kUsage);
  EXPECT_FALSE(fs::exists(Path("c.dtx")));
}

TEST_F(Cli, SeveralInputsGoToAFolderAndOneBadFileStopsNoOther) {
  const std::string bad = Write("bad.dtx", "x\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\nx\r\n");
  const std::vector<std::string> names = {"spi-transfer", "sram-read", "i2c-start-stop"};
  // The unusable inputs stand between good ones, so each good file that follows shows that the run
  // went on. The format is given in capitals, while the files still get the extension ".svg".
  const Result rendered = RunCli(
      {"render", Example("spi-transfer.dtx"), bad, Example("sram-read.dtx"), Path("none.dtx"),
       Example("i2c-start-stop.dtx"), "--output-dir", Path("out"), "--format", "SVG"});
  EXPECT_EQ(rendered.status, kFailed);
  // The messages come in the order of the inputs, and the status is kFailed although three of the
  // five were rendered.
  EXPECT_EQ(rendered.err, "pulsedex-cli: " + bad + ": Invalid numeric input.\n" +
                              "pulsedex-cli: " + Path("none.dtx") + ": File not found.\n");
  for (const auto& name : names) {
    // A picture made among several must equal the one made alone, so nothing may carry over from
    // one input to the next.
    const Result single = RunCli({"render", Example(name + ".dtx"), "-", "--format", "svg"});
    EXPECT_EQ(ReadFile(Path("out/" + name + ".svg")), single.out) << name;
  }
  EXPECT_FALSE(fs::exists(Path("out/bad.svg")));

  const Result converted =
      RunCli({"convert", "-o", Path("out"), Example("spi-transfer.dtx"), Example("sram-read.dtx")});
  EXPECT_EQ(converted.status, kOk) << converted.err;
  EXPECT_EQ(ReadFile(Path("out/sram-read.dtx")), ReadFile(Example("sram-read.dtx")));
}

TEST_F(Cli, DashIsStandardInputAndOutputAndDoubleDashEndsOptions) {
  const std::string spi = ReadFile(Example("spi-transfer.dtx"));
  const Result converted = RunCli({"convert", "-", "-"}, spi);
  EXPECT_EQ(converted.status, kOk) << converted.err;
  EXPECT_EQ(converted.out, spi);
  EXPECT_EQ(RunCli({"render", "-", "-", "--format", "svg"}, spi).out,
            RunCli({"render", Example("spi-transfer.dtx"), "-", "--format", "svg"}).out);
  EXPECT_EQ(RunCli({"check", "-"}, spi).status, kOk);
  // Standard input has no name, so "-" takes its place in the message.
  EXPECT_EQ(
      RunCli({"check", "-"}, ";\r\nCommon data\r\n2\r\n100\r\n20\r\n\r\nSignals data:\r\n4 2.5\r\n")
          .err,
      "pulsedex-cli: -: Invalid numeric input.\n");

  const Result json = RunCli({"export-wavejson", Example("spi-transfer.dtx"), "-"});
  ASSERT_EQ(json.status, kOk) << json.err;
  const Result back = RunCli({"import-wavejson", "-", "-"}, json.out);
  ASSERT_EQ(back.status, kOk) << back.err;
  // The comment in the middle of a MOSI box went out as the box's data label and came back as
  // its value, which is wider than the box at this Scale.
  const Result checked = RunCli({"check", "-"}, back.out);
  EXPECT_EQ(checked.status, kFailed);
  EXPECT_TRUE(checked.out.starts_with("-: Signals row 4, column ")) << checked.out;
  EXPECT_NE(checked.out.find(": value 'байт 0x55' is "), std::string::npos) << checked.out;
  const std::string dump = ReadFile(std::string(PULSEDEX_INTEROP_DATA) + "/counter.vcd");
  const Result imported = RunCli({"import-vcd", "-", "-", "--signals", "tb.clk"}, dump);
  ASSERT_EQ(imported.status, kOk) << imported.err;
  EXPECT_TRUE(imported.out.starts_with(";Pulsedex data file\r\n"));

  // A file whose name starts with "-" is reached after "--"; before it, it is an option.
  const fs::path here = fs::current_path();
  // The name has to begin with "-" itself, so no folder may stand before it. The current folder
  // belongs to the whole process, so the results are only collected here and are checked after it
  // has been set back.
  fs::current_path(folder_);
  // This runs before the file is written on purpose: "File not found" proves that the word after
  // "--" was taken as a name and not as an option.
  const Result odd = RunCli({"convert", "--", "-odd.dtx", "-"});
  Write("-odd.dtx", spi);
  const Result named = RunCli({"convert", "--", "-odd.dtx", "-"});
  const Result as_option = RunCli({"convert", "-odd.dtx", "-"});
  fs::current_path(here);
  EXPECT_EQ(odd.err, "pulsedex-cli: -odd.dtx: File not found.\n");
  EXPECT_EQ(named.out, spi);
  EXPECT_EQ(as_option.status, kUsage);
}

// Work that takes longer than the delay shows a bar on a terminal, and it is gone at the end.
TEST_F(Cli, ProgressShowsOnlyOnATerminalAndNotWhenQuiet) {
  const std::string name = std::string(50, 'n') + ".dtx";
  Write(name, ReadFile(Example("spi-transfer.dtx")));
  // RunCli leaves the Console at its defaults, so this builds its own to pretend there is a
  // terminal and to set the delay to zero, which brings up the bar at once even for quick work.
  const auto run = [&](bool terminal, std::vector<std::string> extra) {
    std::vector<std::string> args = {"render", Path(name), Path("p.pdf")};
    args.insert(args.end(), extra.begin(), extra.end());
    std::istringstream in;
    std::ostringstream out, err;
    Console console{in, out, err};
    console.err_is_terminal = terminal;
    console.progress_delay = std::chrono::milliseconds(0);
    EXPECT_EQ(cli::Run(args, console), kOk);
    return err.str();
  };
  const std::string bar = run(true, {});
  // A long file name keeps its end.
  const std::string label = "\r..." + std::string(20, 'n') + ".dtx: ";
  // A full bar is 24 marks. "\r" goes back to the start of the line and "\033[K" erases what
  // follows, so a shorter text leaves nothing of a longer one behind.
  EXPECT_NE(bar.find(label + "drawing [" + std::string(24, '#') + "] 100%\033[K"),
            std::string::npos)
      << bar;
  EXPECT_NE(bar.find(label + "encoding PDF ... 0 s\033[K"), std::string::npos) << bar;
  // The last thing written clears the line, so later output starts on an empty one.
  EXPECT_TRUE(bar.ends_with("\r\033[K")) << bar;
  EXPECT_EQ(run(true, {"--quiet"}), "");
  EXPECT_EQ(run(false, {}), "");
}

// The fitted picture holds the same drawing as the whole surface, framed by the margin.
TEST_F(Cli, FitCropsThePictureToTheDrawingAndItsMargin) {
  // The box of the pixels that are not white.
  const auto ink = [](const QImage& image) {
    // The box starts empty and grows by one pixel at a time through union, so an all-white picture
    // gives an empty box.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
      }
    }
    return box;
  };
  const auto load = [&](const std::string& name) {
    // In RGB32 every pixel reads as opaque, so the comparison with qRgb's white depends on the
    // colour alone.
    return QImage(QString::fromStdString(Path(name))).convertToFormat(QImage::Format_RGB32);
  };
  for (const char* name : {"spi-transfer.dtx", "i2c-start-stop.dtx"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(RunCli({"render", Example(name), Path("whole.bmp")}).status, kOk);
    ASSERT_EQ(RunCli({"render", Example(name), Path("fit.bmp"), "--fit"}).status, kOk);
    ASSERT_EQ(RunCli({"render", Example(name), Path("tight.bmp"), "--fit", "--margin=0"}).status,
              kOk);
    const QImage whole = load("whole.bmp");
    const QImage fit = load("fit.bmp");
    const QImage tight = load("tight.bmp");
    const QRect drawn = ink(whole);
    // Each picture is cut to its own ink before comparing, so the offset that fitting adds does
    // not matter, only the pixels do.
    EXPECT_EQ(whole.copy(drawn), fit.copy(ink(fit)));
    EXPECT_EQ(whole.copy(drawn), tight.copy(ink(tight)));
    // A text's box may reach a pixel or two past its letters.
    const QRect framed = ink(fit);
    // The four distances are left, top, right and bottom. QRect's right() and bottom() are the
    // last pixel inside, so the space beyond is the size less 1 less that value.
    for (const int margin : {framed.left(), framed.top(), fit.width() - 1 - framed.right(),
                             fit.height() - 1 - framed.bottom()}) {
      // The default margin is 8, and the pixel or two of an empty text border can make it look
      // like 10 at most.
      EXPECT_GE(margin, 8);
      EXPECT_LE(margin, 10);
    }
    // The same drawing with margins 8 and 0 differs by 8 on each of two sides, so by 16 in width
    // and in height.
    EXPECT_EQ(fit.size(), tight.size() + QSize(16, 16));
    EXPECT_LT(fit.width(), whole.width());
    // The vector picture shows the same part of the surface.
    const Result svg = RunCli({"render", Example(name), "-", "--format", "svg", "--fit"});
    // Fitting has to give the same size whichever format is written, so the SVG's width and height
    // are compared with the bitmap's.
    EXPECT_NE(svg.out.find("width=\"" + std::to_string(fit.width()) + "\" height=\"" +
                           std::to_string(fit.height()) + "\""),
              std::string::npos);
  }
}

}  // namespace
}  // namespace pulsedex::cli
