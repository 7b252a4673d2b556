// SPDX-License-Identifier: MIT
#include "core/data_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <vector>

#include "core/atomic_file.h"
#include "core/encoding.h"
#include "core/text.h"
#include "file_bytes.h"
#include "file_lines.h"
#include "support/temp_folder.h"

namespace pulsedex {
namespace {

namespace fs = std::filesystem;

// Tests how a diagram's fields and three tables become file bytes and come back. WriteDataFile
// makes the bytes, ReadDataFile parses them, and ApplyLoadedData lays the result over a reset
// diagram, which is then compared with one built by hand. A load normalises some cells, for
// instance an empty state becomes a blank, so the expected diagram often differs from the saved
// one. Later tests go through the file system and check that a failed load leaves the diagram, and
// a failed save the old file, as it was.
const std::string kData = PULSEDEX_TEST_DATA;

using testing::Lines;
using testing::ReadBytes;
using testing::WriteBytes;

// The common base of both sides of a comparison: loads are applied over it and expected diagrams
// start from it, so what neither side sets agrees.
DiagramTables ResetDiagram() {
  DiagramTables tables;
  ResetTables(tables);
  return tables;
}

// Lays the loaded data over a fresh reset diagram. Without `parameters` the loaded fields go to a
// local that is thrown away, for tests that look at the tables alone.
DiagramTables Applied(const LoadedData& loaded, Parameters* parameters = nullptr) {
  Parameters unused;
  DiagramTables tables = ResetDiagram();
  ApplyLoadedData(loaded, parameters ? *parameters : unused, tables);
  return tables;
}

DiagramTables LoadBytes(std::string_view bytes, Parameters* parameters = nullptr) {
  return Applied(ReadDataFile(bytes), parameters);
}

// Every stored text, the counts and the fixed rows and columns; the widths are the reset's.
void ExpectSameTable(const CellTable& actual, const CellTable& expected, const std::string& name) {
  SCOPED_TRACE(name);
  EXPECT_EQ(actual.RowCount(), expected.RowCount());
  EXPECT_EQ(actual.ColCount(), expected.ColCount());
  EXPECT_EQ(actual.FixedRows(), expected.FixedRows());
  EXPECT_EQ(actual.FixedCols(), expected.FixedCols());
  // Going by the stored rows as well as the counts finds a text left below the last counted row.
  const int32_t rows = std::max(actual.StoredRowCount(), expected.StoredRowCount());
  // One column more than the wider table, to catch a text written just past the right edge. Texts
  // further right are not compared.
  const int32_t cols = std::max(actual.ColCount(), expected.ColCount()) + 1;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      EXPECT_EQ(actual.Cell(c, r), expected.Cell(c, r)) << "cell (" << c << ", " << r << ")";
    }
  }
}

void ExpectSameDiagram(const DiagramTables& actual, const DiagramTables& expected) {
  ExpectSameTable(actual.Signals, expected.Signals, "Signals");
  ExpectSameTable(actual.Timings, expected.Timings, "Timings");
  ExpectSameTable(actual.Comments, expected.Comments, "Comments");
}

// The fields are compared as texts, so a scale typed as "1,5" has to come back with its comma.
void ExpectSameParameters(const Parameters& actual, const Parameters& expected) {
  EXPECT_EQ(actual.Scale, expected.Scale);
  EXPECT_EQ(actual.DrawEndTime, expected.DrawEndTime);
  EXPECT_EQ(actual.DrawStep, expected.DrawStep);
}

// A folder of its own per test, removed afterwards.
class DataFileFolder : public testing::TempFolderTest {
 protected:
  // Comparing the whole folder listing after a save also shows a temporary file that was left
  // behind.
  std::vector<std::string> Entries() const { return testing::EntryNames(folder_); }
};

// ---------------------------------------------------------------------------------------------
// The two worked examples of the format, byte for byte.

TEST(DataFileGolden, ResetDiagramIsTheFourteenLineFile) {
  const std::string golden = ReadBytes(kData + "/example1.dtx");
  // Stops at once if the stored example itself was altered, for instance by a conversion of its
  // line ends, before the written bytes are blamed.
  ASSERT_EQ(golden.size(), 167u);
  const std::string written = WriteDataFile(Parameters{}, ResetDiagram());
  EXPECT_EQ(written, golden);

  // Loading it over a filled diagram gives the reset diagram and the default fields back.
  Parameters parameters{"7", "8", "9"};
  DiagramTables tables = ResetDiagram();
  // Leftovers in two tables and in the fields: a load that only added to the diagram would keep
  // them.
  CommitEdit(tables, TableId::kSignals, 1, 2, "old");
  CommitEdit(tables, TableId::kComments, 2, 1, "old");
  ApplyLoadedData(ReadDataFile(golden), parameters, tables);
  ExpectSameParameters(parameters, Parameters{});
  ExpectSameDiagram(tables, ResetDiagram());
}

// The user types the example's diagram; the growth rules give the counts that the file carries.
DiagramTables TypedExampleTwo() {
  DiagramTables tables = ResetDiagram();
  CommitEdit(tables, TableId::kSignals, 3, 1, "0");
  CommitEdit(tables, TableId::kSignals, 4, 1, "10");
  CommitEdit(tables, TableId::kSignals, 1, 2, "A");
  CommitEdit(tables, TableId::kSignals, 2, 2, "S");
  CommitEdit(tables, TableId::kSignals, 3, 2, "1");
  CommitEdit(tables, TableId::kSignals, 4, 2, "0");
  CommitEdit(tables, TableId::kComments, 0, 1, "A");
  CommitEdit(tables, TableId::kComments, 1, 1, "5");
  CommitEdit(tables, TableId::kComments, 2, 1, "some comment text");
  return tables;
}

TEST(DataFileGolden, TypedDiagramIsTheSecondExample) {
  const DiagramTables typed = TypedExampleTwo();
  // Rows 0 and 1 are headings, with the times in row 1. The signal stands in row 2, and row 3 is
  // the empty one that typing into row 2 opened.
  ASSERT_EQ(typed.Signals.RowCount(), 4);
  const std::string golden = ReadBytes(kData + "/example2.dtx");
  EXPECT_EQ(WriteDataFile(Parameters{}, typed), golden);

  // The load is compared with the typed tables and not with a second load, so an error that reader
  // and writer share would still show.
  const DiagramTables loaded = LoadBytes(golden);
  DiagramTables expected = typed;
  // Empty state cells come back as one blank, which the drawing takes as no change.
  for (int32_t c = 5; c <= 22; ++c) expected.Signals.SetCell(c, 2, " ");
  ExpectSameDiagram(loaded, expected);
}

// ---------------------------------------------------------------------------------------------
// Encoding: Windows-1251 whenever it can hold every text, UTF-8 with a mark otherwise.

DiagramTables RussianDiagram() {
  // Filled with SetCell instead of CommitEdit, so nothing grows or is copied by itself: the counts
  // and the copies in row 0 and column 0 are set by hand.
  DiagramTables t = ResetDiagram();
  t.Signals.SetRowCount(5);
  // Three leading columns, three times and the last, empty column make 7.
  t.Signals.SetColCount(7);
  // The times 0, 100, 40 are out of order on purpose of the format: it keeps them by column and
  // does not sort them.
  for (auto [col, time] : {std::pair{3, "0"}, {4, "100"}, {5, "40"}}) {
    t.Signals.SetCell(col, 0, time);
    t.Signals.SetCell(col, 1, time);
  }
  for (auto [row, name, type] : {std::tuple{2, "Такт", "S"}, {3, "Шина", "M"}}) {
    t.Signals.SetCell(0, row, name);
    t.Signals.SetCell(1, row, name);
    t.Signals.SetCell(2, row, type);
  }
  t.Signals.SetCell(3, 2, "1");
  t.Signals.SetCell(4, 2, "0");
  t.Signals.SetCell(5, 2, "1");
  t.Signals.SetCell(3, 3, "Ж");
  t.Timings.SetRowCount(3);
  // The first entry is a filler, so that the index into the array is the column number.
  const char* timing[] = {"", "Такт", "0", "Шина", "100", "Период %t нс"};
  for (int32_t c = 1; c <= 5; ++c) t.Timings.SetCell(c, 1, timing[c]);
  t.Comments.SetRowCount(3);
  t.Comments.SetCell(0, 1, "Такт");
  t.Comments.SetCell(1, 1, "40");
  t.Comments.SetCell(2, 1, "Начало счёта");
  return t;
}

TEST(DataFileEncoding, RussianTextsAreWrittenInWindows1251) {
  const Parameters parameters{"1,5", "200", "50"};
  const std::string golden = ReadBytes(kData + "/russian-cp1251.dtx");
  EXPECT_EQ(WriteDataFile(parameters, RussianDiagram()), golden);

  Parameters read;
  const LoadedData loaded = ReadDataFile(golden);
  EXPECT_EQ(loaded.encoding, FileEncoding::kWindows1251);
  DiagramTables expected = RussianDiagram();
  // The blank filling runs to column 6, the last one, although that column has no time: states are
  // kept one column further than times.
  for (int32_t r = 2; r <= 3; ++r) {
    for (int32_t c = 3; c <= 6; ++c) {
      if (expected.Signals.Cell(c, r).empty()) expected.Signals.SetCell(c, r, " ");
    }
  }
  ExpectSameDiagram(Applied(loaded, &read), expected);
  ExpectSameParameters(read, parameters);
}

TEST(DataFileEncoding, TextsBeyondWindows1251AreWrittenAsUtf8WithMark) {
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"characters outside the code page", "Δt → 数据 😀"},
      // C3 A8 in Windows-1251 is also UTF-8 ("è"): written as 1251 it would read back wrong.
      {"a 1251 text that is valid UTF-8 by chance", "ГЁ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DiagramTables tables = ResetDiagram();
    // The same text goes into a field, a name and a comment, because one encoding holds for the
    // whole file. Column 0 is not typed, yet the load must rebuild it from column 1.
    CommitEdit(tables, TableId::kSignals, 1, 2, c.name);
    CommitEdit(tables, TableId::kSignals, 2, 2, "S");
    CommitEdit(tables, TableId::kComments, 2, 1, c.name);
    const Parameters parameters{c.name, "100", "20"};

    const std::string bytes = WriteDataFile(parameters, tables);
    ASSERT_TRUE(bytes.starts_with(kUtf8Bom));
    EXPECT_EQ(bytes.substr(kUtf8Bom.size(), 19), ";Pulsedex data file");

    Parameters read;
    const LoadedData loaded = ReadDataFile(bytes);
    EXPECT_EQ(loaded.encoding, FileEncoding::kUtf8WithBom);
    const DiagramTables back = Applied(loaded, &read);
    EXPECT_EQ(read.Scale, c.name);
    EXPECT_EQ(back.Signals.Cell(1, 2), c.name);
    EXPECT_EQ(back.Signals.Cell(0, 2), c.name);
    EXPECT_EQ(back.Comments.Cell(2, 1), c.name);
  }
}

TEST(DataFileEncoding, ReaderTellsTheEncodingFromTheBytes) {
  const std::string russian = ReadBytes(kData + "/russian-cp1251.dtx");
  const std::string as_utf8 = Cp1251ToUtf8(russian);
  struct Case {
    const char* what;
    std::string bytes;
    FileEncoding encoding;
  };
  const Case cases[] = {
      {"Windows-1251", russian, FileEncoding::kWindows1251},
      {"UTF-8 without a mark", as_utf8, FileEncoding::kUtf8},
      {"UTF-8 with a mark", std::string(kUtf8Bom) + as_utf8, FileEncoding::kUtf8WithBom},
  };
  // The Windows-1251 load serves as the reference, so the two UTF-8 cases must give the same texts
  // from different bytes.
  const DiagramTables expected = LoadBytes(russian);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadedData loaded = ReadDataFile(c.bytes);
    EXPECT_EQ(loaded.encoding, c.encoding);
    EXPECT_EQ(loaded.parameters.Scale, "1,5");  // the mark is not part of line 1
    ExpectSameDiagram(Applied(loaded), expected);
  }
}

TEST(DataFileEncoding, Windows1251FileSurvivesLoadAndSaveByteForByte) {
  // Every byte from 0x80 up, 0x98 (no character in the code page) included.
  std::string comment;
  // The counter is an int because a signed char could not count from 0x80 to 0xFF. The comment
  // gets 128 bytes.
  for (int b = 0x80; b <= 0xFF; ++b) comment += static_cast<char>(b);
  std::string file = ReadBytes(kData + "/example2.dtx");
  // 17 is the length of "some comment text", so just the comment is exchanged and the lines around
  // it stay.
  file.replace(file.find("some comment text"), 17, comment);

  Parameters parameters;
  const DiagramTables tables = LoadBytes(file, &parameters);
  // Byte 0x80 is Ђ in Windows-1251. The table holds UTF-8, where that letter takes two bytes,
  // hence the length of 2.
  EXPECT_EQ(tables.Comments.Cell(2, 1).substr(0, 2), "Ђ");
  EXPECT_EQ(WriteDataFile(parameters, tables), file);
}

// ---------------------------------------------------------------------------------------------
// Round trips of generated diagrams: what comes back is what the format promises.

// What a load gives for a saved diagram: types shrink to their first character and empty
// states and types come back as a blank, times come back in plain decimal, negative row-1 times and
// the last column's time are not kept, and the copies in row 0 and column 0 are rebuilt.
DiagramTables ExpectedAfterRoundTrip(const DiagramTables& saved) {
  DiagramTables expected = ResetDiagram();
  const CellTable& s = saved.Signals;
  CellTable& e = expected.Signals;
  e.SetRowCount(s.RowCount());
  e.SetColCount(s.ColCount());
  // Used for the types. FirstChar takes a whole character and not a byte, so "Шина" gives "Ш",
  // while an empty type gives a blank.
  const auto one_char = [](const std::string& text) {
    return text.empty() ? std::string(" ") : FirstChar(text);
  };
  // Stops before the last column, whose time is not saved.
  for (int32_t c = 3; c <= s.ColCount() - 2; ++c) {
    const auto time = TryStrToInt(s.Cell(c, 1));
    // An empty or negative time leaves both heading cells empty, but its column keeps its place,
    // so later times do not move left.
    if (time && *time >= 0) {
      // Printing the number again gives the normal form: "007" becomes "7", "+5" becomes "5" and
      // "$1F" becomes "31".
      e.SetCell(c, 0, IntToStr(*time));
      e.SetCell(c, 1, IntToStr(*time));
    }
  }
  // The last row is the empty one for the next signal and is not saved.
  for (int32_t r = 2; r <= s.RowCount() - 2; ++r) {
    e.SetCell(0, r, s.Cell(1, r));
    e.SetCell(1, r, s.Cell(1, r));
    e.SetCell(2, r, one_char(s.Cell(2, r)));
    // Unlike the times, states are kept in the last column too, and at their full length.
    for (int32_t c = 3; c <= s.ColCount() - 1; ++c) {
      e.SetCell(c, r, s.Cell(c, r).empty() ? " " : s.Cell(c, r));
    }
  }
  const auto decimal = [](const std::string& text) {
    // The result is dereferenced unchecked, so a timing's time must be empty or a valid integer. A
    // negative one survives here, unlike in row 1 of the signals: "-3" stays "-3".
    return text.empty() ? text : IntToStr(*TryStrToInt(text));
  };
  // Two rows, the heading and the empty row, are the least a load leaves. Only rows strictly
  // between the two carry data.
  expected.Timings.SetRowCount(std::max(saved.Timings.RowCount(), 2));
  for (int32_t r = 1; r <= saved.Timings.RowCount() - 2; ++r) {
    for (int32_t c : {1, 3, 5}) expected.Timings.SetCell(c, r, saved.Timings.Cell(c, r));
    for (int32_t c : {2, 4}) expected.Timings.SetCell(c, r, decimal(saved.Timings.Cell(c, r)));
  }
  expected.Comments.SetRowCount(std::max(saved.Comments.RowCount(), 2));
  for (int32_t r = 1; r <= saved.Comments.RowCount() - 2; ++r) {
    for (int32_t c = 0; c <= 2; ++c) expected.Comments.SetCell(c, r, saved.Comments.Cell(c, r));
  }
  return expected;
}

struct Generated {
  Parameters parameters;
  DiagramTables tables;
};

// Builds a random diagram that the writer must accept: its times are empty or valid integers and
// no text holds a line break. The generator comes by reference, so each call goes on where the
// last one stopped and gives another diagram.
Generated GenerateDiagram(std::mt19937& random) {
  const auto pick = [&random](const std::vector<std::string>& pool) {
    return pool[std::uniform_int_distribution<size_t>(0, pool.size() - 1)(random)];
  };
  const auto between = [&random](int32_t low, int32_t high) {
    return std::uniform_int_distribution<int32_t>(low, high)(random);
  };
  // "12" as a label and as a name: a number on the line after a timing's time line is what a
  // reader that lends numbers across lines would take for a missing time.
  const std::vector<std::string> texts = {"",   "A",     "clk", "Такт", "a b ", " ",
                                          "12", "%t нс", "Δt",  "ГЁ",   "数据"};
  // Multi-letter types are there to be cut to one character. "Ω" is not in Windows-1251 and so
  // forces UTF-8.
  const std::vector<std::string> types = {"S", "M", "MS", "Шина", "", "s", "Ω"};
  // The empty state is listed twice to come up twice as often. "01" and "=Ж" are longer than one
  // character and must survive whole.
  const std::vector<std::string> states = {"",   "",  "0", "1", "X", "Z", "U",
                                           "01", " ", "Ж", "€", "😀", "=Ж"};
  // Each entry must parse as a 32-bit integer or be empty, since ExpectedAfterRoundTrip relies on
  // it. 2147483647 is the upper limit.
  const std::vector<std::string> times = {"",    "0",  "10",  "007",       "+5",
                                          "$1F", "-3", " 12", "2147483647"};

  Generated g;
  // The middle field takes a time's spelling but is kept as text, so "$1F" has to come back as
  // "$1F" and not as 31.
  g.parameters = {pick(texts), pick(times), pick(texts)};
  DiagramTables& t = g.tables;
  t = ResetDiagram();
  // With 3 rows there is no signal at all, and with 4 columns no time that would be kept, so the
  // smallest tables are drawn as well.
  t.Signals.SetRowCount(between(3, 7));
  t.Signals.SetColCount(between(4, 12));
  // The last column gets a time too, which the expected diagram leaves out: this shows that the
  // writer drops it.
  for (int32_t c = 3; c < t.Signals.ColCount(); ++c) t.Signals.SetCell(c, 1, pick(times));
  for (int32_t r = 2; r < t.Signals.RowCount() - 1; ++r) {
    t.Signals.SetCell(1, r, pick(texts));
    t.Signals.SetCell(2, r, pick(types));
    for (int32_t c = 3; c < t.Signals.ColCount(); ++c) t.Signals.SetCell(c, r, pick(states));
  }
  t.Timings.SetRowCount(between(2, 5));
  for (int32_t r = 1; r < t.Timings.RowCount() - 1; ++r) {
    for (int32_t c : {1, 3, 5}) t.Timings.SetCell(c, r, pick(texts));
    for (int32_t c : {2, 4}) t.Timings.SetCell(c, r, pick(times));
  }
  t.Comments.SetRowCount(between(2, 5));
  for (int32_t r = 1; r < t.Comments.RowCount() - 1; ++r) {
    for (int32_t c = 0; c <= 2; ++c) t.Comments.SetCell(c, r, pick(texts));
  }
  return g;
}

TEST(DataFileRoundTrip, GeneratedDiagramsComeBackAsPromised) {
  std::mt19937 random(20240401);
  int utf8_files = 0;
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE("diagram " + std::to_string(i));
    const Generated g = GenerateDiagram(random);
    const std::string bytes = WriteDataFile(g.parameters, g.tables);
    // The mark at the front tells which encoding the writer chose. The count is checked after the
    // loop.
    if (bytes.starts_with(kUtf8Bom)) ++utf8_files;

    Parameters parameters;
    const DiagramTables back = LoadBytes(bytes, &parameters);
    ExpectSameParameters(parameters, g.parameters);
    ExpectSameDiagram(back, ExpectedAfterRoundTrip(g.tables));
    // A second round changes nothing more: the normalisation is complete after one.
    ExpectSameDiagram(LoadBytes(WriteDataFile(parameters, back)), back);
    // Stops after the first diagram that fails, whose number the trace gives, instead of repeating
    // one fault up to 300 times.
    if (HasFailure()) break;
  }
  // Both encodings were exercised.
  EXPECT_GT(utf8_files, 0);
  // Fewer than 300 marked files means that at least one diagram fitted Windows-1251.
  EXPECT_LT(utf8_files, 300);
}

// The faults the format used to have, each shown on the smallest diagram.
TEST(DataFileRoundTrip, TypesAndEmptyTimingTimesNoLongerShiftAnything) {
  DiagramTables tables = ResetDiagram();
  CommitEdit(tables, TableId::kSignals, 3, 1, "0");
  // Types of two, no and four characters: each would shift the states after it if the writer put
  // it into the type line as it stands.
  for (auto [row, type] : {std::pair{2, "MS"}, {3, ""}, {4, "Шина"}}) {
    CommitEdit(tables, TableId::kSignals, 1, row, "sig" + std::to_string(row));
    CommitEdit(tables, TableId::kSignals, 2, row, type);
    CommitEdit(tables, TableId::kSignals, 3, row, "1");
    CommitEdit(tables, TableId::kSignals, 4, row, "0");
    // A mark far to the right: a shift by one column would move it from 21 to 22, which is checked
    // to be blank.
    CommitEdit(tables, TableId::kSignals, 21, row, "Z");
  }
  // Only a start time, only an end time, neither; the labels are numbers that a reader lending
  // across lines would swallow.
  const char* rows[][5] = {
      {"a", "10", "b", "", "12"}, {"a", "", "b", "20", "34"}, {"a", "", "b", "", "56"}};
  for (int32_t r = 1; r <= 3; ++r) {
    for (int32_t c = 1; c <= 5; ++c)
      CommitEdit(tables, TableId::kTimings, c, r, rows[r - 1][c - 1]);
  }
  // Comes after the timings in the file, so it is read correctly only if each timing row used up
  // exactly its own lines.
  CommitEdit(tables, TableId::kComments, 0, 1, "after");

  const DiagramTables back = LoadBytes(WriteDataFile(Parameters{}, tables));
  for (int32_t r = 2; r <= 4; ++r) {
    SCOPED_TRACE("signal row " + std::to_string(r));
    EXPECT_EQ(back.Signals.Cell(3, r), "1");
    EXPECT_EQ(back.Signals.Cell(4, r), "0");
    EXPECT_EQ(back.Signals.Cell(21, r), "Z");
    EXPECT_EQ(back.Signals.Cell(22, r), " ");
  }
  // Each type comes back as one character: "MS" as "M", the empty one as a blank and "Шина" as
  // "Ш".
  EXPECT_EQ(back.Signals.Cell(2, 2), "M");
  EXPECT_EQ(back.Signals.Cell(2, 3), " ");
  EXPECT_EQ(back.Signals.Cell(2, 4), "Ш");
  for (int32_t r = 1; r <= 3; ++r) {
    for (int32_t c = 1; c <= 5; ++c) {
      // An absent time must stay empty on its own side, and the numeric label must stay a label.
      EXPECT_EQ(back.Timings.Cell(c, r), rows[r - 1][c - 1]) << "timing (" << c << ", " << r << ")";
    }
  }
  EXPECT_EQ(back.Comments.Cell(0, 1), "after");
}

// ---------------------------------------------------------------------------------------------
// States of more than one character, kept in a section after the comments.

// A reader of the layout before that section, written from the layout alone: it reads line by
// line up to the last comment and not a line further. ASCII files only.
struct OldLayout {
  Parameters parameters;
  DiagramTables tables = ResetDiagram();
  std::vector<std::string> rest;  // the lines it never read
};

// Walks the lines in file order with one index, so each call of `next` depends on those before it.
// A dropped or added call shifts everything that follows.
OldLayout ReadOldLayout(const std::string& bytes) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    // Each line must end in CR LF, the last one included, because the search for the next line
    // starts two bytes after the end found.
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  size_t i = 0;
  // Past the end it gives empty texts, which keeps a short file from reading outside the vector.
  const auto next = [&] { return i < lines.size() ? lines[i++] : std::string(); };
  const auto number = [&] { return std::stoi(next()); };
  OldLayout old;
  next();
  next();
  // A braced list is evaluated from left to right, so the three calls take the fields in the order
  // of the file.
  old.parameters = {next(), next(), next()};
  next();
  next();
  CellTable& s = old.tables.Signals;
  std::istringstream counts(next());
  int32_t rows = 0, cols = 0;
  counts >> rows >> cols;
  s.SetRowCount(rows);
  s.SetColCount(cols);
  std::istringstream times(next());
  // Reads at most one time for each column from 3 to cols - 2 and stops early where the line has
  // no further number.
  for (int32_t c = 3, t = 0; c <= cols - 2 && times >> t; ++c) {
    // A negative time leaves its cells empty but still uses up its column.
    if (t >= 0) s.SetCell(c, 1, std::to_string(t)), s.SetCell(c, 0, std::to_string(t));
  }
  for (int32_t r = 2; r <= rows - 2; ++r) {
    const std::string name = next();
    const std::string type = next();
    s.SetCell(0, r, name);
    s.SetCell(1, r, name);
    for (int32_t c = 2; c <= cols - 1; ++c) {
      // The type is character 0, a blank follows, and the state of column c is character c - 1. In
      // "S 10" column 3 gets "1" and column 4 gets "0".
      s.SetCell(c, r, c == 2 ? type.substr(0, 1) : type.substr(static_cast<size_t>(c - 1), 1));
    }
  }
  next();
  next();
  const int32_t timings = number();
  // A count of 2 or less means no timings, and the reset diagram's own count stays.
  if (timings > 2) old.tables.Timings.SetRowCount(timings);
  // Five lines a timing: two names, the line of times, the label and an empty line.
  for (int32_t r = 1; r <= timings - 2; ++r) {
    old.tables.Timings.SetCell(1, r, next());
    old.tables.Timings.SetCell(3, r, next());
    std::istringstream pair(next());
    for (int32_t c : {2, 4}) {
      // Numbers are taken in order without regard to blanks, so a lone number goes to column 2,
      // the start time.
      if (int32_t t = 0; pair >> t) old.tables.Timings.SetCell(c, r, std::to_string(t));
    }
    old.tables.Timings.SetCell(5, r, next());
    next();
  }
  next();
  const int32_t comments = number();
  if (comments > 2) old.tables.Comments.SetRowCount(comments);
  // Four lines a comment: its three texts and an empty line.
  for (int32_t r = 1; r <= comments - 2; ++r) {
    for (int32_t c = 0; c <= 2; ++c) old.tables.Comments.SetCell(c, r, next());
    next();
  }
  // What is left shows what such a reader passes over, which the values test compares with the
  // whole new section.
  old.rest.assign(lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end());
  return old;
}

TEST(DataFileValues, LongerStatesComeBackWholeAndOldReadersSeeTheirFirstCharacter) {
  DiagramTables tables = TypedExampleTwo();
  // Two states of two characters among single ones. The second starts with "=", which must be
  // treated like any other character.
  CommitEdit(tables, TableId::kSignals, 3, 2, "A5");
  CommitEdit(tables, TableId::kSignals, 5, 2, "=7");
  tables.Signals.SetCell(22, 2, "1 ");  // the growth column's states are kept too
  const std::string bytes = WriteDataFile(Parameters{}, tables);

  std::string expected = ReadBytes(kData + "/example2.dtx");
  const size_t type_line = expected.find("S 10");
  // The state of column c stands c - 1 characters into the type line: columns 3, 5 and 22 are at
  // offsets 2, 4 and 21. Each holds the first character of its longer state.
  expected[type_line + 2] = 'A';
  expected[type_line + 4] = '=';
  expected[type_line + 21] = '1';
  // The section is a header, the number of entries, then two lines for each: row and column, and
  // the full text. "1 " is listed because its blank is a second character. The single "0" in
  // column 4 is not.
  expected += Lines({"Values data:", "3", "2 3", "A5", "2 5", "=7", "2 22", "1 "});
  EXPECT_EQ(bytes, expected);

  const DiagramTables back = LoadBytes(bytes);
  EXPECT_EQ(back.Signals.Cell(3, 2), "A5");
  EXPECT_EQ(back.Signals.Cell(4, 2), "0");
  EXPECT_EQ(back.Signals.Cell(5, 2), "=7");
  EXPECT_EQ(back.Signals.Cell(22, 2), "1 ");
  // Saving the loaded diagram gives the same bytes, so the section neither grows nor gets lost
  // over repeated saves.
  EXPECT_EQ(WriteDataFile(Parameters{}, back), bytes);

  // What the program loads, but with every state cut to its first character.
  const OldLayout old = ReadOldLayout(bytes);
  DiagramTables first_characters = back;
  for (int32_t c = 3; c < back.Signals.ColCount(); ++c) {
    // The load supplies the expected diagram, and cutting its states to one character gives what
    // the type line alone can hold.
    first_characters.Signals.SetCell(c, 2, FirstChar(back.Signals.Cell(c, 2)));
  }
  ExpectSameParameters(old.parameters, Parameters{});
  ExpectSameDiagram(old.tables, first_characters);
  EXPECT_EQ(old.rest, (std::vector<std::string>{"Values data:", "3", "2 3", "A5", "2 5", "=7",
                                                "2 22", "1 "}));
  // With no longer states there is no section, and the file ends with the comments.
  EXPECT_EQ(ReadOldLayout(ReadBytes(kData + "/example2.dtx")).rest, std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------
// Reading rules on hand-made files.

// Timing rows from "a" to "b" with the given time line and label.
std::string TimingRows(std::initializer_list<std::pair<std::string_view, std::string_view>> rows) {
  std::string bytes;
  // The names are fixed, so a case varies just the line of times and the label. The empty line
  // closes each timing.
  for (auto [times, label] : rows) bytes += Lines({"a", "b", times, label, ""});
  return bytes;
}

// Lines 1 to 7 with the fields "2", "100", "20".
const std::string kHead = Lines({"x", "y", "2", "100", "20", "", "Signals data:"});

// One hand-made file and the check of what it loads to. The name becomes part of the test's name,
// so it must be unique and made of letters, digits or underscores.
struct ReadCase {
  const char* name;
  std::string bytes;
  std::function<void(const Parameters&, const DiagramTables&)> check;
};

// GoogleTest finds this by its name and prints the case's name in place of the raw bytes of the
// object.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class DataFileReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DataFileReading, Reads) {
  // The load goes over default fields and a reset diagram, so a check can tell a value that was
  // overwritten from one left alone.
  Parameters parameters;
  const DiagramTables tables = LoadBytes(GetParam().bytes, &parameters);
  GetParam().check(parameters, tables);
}

std::string ToLf(std::string bytes) {
  std::erase(bytes, '\r');
  return bytes;
}

// Built at program start, where some entries already read files. Objects of one source file are
// initialised in order of definition, so kData and kHead have to stand above this array.
const ReadCase kReadCases[] = {
    {"EmptyFileGivesEmptyFieldsAndOneCellSignals", "",
     [](const Parameters& p, const DiagramTables& t) {
       // Lines past the end read as empty and replace the default fields. The missing counts read
       // as zero, which the signals table raises to one row and one column.
       ExpectSameParameters(p, Parameters{"", "", ""});
       EXPECT_EQ(t.Signals.RowCount(), 1);
       EXPECT_EQ(t.Signals.ColCount(), 1);
       EXPECT_EQ(t.Signals.FixedRows(), 0);
       EXPECT_EQ(t.Signals.FixedCols(), 0);
       EXPECT_EQ(t.Timings.RowCount(), 2);
       EXPECT_EQ(t.Comments.RowCount(), 2);
     }},
    {"LfOnlyFileLoadsLikeCrLf", ToLf(ReadBytes(kData + "/russian-cp1251.dtx")),
     [](const Parameters& p, const DiagramTables& t) {
       // The CR LF file is loaded as the reference, so the two forms must agree in fields and
       // tables.
       Parameters expected_parameters;
       const DiagramTables expected =
           LoadBytes(ReadBytes(kData + "/russian-cp1251.dtx"), &expected_parameters);
       ExpectSameParameters(p, expected_parameters);
       ExpectSameDiagram(t, expected);
     }},
    {"CrIsDroppedAnywhereInATextLine",
     Lines({"x", "y", "\r2\r", "1\r00", "20", "", "", "4 4", "", "A\rB", "S 1"}),
     [](const Parameters& p, const DiagramTables& t) {
       // The carriage returns stand at the ends of one field and inside another: "\r2\r" gives "2"
       // and "1\r00" gives "100".
       EXPECT_EQ(p.Scale, "2");
       EXPECT_EQ(p.DrawEndTime, "100");
       EXPECT_EQ(t.Signals.Cell(1, 2), "AB");
       EXPECT_EQ(t.Signals.Cell(3, 2), "1");
     }},
    {"IntegerFormsAndThe32ByteCut",
     // Hex as a 32-bit pattern, a sign, and a 33-digit run read as two numbers.
     kHead + Lines({"+5\t$8", "$0A x1F 0X1f $FFFFFFFF -0 " + std::string(32, '0') + "7"}),
     [](const Parameters&, const DiagramTables& t) {
       // A tab separates the two counts: "+5" gives 5 rows and "$8" gives 8 columns.
       EXPECT_EQ(t.Signals.RowCount(), 5);
       EXPECT_EQ(t.Signals.ColCount(), 8);
       // $0A is 10, and both spellings of 1F are 31. $FFFFFFFF as a 32-bit pattern is -1, a
       // negative time, so the fourth cell stays empty.
       const char* row1[] = {"10", "31", "31", ""};
       for (int32_t c = 3; c <= 6; ++c) {
         EXPECT_EQ(t.Signals.Cell(c, 1), row1[c - 3]) << c;
         EXPECT_EQ(t.Signals.Cell(c, 0), row1[c - 3]) << c;
       }
       // The time line ended after four numbers; "-0 000…0" and "7" are skipped with it.
       EXPECT_EQ(t.Signals.Cell(1, 2), "");
     }},
    {"TimeLineTakesMissingNumbersFromTheNextLine",
     kHead + Lines({"4", "7", "1 2", "3 rest", "A", "S 101"}),
     [](const Parameters&, const DiagramTables& t) {
       // Even the two counts may be split: 4 rows come from one line and 7 columns from the next.
       EXPECT_EQ(t.Signals.ColCount(), 7);
       EXPECT_EQ(t.Signals.Cell(3, 1), "1");
       // Columns 3 to 5 need three times. "1 2" gives two, and the third comes from the next line,
       // whose remaining "rest" is skipped, so "A" is still read as the name.
       EXPECT_EQ(t.Signals.Cell(5, 1), "3");
       EXPECT_EQ(t.Signals.Cell(1, 2), "A");
       EXPECT_EQ(t.Signals.Cell(0, 2), "A");
       EXPECT_EQ(t.Signals.Cell(2, 2), "S");
       EXPECT_EQ(t.Signals.Cell(5, 2), "1");
     }},
    {"ShortTypeLinesGiveBlanks", kHead + Lines({"5 7", "0 1 2", "A", "S 1", "B", ""}),
     [](const Parameters&, const DiagramTables& t) {
       EXPECT_EQ(t.Signals.Cell(3, 2), "1");
       // The type line "S 1" ends after column 3, so columns 4 to 6 are filled with blanks.
       for (int32_t c = 4; c <= 6; ++c) EXPECT_EQ(t.Signals.Cell(c, 2), " ") << c;
       EXPECT_EQ(t.Signals.Cell(2, 3), " ");
       for (int32_t c = 3; c <= 6; ++c) EXPECT_EQ(t.Signals.Cell(c, 3), " ") << c;
       // The filling ends with the last counted column, 6, so column 7 stays truly empty.
       EXPECT_EQ(t.Signals.Cell(7, 3), "");
     }},
    {"SignalCountsBelowOneBecomeOneAndShrinkTheFixedParts",
     kHead + Lines({"0 -4", "", "", "Timings data:", "-1", "Comments data:", "0"}),
     [](const Parameters&, const DiagramTables& t) {
       EXPECT_EQ(t.Signals.RowCount(), 1);
       EXPECT_EQ(t.Signals.ColCount(), 1);
       EXPECT_EQ(t.Signals.FixedRows(), 0);
       EXPECT_EQ(t.Signals.FixedCols(), 0);
       // The timings and comments tables keep their heading and empty row even for counts of -1
       // and 0.
       EXPECT_EQ(t.Timings.RowCount(), 2);
       EXPECT_EQ(t.Comments.RowCount(), 2);
     }},
    {"TimingTimesComeFromTheirOwnLine",
     kHead + Lines({"3 4", "", "", "Timings data:", "8"}) +
         TimingRows({{"10 20", "both"},
                     {" 20", "end only"},
                     {"10 ", "start only"},
                     {"", "neither"},
                     {"\t7", "a tab is a blank too"},
                     {"1 2 3", "extra numbers are skipped"}}) +
         Lines({"Comments data:", "3", "a", "5", "text", ""}),
     [](const Parameters&, const DiagramTables& t) {
       // The position on the line decides: " 20" starts with a blank, so its start time is
       // missing, while "10 " lacks the end time.
       const char* expected[][3] = {{"10", "20", "both"},
                                    {"", "20", "end only"},
                                    {"10", "", "start only"},
                                    {"", "", "neither"},
                                    {"", "7", "a tab is a blank too"},
                                    {"1", "2", "extra numbers are skipped"}};
       // Heading, six timings and the empty last row make 8.
       EXPECT_EQ(t.Timings.RowCount(), 8);
       for (int32_t r = 1; r <= 6; ++r) {
         EXPECT_EQ(t.Timings.Cell(2, r), expected[r - 1][0]) << r;
         EXPECT_EQ(t.Timings.Cell(4, r), expected[r - 1][1]) << r;
         EXPECT_EQ(t.Timings.Cell(5, r), expected[r - 1][2]) << r;
       }
       // The comment is found only if no timing took a line from the next one, not even the one
       // whose line of times is empty.
       EXPECT_EQ(t.Comments.Cell(2, 1), "text");
     }},
    {"NumbersAtTheEndReadAsZero", kHead + "4 8\r\n5",
     [](const Parameters&, const DiagramTables& t) {
       // 8 columns ask for the times of columns 3 to 6. The file ends after the first, and the
       // other three are zeros and not empty cells.
       EXPECT_EQ(t.Signals.Cell(3, 1), "5");
       for (int32_t c = 4; c <= 6; ++c) EXPECT_EQ(t.Signals.Cell(c, 1), "0") << c;
       EXPECT_EQ(t.Signals.Cell(1, 2), "");
       EXPECT_EQ(t.Signals.Cell(2, 2), " ");
     }},
    {"TextsAtTheEndReadAsEmpty", kHead + Lines({"6 7", "5 6 7", "A", "S 1"}) + "nam",
     [](const Parameters&, const DiagramTables& t) {
       EXPECT_EQ(t.Signals.RowCount(), 6);
       // The last line has no line end, yet its text counts as the name of row 3. Its type and
       // states are missing and come back as blanks.
       EXPECT_EQ(t.Signals.Cell(1, 3), "nam");
       EXPECT_EQ(t.Signals.Cell(2, 3), " ");
       // Row 4 lies wholly past the end: it keeps its place in the count, with an empty name and
       // blank states.
       EXPECT_EQ(t.Signals.Cell(1, 4), "");
       EXPECT_EQ(t.Signals.Cell(6, 4), " ");
       EXPECT_EQ(t.Timings.RowCount(), 2);
       EXPECT_EQ(t.Comments.RowCount(), 2);
     }},
    {"ValuesGoOnlyWhereAStateStands", kHead + Lines({"4 5",        "0",
                                                     "A",          "M 01",
                                                     "",           "Timings data:",
                                                     "2",          "Comments data:",
                                                     "2",          "Values data:",
                                                     "2000000000", "2 3",
                                                     "A5",         "2 4",
                                                     "",           "1 3",
                                                     "time",       "2 2",
                                                     "type",       "3 3",
                                                     "growth row", "2 5",
                                                     "beyond",     "2",
                                                     "4",          "=B"}),
     [](const Parameters&, const DiagramTables& t) {
       // With 4 rows and 5 columns, states stand just in row 2, columns 3 and 4. Entries for other
       // cells are passed over. The stated count of two thousand million does no harm because
       // reading ends with the file, and the last entry has its row and column on separate lines.
       EXPECT_EQ(t.Signals.Cell(3, 2), "A5");
       EXPECT_EQ(t.Signals.Cell(4, 2), "=B") << "the last of two wins; an empty one is passed";
       EXPECT_EQ(t.Signals.Cell(3, 1), "0");
       EXPECT_EQ(t.Signals.Cell(2, 2), "M");
       EXPECT_EQ(t.Signals.Cell(3, 3), "");
       EXPECT_EQ(t.Signals.Cell(5, 2), "");
     }},
    {"OnlyTheValuesHeaderStartsTheSection",
     kHead + Lines({"4 5", "0", "A", "M 01", "", "Timings data:", "2", "Comments data:", "2",
                    "Values:", "1", "2 3", "A5"}),
     [](const Parameters&, const DiagramTables& t) { EXPECT_EQ(t.Signals.Cell(3, 2), "0"); }},
};

// The generator turns each case's name into the test's suffix in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Cases, DataFileReading, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Failures: each leaves the fields and tables as they were.

struct Snapshot {
  // The defaults differ from those of Parameters and the tables are filled, so a load that reset
  // or partly overwrote them would show.
  Parameters parameters{"3", "300", "30"};
  DiagramTables tables = TypedExampleTwo();
};

void ExpectUnchanged(const Parameters& parameters, const DiagramTables& tables) {
  // A newly built Snapshot has the same contents as the one the test started from, so no copy has
  // to be kept.
  const Snapshot before;
  ExpectSameParameters(parameters, before.parameters);
  ExpectSameDiagram(tables, before.tables);
}

TEST(DataFileLoadErrors, EachBadFileFailsWithItsMessageAndChangesNothing) {
  struct Case {
    const char* file;
    int code;  // 0: DataFileError
    const char* message;
  };
  // Ends before the file's size, because messages of DataFileError are compared by their beginning
  // alone.
  const std::string absurd =
      "Нельзя загрузить: таблица «Сигналы» указана в файле размером 2000000000 × 2000000000 "
      "(строк × столбцов), а файл размером ";
  const Case cases[] = {
      {"errors/malformed-count.dtx", 106, "Invalid numeric input"},
      {"errors/malformed-time.dtx", 106, "Invalid numeric input"},
      {"errors/malformed-timing-time.dtx", 106, "Invalid numeric input"},
      {"errors/malformed-comments-count.dtx", 106, "Invalid numeric input"},
      {"errors/out-of-range-count.dtx", 106, "Invalid numeric input"},
      {"errors/hex-wider-than-32-bits.dtx", 106, "Invalid numeric input"},
      {"errors/absurd-signals-count.dtx", 0, absurd.c_str()},
      {"errors/absurd-signal-rows.dtx", 0, "Нельзя загрузить: таблица «Сигналы»"},
      {"errors/absurd-timings-count.dtx", 0, "Нельзя загрузить: таблица «Обозначения»"},
      {"errors/absurd-comments-count.dtx", 0, "Нельзя загрузить: таблица «Комментарии»"},
      {"errors/no-such-file.dtx", 2, "File not found"},
      {"no-such-folder/example1.dtx", 3, "Invalid filename"},
      {"example1.dtx/below-a-file.dtx", 3, "Invalid filename"},
      {"errors", 5, "File access denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Snapshot state;
    try {
      LoadDataFile(kData + "/" + c.file, state.parameters, state.tables);
      // Reached only if nothing was thrown. ADD_FAILURE does not leave the loop, so the remaining
      // files are still tried.
      ADD_FAILURE() << "loaded";
    } catch (const InOutError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_STREQ(e.what(), c.message);
    } catch (const DataFileError& e) {
      // A DataFileError is right only for the cases with code 0. This catches a file that failed
      // with the wrong kind of error.
      EXPECT_EQ(c.code, 0) << e.what();
      EXPECT_TRUE(std::string_view(e.what()).starts_with(c.message)) << e.what();
    }
    ExpectUnchanged(state.parameters, state.tables);
  }
}

TEST_F(DataFileFolder, UnreadableFileIsAccessDenied) {
  // Permission bits do not stop root, so the load would succeed and the test would fail for no
  // fault of the reader.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions";
  const std::string path = Path("locked.dtx");
  WriteBytes(path, ReadBytes(kData + "/example1.dtx"));
  ::chmod(path.c_str(), 0);
  Snapshot state;
  try {
    LoadDataFile(path, state.parameters, state.tables);
    ADD_FAILURE() << "loaded";
  } catch (const InOutError& e) {
    EXPECT_EQ(e.code(), 5);
    EXPECT_STREQ(e.what(), "File access denied");
  }
  ExpectUnchanged(state.parameters, state.tables);
}

TEST(DataFileMessages, ErrorNumbersGiveTheirMessages) {
  // 28 has no text of its own here and gets the general form with its number.
  const std::pair<int, const char*> cases[] = {
      {2, "File not found"},     {3, "Invalid filename"},        {4, "Too many open files"},
      {5, "File access denied"}, {106, "Invalid numeric input"}, {28, "I/O error 28"},
  };
  for (auto [code, message] : cases) {
    EXPECT_EQ(InOutError::MessageFor(code), message);
    EXPECT_STREQ(InOutError(code).what(), message);
    EXPECT_EQ(InOutError(code).code(), code);
  }
}

// A diagram the reader could not take back stops the save before the file is touched.
TEST_F(DataFileFolder, SaveRefusesWhatTheFormatCannotHold) {
  struct Case {
    const char* what;
    // Makes one change to a diagram that can otherwise be saved, so the error can come from
    // nothing else.
    std::function<void(Parameters&, DiagramTables&)> spoil;
    const char* message;
  };
  // The messages give row and column as the tables count them, from 0, and row first: a time typed
  // at column 5, row 1 is reported as «строка 1, столбец 5».
  const Case cases[] = {
      {"time with a decimal point",
       [](Parameters&, DiagramTables& t) { CommitEdit(t, TableId::kSignals, 5, 1, "1.5"); },
       "Нельзя сохранить: таблица «Сигналы», строка 1, столбец 5: время «1.5» не является "
       "целым числом"},
      {"blank time", [](Parameters&, DiagramTables& t) { t.Signals.SetCell(3, 1, " "); },
       "Нельзя сохранить: таблица «Сигналы», строка 1, столбец 3: время « » не является "
       "целым числом"},
      {"timing end time",
       [](Parameters&, DiagramTables& t) {
         CommitEdit(t, TableId::kTimings, 1, 1, "A");
         CommitEdit(t, TableId::kTimings, 4, 1, "10 нс");
       },
       "Нельзя сохранить: таблица «Обозначения», строка 1, столбец 4: время «10 нс» не "
       "является целым числом"},
      {"line break in a name",
       [](Parameters&, DiagramTables& t) { t.Signals.SetCell(1, 2, "A\nB"); },
       "Нельзя сохранить: таблица «Сигналы», строка 2, столбец 1: текст содержит перевод "
       "строки"},
      {"line break in a state",
       [](Parameters&, DiagramTables& t) { t.Signals.SetCell(7, 2, "\r"); },
       "Нельзя сохранить: таблица «Сигналы», строка 2, столбец 7: текст содержит перевод "
       "строки"},
      {"line break in a comment",
       [](Parameters&, DiagramTables& t) { t.Comments.SetCell(2, 1, "one\r\ntwo"); },
       "Нельзя сохранить: таблица «Комментарии», строка 1, столбец 2: текст содержит перевод "
       "строки"},
      {"line break in a field", [](Parameters& p, DiagramTables&) { p.DrawStep = "20\n"; },
       "Нельзя сохранить: поле «Цена деления»: текст содержит перевод строки"},
  };
  const std::string path = Path("diagram.dtx");
  const std::string previous = "previous content";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, so a file damaged by one case cannot affect the next.
    WriteBytes(path, previous);
    Parameters parameters;
    DiagramTables tables = TypedExampleTwo();
    c.spoil(parameters, tables);
    try {
      SaveDataFile(path, parameters, tables);
      ADD_FAILURE() << "saved";
    } catch (const DataFileError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(ReadBytes(path), previous);
    // The single entry shows that the refused save left no second file behind.
    EXPECT_EQ(Entries(), std::vector<std::string>{"diagram.dtx"});
  }
}

TEST_F(DataFileFolder, SaveThenLoadThroughTheFileSystem) {
  const std::string path = Path("diagram.dtx");
  WriteBytes(path, "an older, longer file that the save replaces as a whole");
  const Parameters saved{"1,5", "200", "50"};
  SaveDataFile(path, saved, RussianDiagram());
  // Comparing all bytes also shows that no tail of the old content was left.
  EXPECT_EQ(ReadBytes(path), ReadBytes(kData + "/russian-cp1251.dtx"));
  EXPECT_EQ(Entries(), std::vector<std::string>{"diagram.dtx"});

  Parameters parameters;
  DiagramTables tables = ResetDiagram();
  LoadDataFile(path, parameters, tables);
  ExpectSameParameters(parameters, saved);
  EXPECT_EQ(tables.Comments.Cell(2, 1), "Начало счёта");
}

TEST_F(DataFileFolder, SaveFileErrorsMapToTheirNumbers) {
  fs::create_directory(folder_ / "sub");
  // A missing folder gives 3, while a folder standing where the file should go gives 5.
  const std::pair<std::string, int> cases[] = {
      {Path("missing/diagram.dtx"), 3}, {Path("sub"), 5},  // a folder of that name is there
  };
  for (const auto& [path, code] : cases) {
    SCOPED_TRACE(path);
    try {
      SaveDataFile(path, Parameters{}, ResetDiagram());
      ADD_FAILURE() << "saved";
    } catch (const InOutError& e) {
      EXPECT_EQ(e.code(), code);
      EXPECT_EQ(e.what(), InOutError::MessageFor(code));
    }
  }
  // Neither failure may leave a new file, so the folder made at the start is still the only entry.
  EXPECT_EQ(Entries(), std::vector<std::string>{"sub"});
}

TEST_F(DataFileFolder, WriterFailingPartWayKeepsThePreviousFile) {
  const std::string path = Path("picture.bmp");
  WriteBytes(path, "previous");
  // The callback writes some bytes and then throws its own error, which must reach the caller with
  // its type unchanged.
  EXPECT_THROW(WriteFileSafely(path,
                               [](FileOutput& out) {
                                 out.Write("half of the new content");
                                 throw StreamError("Stream write error");
                               }),
               StreamError);
  EXPECT_EQ(ReadBytes(path), "previous");
  EXPECT_EQ(Entries(), std::vector<std::string>{"picture.bmp"});
}

// A real write failure from the system, part-way through the file: a size limit on this process
// makes write() fail with EFBIG after the first bytes.
TEST_F(DataFileFolder, SystemWriteFailurePartWayKeepsThePreviousFile) {
  const std::string path = Path("diagram.dtx");
  const std::string previous = ReadBytes(kData + "/example2.dtx");
  WriteBytes(path, previous);

  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // The default action of SIGXFSZ ends the process. With the signal ignored, write() returns the
  // error EFBIG instead.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // Only the soft limit is lowered. The hard limit stays, so an ordinary process may raise the
  // soft one again afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int code = 0;
  try {
    SaveDataFile(path, Parameters{}, RussianDiagram());
  } catch (const InOutError& e) {
    // Only the number is kept here. The checks wait until the limit and the signal handler are
    // restored, since the limit would hold for the rest of the test run.
    code = e.code();
  }
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // The handler comes back after the limit, so no write can meet the small limit with the signal
  // active again.
  std::signal(SIGXFSZ, old_handler);

  EXPECT_EQ(code, EFBIG);
  EXPECT_EQ(InOutError::MessageFor(code), "I/O error " + std::to_string(EFBIG));
  EXPECT_EQ(ReadBytes(path), previous);
  EXPECT_EQ(Entries(), std::vector<std::string>{"diagram.dtx"});
}

TEST_F(DataFileFolder, SaveKeepsPermissionsAndSymbolicLinks) {
  const std::string real = Path("real.dtx");
  const std::string link = Path("link.dtx");
  WriteBytes(real, "previous");
  ::chmod(real.c_str(), 0640);
  // The target is relative and so is looked up in the link's own folder, not in the folder the
  // test runs in.
  fs::create_symlink("real.dtx", link);

  SaveDataFile(link, Parameters{}, ResetDiagram());
  // A save that put a new file in the place of the given path would turn the link into a plain
  // file and leave the old content in its target.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), ReadBytes(kData + "/example1.dtx"));
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The mask removes the file type bits of st_mode, leaving the permissions to compare.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.dtx", "real.dtx"}));
}

// ---------------------------------------------------------------------------------------------
// Real large diagrams are no absurd counts.

TEST(DataFileLarge, OneSignalWithAMillionColumnsLoads) {
  DiagramTables tables = ResetDiagram();
  // Three leading columns, a million times and the last, empty column.
  const int32_t cols = 1'000'000 + 4;
  tables.Signals.SetRowCount(4);
  tables.Signals.SetColCount(cols);
  tables.Signals.SetCell(1, 2, "clk");
  tables.Signals.SetCell(2, 2, "S");
  for (int32_t c = 3; c <= cols - 2; ++c) {
    // Times count up from 0 in column 3, so column cols - 2 holds 999999, which is cols - 5.
    tables.Signals.SetCell(c, 1, IntToStr(c - 3));
    tables.Signals.SetCell(c, 2, c % 2 ? "1" : "0");
  }
  const DiagramTables back = LoadBytes(WriteDataFile(Parameters{}, tables));
  EXPECT_EQ(back.Signals.ColCount(), cols);
  EXPECT_EQ(back.Signals.Cell(cols - 2, 0), IntToStr(cols - 5));
  EXPECT_EQ(back.Signals.Cell(cols - 2, 2), "0");
  // This state was never set: the blank shows that the load fills the row to its very last column.
  EXPECT_EQ(back.Signals.Cell(cols - 1, 2), " ");
}

TEST(DataFileLarge, ThousandSignalsWithTenThousandColumnsLoad) {
  DiagramTables tables = ResetDiagram();
  // Two heading rows, a thousand signals and the empty last row.
  const int32_t rows = 1000 + 3;
  const int32_t cols = 10'000 + 4;
  tables.Signals.SetRowCount(rows);
  tables.Signals.SetColCount(cols);
  for (int32_t r = 2; r <= rows - 2; ++r) {
    tables.Signals.SetCell(1, r, "s" + IntToStr(r));
    tables.Signals.SetCell(2, r, "M");
    // One state a row on a diagonal: row 2 has it in column 5 and row 1001 in column 1004, so a
    // row read at the wrong offset shows.
    tables.Signals.SetCell(3 + r, r, "X");
  }
  const LoadedData loaded = ReadDataFile(WriteDataFile(Parameters{}, tables));
  // Counts the parsed signals before they are applied: the heading rows and the empty last row are
  // not among them.
  ASSERT_EQ(loaded.signals.size(), 1000u);
  const DiagramTables back = Applied(loaded);
  EXPECT_EQ(back.Signals.RowCount(), rows);
  EXPECT_EQ(back.Signals.ColCount(), cols);
  EXPECT_EQ(back.Signals.Cell(0, rows - 2), "s1001");
  EXPECT_EQ(back.Signals.Cell(3 + 1001, rows - 2), "X");
  // The cell just left of the mark is blank, so the state was neither spread nor moved by one
  // column.
  EXPECT_EQ(back.Signals.Cell(3 + 1000, rows - 2), " ");
}

}  // namespace
}  // namespace pulsedex
