// SPDX-License-Identifier: MIT
// Files and texts that no one would write on purpose: each must end in a clear message or a
// correct picture, with the memory it takes bounded by the size of what it was given. The path
// is the user's: load the file into the window's tables, then build the picture on a surface of
// the picture control's size. docs/hostile-inputs.md lists the same inputs and outcomes.
//
// The big cases run in a child process, so that their peak resident memory can be measured
// from where they start and does not stay with the rest of the suite. Under AddressSanitizer the
// bounds include its quarantine of freed memory (256 MB by default).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>

#include "child_process.h"
#include "core/data_file.h"
#include "core/diagram_drawing.h"
#include "core/error.h"
#include "core/linter.h"
#include "core/text.h"
#include "file_lines.h"
#include "support/pixel_canvas.h"
#include "support/recording_canvas.h"
#include "support/temp_folder.h"

namespace pulsedex {
namespace {

namespace fs = std::filesystem;
using testing::PixelCanvas;
using testing::RecordingSink;

constexpr int32_t kWidth = 784;  // the picture control before the diagram tab was shown
constexpr int32_t kHeight = 477;
constexpr int64_t kMiB = 1024 * 1024;

using testing::Lines;

// The window after a load or a build: what the user was told, and the surface.
struct Session {
  Parameters parameters;
  DiagramTables tables;
  std::string decimal_separator = ".";
  PixelCanvas canvas{kWidth, kHeight};
  RecordingSink messages;

  Session() { ResetTables(tables); }

  // "loaded", or the message of the error box.
  std::string Load(const std::string& path) {
    try {
      LoadDataFile(path, parameters, tables);
    } catch (const Error& e) {
      return e.what();
    }
    return "loaded";
  }

  // The build command on a surface of fixed size: "drawn", or the message of the error box.
  std::string Build() {
    DiagramDrawing drawing(tables, parameters, decimal_separator, canvas, messages);
    try {
      drawing.MeasureSurfaceNeed();
      drawing.DrawDiagram(kWidth, kHeight);
    } catch (const Error& e) {
      return e.what();
    }
    return "drawn";
  }

  bool Black(int32_t x, int32_t y) const {
    return canvas.pixels()[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)] != 0;
  }
};

// A message quoting a huge text is cut for the comparison.
std::string Short(const std::string& message) {
  return message.size() <= 400 ? message : message.substr(0, 400) + "…";
}

struct ChildResult {
  std::string line;
  int64_t peak_growth = 0;  // bytes above the resident memory at the start
};

int64_t PeakResident() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return int64_t{usage.ru_maxrss} * 1024;
}

// Runs `body` in a child process and hands back its line and how far its peak resident memory
// rose (a forked child's peak starts at what it shares with the parent).
ChildResult InChild(const std::function<std::string()>& body) {
  const testing::ChildAnswer answer = testing::RunInChild([&] {
    const int64_t before = PeakResident();
    const std::string line = body();
    return std::to_string(PeakResident() - before) + " " + line;
  });
  if (!answer.answered) return {answer.text};
  const size_t blank = answer.text.find(' ');
  if (blank == std::string::npos) return {"no answer from the child"};
  return {answer.text.substr(blank + 1), std::stoll(answer.text.substr(0, blank))};
}

class HostileInput : public testing::TempFolderTest {
 protected:
  std::string Write(const std::string& name, std::string_view bytes) const {
    const std::string path = (folder_ / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A file of `size` zero bytes, which take no disk space: one line without a line end.
  std::string Sparse(const std::string& name, int64_t size) const {
    const std::string path = Write(name, "");
    fs::resize_file(path, static_cast<uintmax_t>(size));
    return path;
  }
};

// Most garbage has no numbers where the fields are: it loads as an empty file would, and the
// build stops at the empty DrawEndTime.
constexpr char kEmptyFields[] = "loaded; '' is not a valid integer value";
constexpr char kPngHeader[] = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x03\x10\0\0\x01\xDD\x08\x02\0\0\0";

// Bytes of no text file at all: each loads like a text of odd lines or stops at the first
// number that is none, and what loads builds.
TEST_F(HostileInput, BinaryGarbage) {
  std::mt19937 random(7);
  std::string noise(1 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  struct Case {
    const char* what;
    std::string bytes;
    const char* outcome;
  };
  const Case cases[] = {
      {"a megabyte of random bytes", noise, "Invalid numeric input"},
      {"a megabyte of zero bytes", std::string(1 << 20, '\0'), kEmptyFields},
      {"a megabyte of 0xFF", std::string(1 << 20, '\xFF'), kEmptyFields},
      {"line ends only", std::string(1 << 20, '\n'), kEmptyFields},
      {"a PNG header", std::string(kPngHeader, sizeof kPngHeader - 1), kEmptyFields},
      {"a UTF-8 mark and then invalid UTF-8", "\xEF\xBB\xBF\xC0\x80\r\n\xFF\xFE\r\n\xED\xA0\x80",
       kEmptyFields},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    std::string outcome = session.Load(Write("garbage.dtx", c.bytes));
    if (outcome == "loaded") outcome += "; " + Short(session.Build());
    EXPECT_EQ(outcome, c.outcome);
    CheckDiagram(session.parameters, session.tables, ".");  // finishes, whatever it finds
  }
}

// The reader refuses a file above 1 GiB before reading it, and reads a 1 GB line without copying
// it when the line is one that the format skips.
TEST_F(HostileInput, OneGigabyteLine) {
  struct Case {
    const char* what;
    int64_t size;
    const char* outcome;
    int64_t memory;  // bound of the peak's growth
  };
  const Case cases[] = {
      {"one byte beyond 1 GiB", (int64_t{1} << 30) + 1,
       "Нельзя загрузить: файл слишком велик (1073741825 байт)", 16 * kMiB},
      {"a 1 GB first line", 1'000'000'000, kEmptyFields, 1'000'000'000 + 320 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Sparse("line.dtx", c.size);
    const ChildResult result = InChild([&] {
      Session session;
      std::string outcome = session.Load(path);
      if (outcome == "loaded") outcome += "; " + Short(session.Build());
      return outcome;
    });
    EXPECT_EQ(result.line, c.outcome);
    EXPECT_LT(result.peak_growth, c.memory);
    fs::remove(path);
  }
}

TEST_F(HostileInput, CountsOfTwoToTheThirtyFirstMinusOne) {
  const std::string head =
      Lines({";Pulsedex data file", "Common data", "2", "100", "20", "", "Signals data:"});
  const std::string tail = Lines({"", "Timings data:", "2", "Comments data:", "2"});
  const std::string refused = "Нельзя загрузить: таблица «";
  struct Case {
    const char* what;
    std::string bytes;
    std::string outcome;
  };
  const Case cases[] = {
      {"both Signals counts", head + Lines({"2147483647 2147483647"}) + tail,
       refused + "Сигналы» указана в файле размером 2147483647 × 2147483647"},
      {"Signals rows", head + Lines({"2147483647 23"}) + tail, refused + "Сигналы»"},
      {"Signals columns", head + Lines({"3 2147483647"}) + tail, refused + "Сигналы»"},
      {"Timings rows", head + Lines({"3 4", "", "", "Timings data:", "2147483647"}),
       refused + "Обозначения»"},
      {"Comments rows",
       head + Lines({"3 4", "", "", "Timings data:", "2", "Comments data:", "2147483647"}),
       refused + "Комментарии»"},
      {"one beyond", head + Lines({"2147483648 23"}) + tail, "Invalid numeric input"},
      {"the smallest counts", head + Lines({"-2147483648 -2147483648", ""}) + tail, "loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildResult result = InChild([&] {
      Session session;
      return Short(session.Load(Write("counts.dtx", c.bytes)));
    });
    EXPECT_TRUE(result.line.starts_with(c.outcome)) << result.line;
    EXPECT_LT(result.peak_growth, 16 * kMiB);
  }
}

// A file may keep its type lines short (the states beyond are blanks): where it has the two
// lines of every signal row, its rows are real however few bytes they take, up to 2^24 cells.
TEST_F(HostileInput, CompleteFilesWithShortTypeLines) {
  const auto file = [](int32_t rows, int32_t cols) {
    std::string times;
    for (int32_t c = 3; c <= cols - 2; ++c) times += IntToStr(10 * (c - 3)) + " ";
    std::string bytes = Lines({";Pulsedex data file", "Common data", "2", "100", "20", "",
                               "Signals data:", IntToStr(rows) + " " + IntToStr(cols), times});
    for (int32_t r = 2; r <= rows - 2; ++r) bytes += Lines({"s" + IntToStr(r), "S"});
    return bytes + Lines({"", "Timings data:", "2", "Comments data:", "2"});
  };
  struct Case {
    const char* what;
    int32_t rows;
    int32_t cols;
    const char* outcome;
  };
  const Case cases[] = {
      {"1027 × 1100", 1027, 1100, "loaded"},
      {"4099 × 4100, beyond 2^24 cells", 4099, 4100,
       "Нельзя загрузить: таблица «Сигналы» указана в файле размером 4099 × 4100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = file(c.rows, c.cols);
    const ChildResult result = InChild([&] {
      Session session;
      const std::string outcome = session.Load(Write("short.dtx", bytes));
      return outcome + " " + IntToStr(session.tables.Signals.RowCount()) + " × " +
             IntToStr(session.tables.Signals.ColCount()) + " " +
             session.tables.Signals.Cell(c.cols - 2, c.rows - 2) + ".";
    });
    if (std::string(c.outcome) == "loaded") {
      EXPECT_EQ(result.line, "loaded " + IntToStr(c.rows) + " × " + IntToStr(c.cols) + "  .");
    } else {
      EXPECT_TRUE(result.line.starts_with(c.outcome)) << result.line;
    }
    EXPECT_LT(result.peak_growth, 64 * kMiB);
  }
}

// One signal over a million columns, a clock of period 20 written as a line of state letters:
// the file loads, and the picture shows the first periods with the rest cut at the surface.
TEST_F(HostileInput, AMillionColumnsOfStateLetters) {
  constexpr int32_t kColumns = 1'000'000;
  std::string times;
  std::string states = "S ";
  for (int32_t i = 0; i < kColumns; ++i) {
    times += IntToStr(i) + " ";
    states += (i / 10) % 2 ? '1' : '0';
  }
  const std::string path =
      Write("million.dtx", Lines({";Pulsedex data file", "Common data", "2", "100", "20", "",
                                  "Signals data:", "4 " + IntToStr(kColumns + 4), times, "clk",
                                  states, "", "Timings data:", "2", "Comments data:", "2"}));

  const ChildResult result = InChild([&] {
    Session session;
    std::string outcome = session.Load(path);
    if (outcome != "loaded") return outcome;
    outcome = session.Build();
    if (outcome != "drawn") return outcome;
    // Baseline 65 (band top 25 + 40); the 2-pixel waveform paints rows 64 and 65 low, 36 and 37
    // high. t = 5 and 45 are in stretches of 0, t = 15 and 55 of 1; x = 50 + 2t.
    for (const int32_t t : {5, 45}) {
      if (!session.Black(50 + 2 * t, 65) || session.Black(50 + 2 * t, 37)) {
        return "wrong pixels in the 0 at t = " + IntToStr(t);
      }
    }
    for (const int32_t t : {15, 55}) {
      if (!session.Black(50 + 2 * t, 37) || session.Black(50 + 2 * t, 65)) {
        return "wrong pixels in the 1 at t = " + IntToStr(t);
      }
    }
    return std::string("drawn") + (session.messages.messages.empty() ? "" : " with messages");
  });
  EXPECT_EQ(result.line, "drawn");
  EXPECT_LT(result.peak_growth, 512 * kMiB);
}

// Files that repeat or run on far beyond what the diagram keeps: the load holds the file once
// and what the tables keep, the picture is drawn, and `check` answers with a message of bounded
// size. A 5 × 6 table whose bus in row 2 has its value in column 3.
TEST_F(HostileInput, RepeatsAndLongLinesTakeWhatTheDiagramKeeps) {
  const auto file = [](std::string_view type_line, std::string_view values) {
    return Lines({";Pulsedex data file", "Common data", "2", "100", "20", "",
                  "Signals data:", "5 6", "0 20 ", "bus", type_line, "clk", "S 01 ", "",
                  "Timings data:", "2", "Comments data:", "2"}) +
           std::string(values);
  };
  std::string repeated = Lines({"Values data:", "1000003"});
  for (int i = 0; i < 1'000'000; ++i) repeated += Lines({"2 3", "B7"});
  repeated += Lines({"2 4", "", "9 3", "far", "2 3", "AB5"});  // the last one counts
  // Windows-1251 (the byte C0 is no UTF-8), the line running on for 24 MB past its columns.
  const std::string long_type_line = "M A\xC0" + std::string(24'000'000, '0');
  const std::string long_value = std::string(8'000'000, 'A');
  struct Case {
    const char* what;
    std::string bytes;
    std::string outcome;  // the cells of row 2, then the build, then the first finding
    int64_t memory;       // bound of the peak's growth beyond the file's size
  };
  const Case cases[] = {
      {"a values section repeating one entry a million times", file("M AB ", repeated),
       "AB5 B; drawn; fits", 16 * kMiB},
      {"a type line of 24 MB", file(long_type_line, ""), "A А; drawn; fits", 16 * kMiB},
      {"a bus value of 8 MB", file("M AB ", Lines({"Values data:", "1", "2 3", long_value})),
       "AAAAAAAA B; drawn; Signals row 2, column 3: value '" + std::string(64, 'A') +
           "…' (8000000 bytes) is over 384 pixels wide, its box has room for 32 at Scale 2: drawn "
           "as 'AAAA…'",
       // loaded, applied to the table, and the file
       2 * 8'000'000 + 16 * kMiB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write("long.dtx", c.bytes);
    const ChildResult result = InChild([&] {
      Session session;
      std::string outcome = session.Load(path);
      if (outcome != "loaded") return outcome;
      const CellTable& signals = session.tables.Signals;
      outcome = signals.Cell(3, 2).substr(0, 8) + " " + signals.Cell(4, 2) + "; " +
                Short(session.Build());
      testing::RecordingCanvas measure;
      for (const Finding& finding :
           CheckDiagram(session.parameters, session.tables, ".", &measure)) {
        if (finding.code == "value-does-not-fit") return outcome + "; " + FormatFinding(finding);
      }
      return outcome + "; fits";
    });
    EXPECT_TRUE(result.line.starts_with(c.outcome)) << result.line;
    EXPECT_LT(result.peak_growth, static_cast<int64_t>(c.bytes.size()) + c.memory);
  }
}

// Parameter texts at the edges of the conversions, drawn with one signal (a clock of period 20
// from t = 0), one annotation on it and one comment. The annotation makes the band 56 pixels
// high: baseline b = 81, the ticks cover y = 81 to 84 and the time axis lies at y = 83.
TEST_F(HostileInput, OddParameterTexts) {
  constexpr int32_t kTickRow = 82;  // only ticks and the vertical axis at x = 50 paint here
  constexpr int32_t kAxisRow = 83;
  struct Case {
    const char* what;
    Parameters parameters;
    const char* separator;
    std::string outcome;
    std::vector<int32_t> ticks;     // x of ticks that must be there
    std::vector<int32_t> no_ticks;  // x where none may be
    int32_t axis_end = -1;          // x of the last pixel of the time axis; -1: no axis at 51
  };
  const Case cases[] = {
      {"Scale just below the extended range",
       {"1e4931", "100", "20"},
       ".",
       "Floating point overflow",
       {},
       {}},
      {"Scale beyond the extended range",
       {"1e5000", "100", "20"},
       ".",
       "'1e5000' is not a valid floating point value",
       {},
       {}},
      {"Scale minus zero puts every time at x = 50",
       {"-0", "100", "20"},
       ".",
       "drawn",
       {},
       {90},
       51},
      {"Scale subnormal puts every time at x = 50",
       {"1e-4950", "100", "20"},
       ".",
       "drawn",
       {},
       {90},
       51},
      {"Scale with blanks and the locale's comma",
       {"  2,5  ", "100", "20"},
       ",",
       "drawn",
       {100, 150, 300},
       {90},
       301},
      {"Scale with a comma where the locale has a point",
       {"  2,5  ", "100", "20"},
       ".",
       "'  2,5  ' is not a valid floating point value",
       {},
       {}},
      {"DrawEndTime the smallest integer: its x wraps to 50",
       {"2", "-2147483648", "20"},
       ".",
       "drawn",
       {},
       {90},
       51},
      {"DrawEndTime the largest integer, a tick every unit: its x wraps to 48",
       {"2", "2147483647", "1"},
       ".",
       "drawn",
       {52, 54, 400, 782},
       {51, 53, 401, 781}},
      {"DrawStep the smallest integer",
       {"2", "100", "-2147483648"},
       ".",
       "drawn",
       {},
       {90, 130},
       251},
      {"DrawStep larger than DrawEndTime", {"2", "100", "2147483647"}, ".", "drawn", {}, {90}, 251},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session session;
    session.parameters = c.parameters;
    session.decimal_separator = c.separator;
    DiagramTables& t = session.tables;
    for (int32_t col = 3; col <= 12; ++col) {
      CommitEdit(t, TableId::kSignals, col, 1, IntToStr(10 * (col - 3)));
    }
    CommitEdit(t, TableId::kSignals, 1, 2, "clk");
    CommitEdit(t, TableId::kSignals, 2, 2, "S");
    for (int32_t col = 3; col <= 12; ++col) {
      CommitEdit(t, TableId::kSignals, col, 2, col % 2 ? "0" : "1");
    }
    const char* timing[] = {"clk", "0", "clk", "20", "%t"};
    for (int32_t col = 1; col <= 5; ++col)
      CommitEdit(t, TableId::kTimings, col, 1, timing[col - 1]);
    const char* comment[] = {"clk", "30", "note"};
    for (int32_t col = 0; col <= 2; ++col) CommitEdit(t, TableId::kComments, col, 1, comment[col]);

    EXPECT_EQ(session.Build(), c.outcome);
    EXPECT_TRUE(session.messages.messages.empty());
    if (c.outcome != "drawn") continue;
    for (const int32_t x : c.ticks) EXPECT_TRUE(session.Black(x, kTickRow)) << "tick at " << x;
    for (const int32_t x : c.no_ticks) EXPECT_FALSE(session.Black(x, kTickRow)) << "tick at " << x;
    if (c.axis_end >= 0) {
      EXPECT_TRUE(session.Black(c.axis_end, kAxisRow));
      EXPECT_FALSE(session.Black(c.axis_end + 1, kAxisRow));
    } else {
      EXPECT_FALSE(session.Black(51, kAxisRow));
    }
  }
}

}  // namespace
}  // namespace pulsedex
