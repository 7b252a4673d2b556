// SPDX-License-Identifier: MIT
// Blocks through the clipboard and the fills of a selection, on the document as the window uses
// them: each computed whole, then written as one block.
#include "core/table_fill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagram_document.h"
#include "core/error.h"
#include "core/table_block.h"
#include "core/table_layout.h"

namespace pulsedex {
namespace {

TEST(TableBlock, TextSplitsIntoCellsAndRows) {
  struct Case {
    const char* what;
    std::string text;
    TextBlock block;
  } cases[] = {
      {"one text", "abc", {{"abc"}}},
      {"LF rows, TAB cells", "a\tb\nc\td", {{"a", "b"}, {"c", "d"}}},
      {"CR LF and a final break", "a\tb\r\nc\td\r\n", {{"a", "b"}, {"c", "d"}}},
      {"CR alone", "1\r2", {{"1"}, {"2"}}},
      {"empty cells and an empty row kept", "\tx\n\n", {{"", "x"}, {""}}},
      {"rows of their own lengths", "a\nb\tc\td", {{"a"}, {"b", "c", "d"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ParseBlock(c.text), c.block);
  }
  const TextBlock two = {{"a", "b"}, {"c", "d"}};
  EXPECT_EQ(FormatBlock(two), "a\tb\nc\td");
  EXPECT_EQ(ParseBlock(FormatBlock({{"", " "}, {"x", ""}})), (TextBlock{{"", " "}, {"x", ""}}));
  const std::string html = HtmlBlock({{"<a&b>", "\"q\""}});
  EXPECT_NE(html.find("<tr><td>&lt;a&amp;b&gt;</td><td>&quot;q&quot;</td></tr>"),
            std::string::npos);
  EXPECT_EQ(CellText("a\tb\r\nc\rd\ne"), "a b c d e");
}

class Fill : public ::testing::Test {
 protected:
  Fill() {
    doc.SetBlock(TableId::kSignals, 1, 2, {{"clk", "S"}, {"d", "S"}});
    signals = &doc.Table(TableId::kSignals);
  }
  // The state columns of a row where the text is a rising edge into "1".
  std::vector<int32_t> RisingEdges(int32_t row) const {
    std::vector<int32_t> edges;
    std::string level;
    for (int32_t c = SignalsCol::kFirstState; c < signals->ColCount(); ++c) {
      const std::string& text = signals->Cell(c, row);
      if (IsBlankCell(text)) continue;
      if (text == "1" && level != "1") edges.push_back(c);
      level = text;
    }
    return edges;
  }
  DiagramDocument doc;
  const CellTable* signals;
};

TEST_F(Fill, ClockPeriod4High2Phase1Over1000ColumnsIsOneStepOf250RisingEdges) {
  const CellRect rect{3, 2, 1002, 2};
  DocumentChange change =
      doc.SetBlock(TableId::kSignals, 3, 2, ClockBlock(*signals, rect, {4, 2, 1}));
  EXPECT_EQ(signals->ColCount(), 1004) << "grown through the growth column, which stays last";
  const std::vector<int32_t> edges = RisingEdges(2);
  ASSERT_EQ(edges.size(), 250u);
  for (size_t i = 0; i < edges.size(); ++i) ASSERT_EQ(edges[i], 4 + 4 * static_cast<int>(i));
  // A letter only where the level changes: low at the start, then a change every two columns.
  EXPECT_EQ(signals->Cell(3, 2), "0");
  EXPECT_EQ(signals->Cell(4, 2), "1");
  EXPECT_EQ(signals->Cell(5, 2), "");
  EXPECT_EQ(signals->Cell(6, 2), "0");
  EXPECT_EQ(signals->Cell(1001, 2), "");
  EXPECT_EQ(signals->Cell(1002, 2), "0");
  EXPECT_EQ(signals->Cell(1, 3), "d") << "the other signal is untouched";
  EXPECT_TRUE(RisingEdges(3).empty());
  doc.Undo(change);
  EXPECT_EQ(signals->ColCount(), 23);
  EXPECT_TRUE(RisingEdges(2).empty());
}

TEST_F(Fill, ClockWritesNoLetterWhereTheStateInForceAlreadyHolds) {
  doc.SetBlock(TableId::kSignals, 3, 2, {{"1", " ", "X", "", "0", "1"}});
  // Column 6 follows an "X" (the blanks between do not count): every level is a change.
  EXPECT_EQ(ClockBlock(*signals, {6, 2, 9, 2}, {2, 1, 0}), (TextBlock{{"1", "0", "1", "0"}}));
  EXPECT_EQ(ClockBlock(*signals, {6, 2, 9, 2}, {2, 1, 1}), (TextBlock{{"0", "1", "0", "1"}}));
  // After a "1", a clock that starts high writes nothing at its start.
  EXPECT_EQ(ClockBlock(*signals, {4, 2, 8, 2}, {4, 3, 0}), (TextBlock{{"", "", "", "0", "1"}}));
  // High time 0 or the whole period is a constant level; a phase counts modulo the period.
  EXPECT_EQ(ClockBlock(*signals, {4, 2, 6, 2}, {3, 0, 0}), (TextBlock{{"0", "", ""}}));
  EXPECT_EQ(ClockBlock(*signals, {4, 2, 7, 2}, {2, 1, -1}),
            ClockBlock(*signals, {4, 2, 7, 2}, {2, 1, 1}));
  for (ClockFill wrong : {ClockFill{0, 0, 0}, ClockFill{4, 5, 0}, ClockFill{4, -1, 0}}) {
    EXPECT_THROW(ClockBlock(*signals, {4, 2, 7, 2}, wrong), Error);
  }
}

TEST_F(Fill, RepeatTimeSeriesAndShiftedTimes) {
  EXPECT_EQ(RepeatBlock({{"1", "", "0"}, {"a", "b", "c"}}, 7),
            (TextBlock{{"1", "", "0", "1", "", "0", "1"}, {"a", "b", "c", "a", "b", "c", "a"}}));
  EXPECT_EQ(TimeSeries(-10, 5, 4), (TextBlock{{"-10", "-5", "0", "5"}}));
  EXPECT_THROW(TimeSeries(2147483640, 5, 3), Error);
  doc.SetBlock(TableId::kSignals, 3, 1, {{"0", "", " ", "$10", "30"}});
  EXPECT_EQ(ShiftedTimes(*signals, 3, 7, -5), (TextBlock{{"-5", "", " ", "11", "25"}}));
  doc.SetCell(TableId::kSignals, 5, 1, "abc");
  try {
    ShiftedTimes(*signals, 3, 7, 1);
    ADD_FAILURE() << "no error";
  } catch (const ConvertError& error) {
    EXPECT_STREQ(error.what(), "'abc' is not a valid integer value");
  }
}

TEST_F(Fill, APastedBlockGrowsTheTableAsTypingWouldAndLosesNothing) {
  // The block's first row lands on the growth row with blanks only: its texts below still come.
  doc.SetBlock(TableId::kSignals, 21, 4, {{"", "", ""}, {"a", "", "b"}});
  EXPECT_EQ(signals->RowCount(), 7);
  EXPECT_EQ(signals->ColCount(), 25);
  EXPECT_EQ(signals->Cell(21, 5), "a");
  EXPECT_EQ(signals->Cell(23, 5), "b");
  EXPECT_EQ(signals->Cell(1, 6), "");
  EXPECT_EQ(signals->ColWidth(24), 32);
}

}  // namespace
}  // namespace pulsedex
