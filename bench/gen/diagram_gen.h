// SPDX-License-Identifier: MIT
// Diagrams of a chosen size for the benchmarks, as tables and as WaveJSON for WaveDrom, so that
// this program and its peers draw the same signals, arrows and comments.
#pragma once

#include <cstdint>
#include <string>

#include "core/diagram_tables.h"

namespace pulsedex::bench {

// One time column spans this many time units: the times are 0, 10, 20 ...
constexpr int32_t kColumnTime = 10;

struct DiagramRecipe {
  int32_t signals = 10;  // even rows are single signals, odd rows buses
  int32_t columns = 100;
  int32_t annotations = 0;
  int32_t comments = 0;
  std::string scale = "1";  // pixels per time unit: "1" gives 10 pixels per column
  int32_t tick_columns = 10;
  uint32_t seed = 1;
};

// Single signals change to a random other state of 0, 1, X and Z in about half of the columns
// and keep their state (an empty cell) in the rest; buses alternate between two values at every
// column. Annotations and comments sit at random signals and column times. The same recipe always
// gives the same diagram.
void Generate(const DiagramRecipe& recipe, Parameters& parameters, DiagramTables& tables);

struct Diagram {
  Parameters parameters;
  DiagramTables tables;
};

// The diagram of the default recipe with these counts, generated at the first call and kept for
// the life of the program: the large ones take longer to make than what is measured on them.
const Diagram& CachedDiagram(int32_t signals, int32_t columns, int32_t annotations = 0,
                             int32_t comments = 0);

// The same diagram as WaveJSON: one cycle per column, "." where the state goes on, "=" for each
// new bus value, annotations as "<->" edges labelled with the time difference and comments as
// labelled edges from a node to itself. Nodes get names that WaveDrom does not print. Throws
// std::runtime_error when the diagram has more marks than there are such names.
std::string WaveJson(const DiagramTables& tables);

}  // namespace pulsedex::bench
