// SPDX-License-Identifier: MIT
// What every importer takes and gives back: the diagram in the tables as a user would have typed
// it, parameters that draw it readably, and a note for everything the source holds that the
// diagram shows differently or leaves out, so that nothing disappears without a word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/diagram_tables.h"

namespace pulsedex::interop {

struct ImportOptions {
  // For the Scale text, which the program reads in the user's locale.
  std::string decimal_separator = ".";
  // More time columns than this make a diagram nobody can read or hold in memory.
  int32_t max_columns = 10000;
  // Bus values as their text in the cells, drawn inside their boxes (WaveJSON's data, a dump's
  // values); otherwise empty boxes whose letters alternate "0", "1" so that each new value still
  // shows as a cross, and WaveJSON's data become comments.
  bool value_labels = false;
};

struct ImportResult {
  Parameters parameters;
  DiagramTables tables;
  std::vector<std::string> notes;  // each text once, in the order first met
};

}  // namespace pulsedex::interop
