// SPDX-License-Identifier: MIT
// What export-tikz writes of every gallery diagram compiles with pdflatex and tikz-timing, and
// the page shows what the picture shows: the names in the picture's order, and each level change of
// a signal that only switches between 0 and 1 at the picture's relative x, within 3 % of the time
// axis: the package starts an edge where the drawing centres it, and the edge's middle is read from
// pixels (the gallery differs by 0.3 % to 2.1 %); the first row's tick labels stand under their
// times within the same tolerance (they differ by at most 0.12 %). Needs pdflatex, pdftoppm and
// pdftotext; skipped without them.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

#include "core/data_file.h"
#include "core/diagram_model.h"
#include "interop/templates.h"
#include "support/temp_folder.h"

namespace pulsedex::cli {
namespace {

namespace fs = std::filesystem;

class TikzCompile : public pulsedex::testing::TempFolderTest {};

int Shell(const std::string& command) { return std::system(command.c_str()); }

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

struct Word {
  double x_min, y_min, x_max, y_max;
  std::string text;
};

std::vector<Word> Words(const std::string& pdf) {
  std::vector<Word> words;
  const std::string html = Output("pdftotext -bbox '" + pdf + "' -");
  const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (std::sregex_iterator i(html.begin(), html.end(), word), end; i != end; ++i) {
    words.push_back(
        {std::stod((*i)[1]), std::stod((*i)[2]), std::stod((*i)[3]), std::stod((*i)[4]), (*i)[5]});
  }
  return words;
}

// The x (page points) of each level change in the row whose name is `name`, from the raster at
// `dpi`, and the trace's first and last x.
struct Trace {
  std::vector<double> changes;
  double start = 0;
  double end = 0;
};
// The y (page points) of the low level of the row whose name is `name`: the name stands at the
// row's middle, and its box grows alike up and down with the fonts of the page.
double LowLevel(const Word& name) { return (name.y_min + name.y_max) / 2 + 4.05; }

Trace ReadTrace(const QImage& page, double dpi, const Word& name) {
  const double px = dpi / 72.0;
  // The high level lies about 7 pt above the low one.
  const double base = LowLevel(name);
  const int low_top = static_cast<int>((base - 2.5) * px);
  const int low_bottom = static_cast<int>((base + 1.5) * px);
  const int high_top = static_cast<int>((base - 8.5) * px);
  const int high_bottom = static_cast<int>((base - 5.0) * px);
  const auto dark_in = [&](int x, int top, int bottom) {
    for (int y = std::max(top, 0); y <= std::min(bottom, page.height() - 1); ++y) {
      if (qGray(page.pixel(x, y)) < 128) return true;
    }
    return false;
  };
  Trace trace;
  int level = -1;
  int edge_from = -1;
  for (int x = static_cast<int>((name.x_max + 2) * px); x < page.width(); ++x) {
    const bool low = dark_in(x, low_top, low_bottom);
    const bool high = dark_in(x, high_top, high_bottom);
    if (!low && !high) continue;
    if (trace.start == 0) trace.start = x / px;
    trace.end = x / px;
    if (low == high) {
      if (edge_from < 0) edge_from = x;
      continue;
    }
    const int now = high ? 1 : 0;
    if (level >= 0 && now != level) {
      const int from = edge_from >= 0 ? edge_from : x;
      trace.changes.push_back((from + x) / 2.0 / px);
    }
    level = now;
    edge_from = -1;
  }
  return trace;
}

TEST_F(TikzCompile, EveryExampleCompilesAndShowsTheSignalsAndEdgesOfItsPicture) {
  if (Shell("command -v pdflatex pdftoppm pdftotext > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "pdflatex, pdftoppm or pdftotext is not installed";
  }
  // The gallery: the examples and the templates with their default parameters.
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(PULSEDEX_EXAMPLES)) {
    if (entry.path().extension() == ".dtx") inputs.push_back(entry.path());
  }
  for (std::string_view name : interop::TemplateNames()) {
    inputs.push_back(folder_ / ("template-" + std::string(name) + ".dtx"));
    ASSERT_EQ(Shell("QT_QPA_PLATFORM=offscreen '" PULSEDEX_CLI "' new --template " +
                    std::string(name) + " '" + inputs.back().string() + "'"),
              0);
  }
  for (const fs::path& input : inputs) {
    const std::string name = input.stem().string();
    SCOPED_TRACE(name);
    const std::string tex = Path(name + ".tex");
    ASSERT_EQ(Shell("QT_QPA_PLATFORM=offscreen '" PULSEDEX_CLI "' export-tikz --standalone '" +
                    input.string() + "' '" + tex + "'"),
              0);
    ASSERT_EQ(Shell("cd '" + folder_.string() +
                    "' && pdflatex -interaction=nonstopmode -halt-on-error '" + name + ".tex' > '" +
                    name + ".out' 2>&1"),
              0)
        << std::ifstream(Path(name + ".log")).rdbuf();
    const std::string pdf = Path(name + ".pdf");
    const double dpi = 288;
    ASSERT_EQ(Shell("pdftoppm -r 288 -gray -png -singlefile '" + pdf + "' '" + Path(name) + "'"),
              0);
    const QImage page(QString::fromStdString(Path(name + ".png")));
    ASSERT_FALSE(page.isNull());

    Parameters parameters;
    DiagramTables tables;
    LoadDataFile(input.string(), parameters, tables);
    const DiagramModel model(tables, parameters, ".");
    const double end = *model.DrawEndTime().value();
    const std::vector<Word> words = Words(pdf);
    double last_y = -1;
    std::optional<Word> first_name;
    std::optional<Trace> axis;  // where time 0 and DrawEndTime lie, from a row's trace
    for (const auto& signal : model.Signals()) {
      if (!signal.drawn()) continue;
      const std::string signal_name(signal.name);
      // The names stand left of the table, one a row, top to bottom in the table's order.
      const auto word = std::find_if(words.begin(), words.end(), [&](const Word& w) {
        return w.text == signal_name && w.y_min > last_y + 1;
      });
      ASSERT_NE(word, words.end()) << signal_name;
      last_y = word->y_min;
      if (!first_name) first_name = *word;
      if (signal.bus()) continue;
      std::vector<double> expected;
      bool levels_only = true;
      SignalState before = SignalState::kUninitialised;
      for (const auto& stretch : model.Stretches(signal)) {
        if (stretch.start_column >= tables.Signals.ColCount()) break;
        const bool level =
            stretch.state == SignalState::kLow || stretch.state == SignalState::kHigh;
        if (!level && stretch.state != SignalState::kUninitialised) {
          levels_only = false;
        }
        const double time = *model.ColumnTime(stretch.start_column).value();
        if (level && (before == SignalState::kLow || before == SignalState::kHigh) &&
            stretch.state != before && time < end) {
          expected.push_back(time / end);
        }
        before = stretch.state;
      }
      if (!levels_only) continue;
      const Trace trace = ReadTrace(page, dpi, *word);
      if (!axis) axis = trace;
      ASSERT_EQ(trace.changes.size(), expected.size()) << signal_name;
      for (size_t i = 0; i < expected.size(); ++i) {
        const double relative = (trace.changes[i] - trace.start) / (trace.end - trace.start);
        EXPECT_NEAR(relative, expected[i], 0.03) << signal_name << " change " << i;
      }
    }
    // The first row's tick labels stand below it, each under its time. Other numbers may stand
    // there too (an annotation's label over the second row), so the labels are looked for.
    ASSERT_TRUE(first_name && axis);
    int labels = 0;
    bool zero = false;
    for (const Word& w : words) {
      const bool number = !w.text.empty() && std::all_of(w.text.begin(), w.text.end(), ::isdigit);
      const double low = LowLevel(*first_name);
      if (!number || w.y_min < low || w.y_min > low + 12) continue;
      const double relative = ((w.x_min + w.x_max) / 2 - axis->start) / (axis->end - axis->start);
      if (std::abs(relative - std::stod(w.text) / end) > 0.03) continue;
      ++labels;
      zero = zero || w.text == "0";
    }
    EXPECT_TRUE(zero);
    EXPECT_GE(labels, 2);
  }
}

}  // namespace
}  // namespace pulsedex::cli
