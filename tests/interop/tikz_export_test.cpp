// SPDX-License-Identifier: MIT
#include "interop/tikz_export.h"

#include <gtest/gtest.h>

namespace pulsedex::interop {
namespace {

struct Diagram {
  Parameters parameters;
  DiagramTables tables;
};

// Rows of name, type and one state per time; timings and comments as the tables hold them.
Diagram Sketch(const std::vector<std::string>& times,
               const std::vector<std::vector<std::string>>& signals,
               const std::vector<std::vector<std::string>>& timings = {},
               const std::vector<std::vector<std::string>>& comments = {}) {
  Diagram d;
  ResetTables(d.tables);
  d.parameters = {"2", "40", "10"};
  const auto type = [&](TableId id, size_t col, size_t row, const std::string& text) {
    if (!text.empty()) {
      CommitEdit(d.tables, id, static_cast<int>(col), static_cast<int>(row), text);
    }
  };
  for (size_t i = 0; i < times.size(); ++i) type(TableId::kSignals, 3 + i, 1, times[i]);
  for (size_t r = 0; r < signals.size(); ++r) {
    for (size_t c = 0; c < signals[r].size(); ++c) {
      type(TableId::kSignals, 1 + c, 2 + r, signals[r][c]);
    }
  }
  for (size_t r = 0; r < timings.size(); ++r) {
    for (size_t c = 0; c < 5; ++c) type(TableId::kTimings, 1 + c, 1 + r, timings[r][c]);
  }
  for (size_t r = 0; r < comments.size(); ++r) {
    for (size_t c = 0; c < 3; ++c) type(TableId::kComments, c, 1 + r, comments[r][c]);
  }
  return d;
}

TEST(TikzExport, EscapesEveryCharacterLatexGivesAMeaning) {
  EXPECT_EQ(EscapeLatex("a_b %1 & #2 {x} \\y $z ~ ^ Данные"),
            "a\\_b \\%1 \\& \\#2 \\{x\\} \\textbackslash{}y \\$z \\textasciitilde{} "
            "\\textasciicircum{} Данные");
}

// The table's unit is the common divisor of the times (10 here), so each stretch is a whole
// number of characters; before a row's first entry nothing is drawn.
TEST(TikzExport, WritesLevelsBusValuesBoxesAndGapsInTheTablesUnit) {
  const Diagram d = Sketch({"0", "10", "20", "30"}, {{"clk_a", "S", "0", "1", "X", "Z"},
                                                     {"bus", "M", "", "A5", "X", "S"},
                                                     {"odd", "S", "S", "q", "1", ""}});
  const auto tex = ExportTikz(d.parameters, d.tables).tex;
  EXPECT_NE(tex.find("  clk\\_a & 1L 1H 1X 1Z \\\\\n"), std::string::npos) << tex;
  EXPECT_NE(tex.find("  bus & 1S 1D{A5} 1U 1D{} \\\\\n"), std::string::npos) << tex;
  EXPECT_NE(tex.find("  odd & 1D{} 1S 2H \\\\\n"), std::string::npos) << tex;
  EXPECT_TRUE(tex.starts_with("\\begin{tikztimingtable}[")) << tex;
  EXPECT_TRUE(tex.ends_with("\\end{tikztimingtable}\n")) << tex;
}

// "%t" becomes the time between the two ends, as the drawing writes it; the second row's base
// lies three units below the first's. The unit here is 20: times between fall between characters.
TEST(TikzExport, DrawsAnnotationsWithTheirComputedLabelAndCommentsAsText) {
  const Diagram d = Sketch({"0", "20"}, {{"a", "S", "0", "1"}, {"b", "S", "1", "0"}},
                           {{"b", "0", "a", "20", "t_1 = %t нс"}},
                           {{"a", "10", "50% & more"}, {"", "30", "Рис. 1"}});
  const auto tex = ExportTikz(d.parameters, d.tables).tex;
  EXPECT_NE(tex.find("\\extracode\n"), std::string::npos) << tex;
  EXPECT_NE(tex.find("(0,-1.6) -- node[above, font=\\scriptsize]{t\\_1 = 20 нс} (1,-1.6);"),
            std::string::npos)
      << tex;
  EXPECT_NE(tex.find("at (0.5,1.1) {50\\% \\& more};"), std::string::npos) << tex;
  EXPECT_NE(tex.find("\\node[anchor=north, font=\\scriptsize] at (1.5,-6) {Рис. 1};"),
            std::string::npos)
      << tex;
}

// Each row has its axis below it with a tick at every multiple of DrawStep, in the table's unit;
// only the first row's ticks are labelled. A step that would crowd the page is widened, with a
// note, and a step that draws no ticks leaves the axis bare.
TEST(TikzExport, DrawsTheTimeAxisWithATickEveryDrawStep) {
  Diagram d = Sketch({"0", "10"}, {{"a", "S", "0", "1"}, {"b", "S", "1", "0"}});
  auto exported = ExportTikz(d.parameters, d.tables);
  for (const char* line :
       {"  \\draw[very thin] (0,1.3) -- (0,-0.45) -- (4,-0.45);\n",
        "  \\draw[very thin] (0,-1.7) -- (0,-3.45) -- (4,-3.45);\n",
        "  \\foreach \\tickx in {0,1,2,3,4} \\draw[very thin] (\\tickx,-3.45) -- ++(0,-0.25);\n",
        "  \\foreach \\tickx/\\ticklabel in {0/0,1/10,2/20,3/30,4/40} \\node[below, inner sep=1pt, "
        "font=\\tiny] at (\\tickx,-0.7) {\\ticklabel};\n"}) {
    EXPECT_NE(exported.tex.find(line), std::string::npos) << line << exported.tex;
  }
  EXPECT_EQ(exported.tex.find("\\ticklabel", exported.tex.find("-3.45) -- ++")), std::string::npos);
  EXPECT_TRUE(exported.notes.empty());

  d.parameters.DrawStep = "0";
  exported = ExportTikz(d.parameters, d.tables);
  EXPECT_NE(exported.tex.find("(0,-0.45) -- (4,-0.45);"), std::string::npos);
  EXPECT_EQ(exported.tex.find("\\foreach"), std::string::npos);

  d.parameters = {"2", "100000", "1"};
  exported = ExportTikz(d.parameters, d.tables);
  ASSERT_EQ(exported.notes.size(), 1u);
  EXPECT_EQ(exported.notes[0],
            "the time axis shows a tick every 500 time units, not every 1: a page holds no more");
  EXPECT_NE(exported.tex.find("{0,50,100,"), std::string::npos);
}

TEST(TikzExport, StandaloneDocumentSetsUpCyrillic) {
  const Diagram d = Sketch({"0"}, {{"сигнал", "S", "1"}});
  const auto tex = ExportTikz(d.parameters, d.tables, {.standalone = true}).tex;
  EXPECT_TRUE(tex.starts_with("\\documentclass[border=4pt]{standalone}\n")) << tex;
  for (const char* line : {"\\usepackage[T1,T2A]{fontenc}", "\\usepackage[english,russian]{babel}",
                           "\\usepackage{tikz-timing}",
                           "\\begin{document}\n\\begin{tikztimingtable}", "  сигнал & 1H \\\\"}) {
    EXPECT_NE(tex.find(line), std::string::npos) << line;
  }
  EXPECT_TRUE(tex.ends_with("\\end{tikztimingtable}\n\\end{document}\n"));
}

TEST(TikzExport, RefusesTimesItCannotLayOut) {
  const Diagram d = Sketch({"0", "20", "10"}, {{"a", "S", "0", "1", "0"}});
  try {
    ExportTikz(d.parameters, d.tables);
    ADD_FAILURE() << "no error";
  } catch (const TikzError& e) {
    EXPECT_EQ(std::string(e.what()), "Signals column 5: the time 10 is not after 20");
  }
}

}  // namespace
}  // namespace pulsedex::interop
