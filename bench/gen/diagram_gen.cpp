// SPDX-License-Identifier: MIT
#include "gen/diagram_gen.h"

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text.h"

namespace pulsedex::bench {
namespace {

// Fills the tables of a synthetic diagram from a recipe and turns such tables into WaveJSON.
// Generate takes its random choices from one seeded sequence, so adding, dropping or reordering a
// draw changes what follows it. CachedDiagram runs Generate once for each set of counts and hands
// out the kept result. WaveJson relies on the table layout that Generate produces, and it walks
// annotations and comments before the signals, because a signal's node line needs the names given
// to its marked points.
constexpr const char* kSingleStates[] = {"0", "1", "X", "Z"};
// Parallel to kSingleStates: WaveJson writes the character at the index of the matching state, so
// both arrays must keep the same order and length.
constexpr char kWaveStates[] = {'0', '1', 'x', 'z'};

// The generator's draws are reduced by modulo, not by a distribution, so that every standard
// library gives the same diagram for a seed.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  // Gives 0 to n - 1. n must be positive, since the draw is taken modulo n.
  int32_t Below(int32_t n) { return static_cast<int32_t>(engine_() % static_cast<uint32_t>(n)); }

 private:
  std::mt19937 engine_;
};

std::string SignalName(int32_t index) { return "sig" + IntToStr(index); }

// WaveDrom prints the name of every node whose name equals its own lower case, and takes a node
// name to be one UTF-16 unit: these upper-case letters of the Basic Multilingual Plane are names
// it keeps silent.
struct Range {
  char32_t first;
  char32_t last;
  char32_t step;
};
constexpr Range kSilentNodeNames[] = {
    {0x41, 0x5A, 1},     {0xC0, 0xD6, 1},     {0xD8, 0xDE, 1},     {0x100, 0x136, 2},
    {0x139, 0x147, 2},   {0x14A, 0x176, 2},   {0x179, 0x17D, 2},   {0x391, 0x3A1, 1},
    {0x3A3, 0x3A9, 1},   {0x400, 0x42F, 1},   {0x460, 0x480, 2},   {0x48A, 0x4BE, 2},
    {0x4D0, 0x4FE, 2},   {0x531, 0x556, 1},   {0x10A0, 0x10C5, 1}, {0x13A0, 0x13F5, 1},
    {0x1E00, 0x1E94, 2}, {0x1EA0, 0x1EFE, 2}, {0x2C00, 0x2C2E, 1}, {0x2C80, 0x2CE2, 2},
    {0xA640, 0xA66C, 2}, {0xA680, 0xA69A, 2}, {0xA722, 0xA72E, 2}, {0xA732, 0xA76E, 2},
    {0xFF21, 0xFF3A, 1},
};

// Encodes one to three bytes, which covers kSilentNodeNames up to 0xFF3A; there is no four-byte
// form. For example, 0x391 becomes 0xCE 0x91.
std::string Utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::vector<std::string> NodeNames() {
  std::vector<std::string> names;
  for (const Range& r : kSilentNodeNames) {
    // Both ends of a range are included. A step of 2 takes every other code point: 0x139 to 0x147
    // gives eight names.
    for (char32_t cp = r.first; cp <= r.last; cp += r.step) names.push_back(Utf8(cp));
  }
  return names;
}

// Names and texts here are plain ASCII without quotes or backslashes, except node names, which
// JSON carries as they are.
void AppendString(std::string& out, const std::string& text) {
  out += '"';
  out += text;
  out += '"';
}

// Inverse of the times Generate writes: "30" is column 3.
int32_t ColumnOf(const std::string& time) { return StrToInt(time) / kColumnTime; }

}  // namespace

void Generate(const DiagramRecipe& recipe, Parameters& parameters, DiagramTables& tables) {
  Random random(recipe.seed);
  ResetTables(tables);
  parameters.Scale = recipe.scale;
  // Widened before multiplying, so that a large column count does not overflow 32 bits.
  parameters.DrawEndTime = IntToStr(int64_t{recipe.columns} * kColumnTime);
  parameters.DrawStep = IntToStr(int64_t{recipe.tick_columns} * kColumnTime);

  CellTable& signals = tables.Signals;
  // The row and column that the editing rules keep empty for growth come last.
  signals.SetRowCount(recipe.signals + 3);
  // Three leading columns hold two copies of the name and the kind, then come the time columns and
  // the empty last one. WaveJson subtracts the same 4 columns and 3 rows to get the counts back.
  signals.SetColCount(recipe.columns + 4);
  for (int32_t i = 0; i < recipe.columns; ++i) {
    const std::string time = IntToStr(int64_t{i} * kColumnTime);
    signals.SetCell(3 + i, 0, time);
    signals.SetCell(3 + i, 1, time);
  }
  for (int32_t s = 0; s < recipe.signals; ++s) {
    const int32_t row = s + 2;
    const std::string name = SignalName(s);
    signals.SetCell(0, row, name);
    signals.SetCell(1, row, name);
    const bool bus = s % 2 == 1;
    signals.SetCell(2, row, bus ? "M" : "S");
    int32_t state = random.Below(4);
    for (int32_t i = 0; i < recipe.columns; ++i) {
      if (bus) {
        signals.SetCell(3 + i, row, i % 2 == 0 ? "0" : "1");
      } else if (i == 0) {
        // The first column is always filled, so a wave has a state to continue from and never
        // starts with ".".
        signals.SetCell(3, row, kSingleStates[state]);
      } else if (random.Below(2) == 0) {
        // Adding 1 to 3 modulo 4 can't land on the current state. From state 3 a draw of 1 gives 5
        // % 4 = 1.
        state = (state + 1 + random.Below(3)) % 4;
        signals.SetCell(3 + i, row, kSingleStates[state]);
      }
    }
  }

  CellTable& timings = tables.Timings;
  timings.SetRowCount(recipe.annotations + 2);
  // Rows 1 to the annotation count are filled; row 0 and the last row are left alone, and WaveJson
  // skips both.
  for (int32_t r = 1; r <= recipe.annotations; ++r) {
    const int32_t start = random.Below(recipe.columns);
    // Capped at the last column: with 100 columns, start 95 and a draw of 10 give 106, cut to 99.
    // A start in the last column gives an end equal to it, so a span of zero.
    const int32_t end = std::min(recipe.columns - 1, start + 1 + random.Below(20));
    timings.SetCell(1, r, SignalName(random.Below(recipe.signals)));
    timings.SetCell(2, r, IntToStr(int64_t{start} * kColumnTime));
    timings.SetCell(3, r, SignalName(random.Below(recipe.signals)));
    timings.SetCell(4, r, IntToStr(int64_t{end} * kColumnTime));
    timings.SetCell(5, r, "%t");
  }

  CellTable& comments = tables.Comments;
  comments.SetRowCount(recipe.comments + 2);
  for (int32_t r = 1; r <= recipe.comments; ++r) {
    comments.SetCell(0, r, SignalName(random.Below(recipe.signals)));
    comments.SetCell(1, r, IntToStr(int64_t{random.Below(recipe.columns)} * kColumnTime));
    comments.SetCell(2, r, "note " + IntToStr(r));
  }
}

const Diagram& CachedDiagram(int32_t signals, int32_t columns, int32_t annotations,
                             int32_t comments) {
  static std::map<std::tuple<int32_t, int32_t, int32_t, int32_t>, std::unique_ptr<Diagram>> cache;
  // The key holds just the four counts; scale, tick spacing and seed stay at the recipe's
  // defaults. A new key yields a null slot, which is filled below.
  auto& slot = cache[{signals, columns, annotations, comments}];
  if (!slot) {
    slot = std::make_unique<Diagram>();
    DiagramRecipe recipe;
    recipe.signals = signals;
    recipe.columns = columns;
    recipe.annotations = annotations;
    recipe.comments = comments;
    Generate(recipe, slot->parameters, slot->tables);
  }
  return *slot;
}

std::string WaveJson(const DiagramTables& tables) {
  const CellTable& signals = tables.Signals;
  const int32_t columns = signals.ColCount() - 4;
  const int32_t rows = signals.RowCount() - 3;
  std::unordered_map<std::string, int32_t> index_of;
  for (int32_t s = 0; s < rows; ++s) index_of.emplace(signals.Cell(1, s + 2), s);

  // Marks at the same signal and column share one node.
  const std::vector<std::string> names = NodeNames();
  std::map<std::pair<int32_t, int32_t>, size_t> nodes;
  std::vector<std::vector<std::pair<int32_t, size_t>>> nodes_by_signal(static_cast<size_t>(rows));
  auto node = [&](const std::string& signal, const std::string& time) -> const std::string& {
    // Throws std::out_of_range if the mark's signal is not in the Signals table.
    const int32_t s = index_of.at(signal);
    const int32_t column = ColumnOf(time);
    // The size is read before the insertion, so new points are numbered 0, 1, 2 and so on, and the
    // number is also the index into names. A known point keeps its first number.
    auto [it, added] = nodes.try_emplace({s, column}, nodes.size());
    if (added) {
      if (it->second >= names.size()) {
        throw std::runtime_error("more annotation and comment points than WaveJSON node names");
      }
      nodes_by_signal[static_cast<size_t>(s)].emplace_back(column, it->second);
    }
    // The reference stays valid across later calls because names no longer changes, so both ends
    // of an edge can be held at once.
    return names[it->second];
  };

  std::string edges;
  const CellTable& timings = tables.Timings;
  for (int32_t r = 1; r < timings.RowCount() - 1; ++r) {
    const std::string& from = node(timings.Cell(1, r), timings.Cell(2, r));
    const std::string& to = node(timings.Cell(3, r), timings.Cell(4, r));
    // In time units, not columns: from "30" to "80" the label is 50.
    const int64_t span = int64_t{StrToInt(timings.Cell(4, r))} - StrToInt(timings.Cell(2, r));
    if (!edges.empty()) edges += ',';
    AppendString(edges, from + "<->" + to + " " + IntToStr(span));
  }
  const CellTable& comments = tables.Comments;
  for (int32_t r = 1; r < comments.RowCount() - 1; ++r) {
    const std::string& at = node(comments.Cell(0, r), comments.Cell(1, r));
    if (!edges.empty()) edges += ',';
    AppendString(edges, at + " " + comments.Cell(2, r));
  }

  std::string out = "{\"signal\":[\n";
  for (int32_t s = 0; s < rows; ++s) {
    const int32_t row = s + 2;
    const bool bus = signals.Cell(2, row) == "M";
    std::string wave;
    wave.reserve(static_cast<size_t>(columns));
    for (int32_t i = 0; i < columns; ++i) {
      const std::string& state = signals.Cell(3 + i, row);
      if (state.empty()) {
        wave += '.';
      } else if (bus) {
        // Written for every filled bus cell, without comparing it to the previous one.
        wave += '=';
      } else {
        for (size_t k = 0; k < 4; ++k) {
          // Expects one of the four states that Generate writes, so that the wave gets one
          // character per column.
          if (state == kSingleStates[k]) wave += kWaveStates[k];
        }
      }
    }
    out += s == 0 ? "{" : ",\n{";
    out += "\"name\":";
    AppendString(out, signals.Cell(1, row));
    out += ",\"wave\":";
    AppendString(out, wave);
    auto& marks = nodes_by_signal[static_cast<size_t>(s)];
    if (!marks.empty()) {
      // Marks were collected in table order, but the node line is built from left to right, so
      // they are sorted by column. No column occurs twice for a signal, as shared points were
      // added once.
      std::sort(marks.begin(), marks.end());
      std::string line;
      int32_t position = 0;  // in characters; the names take several bytes
      for (const auto& [column, name] : marks) {
        // Dots fill the columns since the last mark: marks at columns 2 and 5 give two dots, a
        // name, two dots, a name.
        line.append(static_cast<size_t>(column - position), '.');
        line += names[name];
        position = column + 1;
      }
      out += ",\"node\":";
      AppendString(out, line);
    }
    out += '}';
  }
  out += "\n],\n\"edge\":[" + edges + "]}\n";
  return out;
}

}  // namespace pulsedex::bench
