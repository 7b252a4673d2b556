// SPDX-License-Identifier: MIT
// What every importer takes and gives back: the diagram in the tables as a user would have typed
// it, parameters that draw it readably, and a note for everything the source holds that the
// diagram shows differently or leaves out, so that nothing disappears without a word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/canvas.h"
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
  // Vector values with all their digits ("0000002A"); by default leading zeros are dropped ("2A").
  bool keep_leading_zeros = false;
  // Names as the source gives them, even where the picture cuts them at its left edge; by default
  // a name too wide for the room left of the time axis is shortened (see FitRowNames).
  bool full_names = false;
  // Measures texts as the pictures will draw them, to choose a Scale at which the values fit
  // their boxes and to find the names that would be cut. None: widths are estimated from the
  // font size (half its pixel height a character).
  Canvas* measure = nullptr;
  // The largest picture the Scale may ask for: the raster surface's limits.
  int64_t max_picture_width = int64_t{1} << 20;
  int64_t max_picture_pixels = int64_t{1} << 32;
};

struct ImportResult {
  Parameters parameters;
  DiagramTables tables;
  std::vector<std::string> notes;  // each text once, in the order first met
};

}  // namespace pulsedex::interop
