// SPDX-License-Identifier: MIT
#include "interop/tikz_export.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numeric>
#include <optional>
#include <utility>

#include "core/segment_shapes.h"
#include "interop/column_time.h"
#include "interop/diagram_builder.h"

namespace pulsedex::interop {
namespace {

// The rows lie this far apart in tikz-timing's y units (the package's default is 2); a row's low
// level is at its base, the high level one unit above, and the room above that holds the row's
// annotation arrows and comments clear of the row above.
constexpr double kRowDistance = 3;
// About the width of a page's text block, in tikz-timing's default character widths.
constexpr double kTableWidth = 40;
// The time axis lies this far below a row's low level, clear of the row's lines, and its ticks
// reach this far below it.
constexpr double kAxisBelow = 0.45;
constexpr double kTickLength = 0.25;
// A page shows no more ticks than this on a row; a step that would give more is widened.
constexpr int64_t kMostTicks = 200;
// Sizes in points at the package's default unit of 1.6 ex of a 10 pt font, and of a digit of
// the labels' tiny font: what keeps the labels apart.
constexpr double kUnitPoints = 6.9;
constexpr double kDigitPoints = 2.6;

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// A tick's x: every digit a time of the table can need.
std::string Coordinate(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

class Exporter {
 public:
  Exporter(const DiagramModel& model, const TikzOptions& options)
      : model_(model), options_(options) {}

  TikzExport Run() {
    const IntReading end = model_.DrawEndTime();
    if (!end.ok()) throw TikzError("DrawEndTime: " + end.FailureMessage());
    end_ = std::max<int64_t>(*end.value(), 1);
    ReadRows();
    int64_t unit = end_;
    for (const Row& row : rows_) {
      for (const Piece& piece : row.pieces) unit = std::gcd(unit, piece.start);
    }
    unit_ = std::max<int64_t>(unit, 1);
    const double units = static_cast<double>(end_) / static_cast<double>(unit_);
    const double xscale = std::clamp(kTableWidth / units, 0.02, 4.0);
    // The drawing's edges are as wide as its slope at the diagram's Scale.
    double slope = 0.1;
    if (const auto scale = model_.Scale().value(); scale && *scale > 0) {
      try {
        const double edge_time =
            2.0 * SlopeHalfWidth(*scale) / static_cast<double>(*scale) / static_cast<double>(unit_);
        slope = std::clamp(edge_time, 0.0, 0.5);
      } catch (const std::exception&) {
        // A Scale the drawing cannot use: keep the package's own slope.
      }
    }
    std::string tex = "\\begin{tikztimingtable}[timing/rowdist=" + Number(kRowDistance) +
                      ", timing/slope=" + Number(slope) + ", xscale=" + Number(xscale) +
                      ", timing/name/.style={font=\\small}]\n";
    for (const Row& row : rows_) {
      tex += "  " + EscapeLatex(row.name) + " & ";
      int64_t at = 0;
      for (size_t i = 0; i < row.pieces.size(); ++i) {
        const int64_t from = std::max<int64_t>(row.pieces[i].start, 0);
        const int64_t to = i + 1 < row.pieces.size() ? row.pieces[i + 1].start : end_;
        if (to <= from || from >= end_) continue;
        if (from > at) tex += Length(from - at) + "S ";
        tex += Length(std::min(to, end_) - from) + row.pieces[i].code + " ";
        at = std::min(to, end_);
      }
      if (at < end_) tex += Length(end_ - at) + "S ";
      tex += "\\\\\n";
    }
    const std::string extra = AxisCode(xscale) + ExtraCode();
    if (!extra.empty()) tex += "\\extracode\n" + extra;
    tex += "\\end{tikztimingtable}\n";
    if (options_.standalone) {
      tex =
          "\\documentclass[border=4pt]{standalone}\n\\usepackage{cmap}\n"
          "\\usepackage[T1,T2A]{fontenc}\n"
          "\\usepackage[utf8]{inputenc}\n\\usepackage[english,russian]{babel}\n"
          "\\usepackage{tikz-timing}\n\\begin{document}\n" +
          tex + "\\end{document}\n";
    }
    return {std::move(tex), notes_.Take()};
  }

 private:
  struct Piece {
    int64_t start;
    std::string code;  // "H", "D{A5}"
  };
  struct Row {
    std::string name;
    std::vector<Piece> pieces;
  };

  std::string Length(int64_t time) const { return std::to_string(time / unit_); }

  double X(int64_t time) const { return static_cast<double>(time) / static_cast<double>(unit_); }

  void ReadRows() {
    for (const DiagramModel::Signal& signal : model_.Signals()) {
      if (!signal.drawn()) continue;
      Row row{std::string(signal.name), {}};
      for (const DiagramModel::Stretch& stretch : model_.Stretches(signal)) {
        if (stretch.start_column >= model_.tables().Signals.ColCount()) break;
        const int64_t time = CheckedColumnTime<TikzError>(model_, stretch.start_column);
        row.pieces.push_back({time, Code(signal, stretch, time)});
      }
      row_of_name_.emplace(row.name, rows_.size() + 1);
      rows_.push_back(std::move(row));
    }
  }

  std::string Code(const DiagramModel::Signal& signal, const DiagramModel::Stretch& stretch,
                   int64_t time) {
    const bool bus = signal.bus();
    switch (stretch.state) {
      case SignalState::kLow:
        return bus ? "D{}" : "L";
      case SignalState::kHigh:
        return bus ? "D{}" : "H";
      case SignalState::kUnknown:
        return bus ? "U" : "X";
      case SignalState::kHighImpedance:
        return "Z";
      case SignalState::kBox:
        return "D{}";
      case SignalState::kValue:
        if (bus) return "D{" + EscapeLatex(*stretch.value) + "}";
        notes_.Add("signal " + Quoted(signal.name) + " at time " + std::to_string(time) +
                   ": the value of a single signal is left out");
        return "S";
      case SignalState::kUninitialised:
      case SignalState::kOther:
        return "S";
    }
    return "S";
  }

  // The base (low level) of the table row named `name`, in the table's y units: the first row's
  // is 0; none for a name no row bears.
  std::optional<double> Base(std::string_view name) const {
    const auto found = row_of_name_.find(std::string(name));
    if (found == row_of_name_.end()) return std::nullopt;
    return -kRowDistance * static_cast<double>(found->second - 1);
  }

  // The time axis as the drawing has it: each row's vertical axis at time 0 and a line below the
  // row to the end with a tick at every multiple of DrawStep, the first row's ticks labelled
  // with their times. Labels that would touch are thinned to every second, fifth, ... tick.
  std::string AxisCode(double xscale) {
    const IntReading& step_reading = model_.DrawStep();
    int64_t step = step_reading.ok() ? *step_reading.value() : 0;
    if (step > 0 && end_ / step >= kMostTicks) {
      const int64_t widened = step * ((end_ / step + kMostTicks - 1) / kMostTicks);
      notes_.Add("the time axis shows a tick every " + std::to_string(widened) +
                 " time units, not every " + std::to_string(step) + ": a page holds no more");
      step = widened;
    }
    std::string ticks;
    std::string labels;
    if (step > 0) {
      const double spacing = X(step) * xscale * kUnitPoints;
      const double widest = static_cast<double>(std::to_string(end_ / step * step).size());
      int64_t every = 1;
      for (const int64_t k : {1, 2, 5, 10, 20, 50, 100, 200}) {
        every = k;
        if (spacing * static_cast<double>(k) >= widest * kDigitPoints + 3) break;
      }
      for (int64_t t = 0, k = 0; t <= end_; t += step, ++k) {
        ticks += (ticks.empty() ? "" : ",") + Coordinate(X(t));
        if (k % every == 0) {
          labels += (labels.empty() ? "" : ",") + Coordinate(X(t)) + "/" + std::to_string(t);
        }
      }
    }
    std::string code;
    for (size_t i = 0; i < rows_.size(); ++i) {
      const double base = -kRowDistance * static_cast<double>(i);
      const std::string axis = Number(base - kAxisBelow);
      code += "  \\draw[very thin] (0," + Number(base + 1.3) + ") -- (0," + axis + ") -- (" +
              Coordinate(X(end_)) + "," + axis + ");\n";
      if (ticks.empty()) continue;
      code += "  \\foreach \\tickx in {" + ticks + "} \\draw[very thin] (\\tickx," + axis +
              ") -- ++(0,-" + Number(kTickLength) + ");\n";
      if (i > 0) continue;
      code += "  \\foreach \\tickx/\\ticklabel in {" + labels +
              "} \\node[below, inner sep=1pt, font=\\tiny] at (\\tickx," +
              Number(base - kAxisBelow - kTickLength) + ") {\\ticklabel};\n";
    }
    return code;
  }

  std::string ExtraCode() {
    std::string code;
    for (const auto& a : model_.Annotations()) {
      const auto base = Base(a.start_signal);
      if (!base || !a.start_time.ok() || !a.end_time.ok()) {
        notes_.Add("the annotation in Timings row " + std::to_string(a.row) +
                   " is left out: its signal or a time does not read");
        continue;
      }
      const double y = *base + 1.4 + 0.6 * a.level;
      const std::string x1 = Number(X(*a.start_time.value()));
      const std::string x2 = Number(X(*a.end_time.value()));
      code += "  \\draw[<->, thin] (" + x1 + "," + Number(y) +
              ") -- node[above, font=\\scriptsize]{" + EscapeLatex(a.Label()) + "} (" + x2 + "," +
              Number(y) + ");\n";
      const double end_base = Base(a.end_signal).value_or(*base);
      for (const auto& [x, bottom] : {std::pair{x1, *base}, std::pair{x2, end_base}}) {
        code += "  \\draw[densely dotted, very thin] (" + x + "," + Number(y) + ") -- (" + x + "," +
                Number(std::min(bottom, *base)) + ");\n";
      }
    }
    for (const auto& c : model_.Comments()) {
      if (!c.time.ok()) {
        notes_.Add("the comment in Comments row " + std::to_string(c.row) +
                   " is left out: its time does not read");
        continue;
      }
      const std::string x = Number(X(*c.time.value()));
      const auto base = Base(c.signal);
      const double y = base ? *base + 1.1 : -kRowDistance * static_cast<double>(rows_.size());
      code += "  \\node[anchor=" + std::string(base ? "south" : "north") +
              ", font=\\scriptsize] at (" + x + "," + Number(y) + ") {" + EscapeLatex(c.text) +
              "};\n";
    }
    return code;
  }

  const DiagramModel& model_;
  const TikzOptions& options_;
  int64_t end_ = 1;
  int64_t unit_ = 1;
  std::vector<Row> rows_;
  // The first row of each name, counted from 1 as the package counts them.
  std::map<std::string, size_t> row_of_name_;
  Notes notes_;
};

}  // namespace

std::string EscapeLatex(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '_':
      case '%':
      case '&':
      case '#':
      case '{':
      case '}':
      case '$':
        out += '\\';
        out += c;
        break;
      case '\\':
        out += "\\textbackslash{}";
        break;
      case '~':
        out += "\\textasciitilde{}";
        break;
      case '^':
        out += "\\textasciicircum{}";
        break;
      default:
        out += c;
    }
  }
  return out;
}

TikzExport ExportTikz(const DiagramModel& model, const TikzOptions& options) {
  return Exporter(model, options).Run();
}

TikzExport ExportTikz(const Parameters& parameters, const DiagramTables& tables,
                      const TikzOptions& options) {
  const DiagramModel model(tables, parameters, ".");
  return ExportTikz(model, options);
}

}  // namespace pulsedex::interop
