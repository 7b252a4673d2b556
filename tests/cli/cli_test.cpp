// SPDX-License-Identifier: MIT
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/data_file.h"
#include "render/picture.h"

namespace pulsedex::cli {
namespace {

namespace fs = std::filesystem;

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result RunCli(std::vector<std::string> args) {
  std::ostringstream out, err;
  const int status = Run(args, out, err);
  return {status, out.str(), err.str()};
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class Cli : public ::testing::Test {
 protected:
  Cli() : dir_(fs::temp_directory_path() / ("pulsedex-cli-" + std::to_string(::getpid()))) {
    fs::create_directories(dir_);
  }
  ~Cli() override { fs::remove_all(dir_); }
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return (dir_ / name).string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string Example(const std::string& name) {
    return std::string(PULSEDEX_EXAMPLES) + "/" + name;
  }
  fs::path dir_;
};

TEST_F(Cli, RenderErrorsPrintTheProgramsMessages) {
  const std::string malformed = Write("bad.dtx",
                                      ";Pulsedex data file\r\nCommon data\r\n2\r\n100\r\n20\r\n\r\n"
                                      "Signals data:\r\n4 2.5\r\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {"missing file", {"render", Path("none.dtx"), Path("o.png")}, kFailed, "File not found.\n"},
      {"missing folder",
       {"render", Path("no/x.dtx"), Path("o.png")},
       kFailed,
       "Invalid filename.\n"},
      {"malformed integer",
       {"render", malformed, Path("o.png")},
       kFailed,
       "Invalid numeric input.\n"},
      {"unwritable output",
       {"render", Example("bus-x-z.dtx"), Path("no/o.png")},
       kFailed,
       "Cannot create file " + Path("no/o.png") + ".\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Result r = RunCli(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(fs::exists(Path("o.png")));
  }
}

TEST_F(Cli, BadUsageExitsWithTheUsageText) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {},
           {"draw"},
           {"render", "only-one"},
           {"render", Example("bus-x-z.dtx"), "out.gif"},
           {"render", Example("bus-x-z.dtx"), "-"},
           {"render", Example("bus-x-z.dtx"), "o.png", "--zoom", "0"},
           {"check", "a", "--colour", "red"},
       }) {
    const Result r = RunCli(args);
    EXPECT_EQ(r.status, kUsage) << (args.empty() ? "" : args[0]);
    EXPECT_NE(r.err.find("Usage: pulsedex-cli"), std::string::npos);
  }
  EXPECT_EQ(RunCli({"help"}).status, kOk);
}

TEST_F(Cli, RenderWritesEachFormat) {
  for (const char* ext : {"bmp", "png", "svg", "pdf"}) {
    const std::string out = Path(std::string("d.") + ext);
    const Result r = RunCli({"render", Example("spi-transfer.dtx"), out});
    ASSERT_EQ(r.status, kOk) << ext << r.err;
    const std::string bytes = ReadFile(out);
    const std::string magic = std::string(ext) == "bmp"   ? "BM"
                              : std::string(ext) == "png" ? "\x89PNG"
                              : std::string(ext) == "svg" ? "<?xml"
                                                          : "%PDF";
    EXPECT_EQ(bytes.substr(0, magic.size()), magic) << ext;
  }
  // The PNG holds the same pixels as the bitmap.
  EXPECT_EQ(QImage(QString::fromStdString(Path("d.png"))).convertToFormat(QImage::Format_RGB32),
            QImage(QString::fromStdString(Path("d.bmp"))).convertToFormat(QImage::Format_RGB32));
  // Standard output gets the same bytes.
  const Result piped = RunCli({"render", Example("spi-transfer.dtx"), "-", "--format", "bmp"});
  EXPECT_EQ(piped.out, ReadFile(Path("d.bmp")));
  // A zoomed picture has N times the pixels of the plain one.
  ASSERT_EQ(RunCli({"render", Example("spi-transfer.dtx"), Path("z.bmp"), "--zoom", "3"}).status,
            kOk);
  const std::string plain = ReadFile(Path("d.bmp"));
  const std::string zoomed = ReadFile(Path("z.bmp"));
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
  t.Signals.SetRowCount(4);
  t.Signals.SetCell(3, 1, "0");
  t.Signals.SetCell(1, 2, "A");
  t.Signals.SetCell(2, 2, "S");
  t.Signals.SetCell(3, 2, "1");
  t.Signals.SetCell(4, 2, "0");  // in a column without a time
  const std::string in = Path("timeless.dtx");
  SaveDataFile(in, p, t);
  const Result r = RunCli({"render", in, Path("u.png")});
  EXPECT_EQ(r.status, kOk);
  EXPECT_EQ(r.err,
            "Shit happens, Row=2, StartColumn=3, EndColumn=4, State=1, StartTime=0, EndTime=\n"
            "Shit happens, Row=2, StartColumn=4, EndColumn=24, State=0, StartTime=, EndTime=\n");
}

TEST_F(Cli, ConvertKeepsFilesTheProgramWrote) {
  for (const char* name : {"spi-transfer.dtx", "sram-read.dtx", "i2c-start-stop.dtx"}) {
    const std::string out = Path(name);
    ASSERT_EQ(RunCli({"convert", Example(name), out}).status, kOk) << name;
    EXPECT_EQ(ReadFile(out), ReadFile(Example(name))) << name;
  }
}

TEST_F(Cli, CheckExitStatusTellsCleanFromFindingsFromUnreadable) {
  const Result clean = RunCli({"check", Example("spi-transfer.dtx")});
  EXPECT_EQ(clean.status, kOk);
  EXPECT_EQ(clean.out, "");

  Parameters p;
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
  EXPECT_EQ(unreadable.err, "File not found.\n");
}

}  // namespace
}  // namespace pulsedex::cli

#ifdef PULSEDEX_HAVE_INTEROP
namespace pulsedex::cli {
namespace {

TEST_F(Cli, SimulatorDumpBecomesADiagramThatRenders) {
  const std::string dump = std::string(PULSEDEX_INTEROP_DATA) + "/counter.vcd";
  const std::string diagram = Path("counter.dtx");
  const Result imported = RunCli({"import-vcd", dump, diagram, "--signals", "tb.clk,tb.count"});
  ASSERT_EQ(imported.status, kOk) << imported.err;
  const Result rendered = RunCli({"render", diagram, Path("counter.png")});
  EXPECT_EQ(rendered.status, kOk) << rendered.err;
  EXPECT_EQ(RunCli({"check", diagram}).out, "");

  const std::string broken = Write("broken.vcd",
                                   "$timescale 1ns $end\n$var wire 1 ! a $end\n"
                                   "$enddefinitions $end\n#5\n#3\n");
  const Result failed = RunCli({"import-vcd", broken, Path("x.dtx")});
  EXPECT_EQ(failed.status, kFailed);
  EXPECT_NE(failed.err.find("line 5"), std::string::npos) << failed.err;
}

TEST_F(Cli, WaveJsonRoundTripKeepsTheDiagramDrawable) {
  const std::string json = Path("spi.json");
  const Result exported = RunCli({"export-wavejson", Example("spi-transfer.dtx"), json});
  ASSERT_EQ(exported.status, kOk) << exported.err;
  EXPECT_NE(ReadFile(json).find("\"signal\""), std::string::npos);
  const std::string back = Path("spi-back.dtx");
  ASSERT_EQ(RunCli({"import-wavejson", json, back}).status, kOk);
  EXPECT_EQ(RunCli({"render", back, Path("spi-back.svg")}).status, kOk);
  // A peer renders what we export, when it is installed.
#ifdef PULSEDEX_WAVEDROM_CLI
  {
    const std::string command =
        std::string(PULSEDEX_WAVEDROM_CLI) + " -i " + json + " -s " + Path("peer.svg");
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_NE(ReadFile(Path("peer.svg")).find("<svg"), std::string::npos);
  }
#endif
}

}  // namespace
}  // namespace pulsedex::cli
#endif
