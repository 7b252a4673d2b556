// SPDX-License-Identifier: MIT
// pulsedex-bench-gen S C T M OUT [SCALE]: writes OUT.dtx and, when WaveJSON can hold the
// diagram, OUT.json.
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include "core/data_file.h"
#include "core/text.h"
#include "gen/diagram_gen.h"

namespace {

// Turns the command line into a recipe, generates its diagram and writes it in two formats. The
// data file comes first, so it is already on disk if the WaveJSON can't be made. Bad usage returns
// 2, and other failures are printed and return 1.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing first brings out errors of buffered writes; a failed open is caught here too.
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s SIGNALS COLUMNS ANNOTATIONS COMMENTS OUT [SCALE]\n", argv[0]);
    return 2;
  }
  try {
    pulsedex::bench::DiagramRecipe recipe;
    recipe.signals = pulsedex::StrToInt(argv[1]);
    recipe.columns = pulsedex::StrToInt(argv[2]);
    recipe.annotations = pulsedex::StrToInt(argv[3]);
    recipe.comments = pulsedex::StrToInt(argv[4]);
    if (argc == 7) recipe.scale = argv[6];
    // Generate draws random signals and columns modulo these counts, so neither may be zero.
    if (recipe.signals < 1 || recipe.columns < 1 || recipe.annotations < 0 || recipe.comments < 0) {
      throw std::runtime_error("at least one signal and one column");
    }
    const std::string out = argv[5];
    pulsedex::Parameters parameters;
    pulsedex::DiagramTables tables;
    pulsedex::bench::Generate(recipe, parameters, tables);
    WriteFile(out + ".dtx", pulsedex::WriteDataFile(parameters, tables));
    try {
      WriteFile(out + ".json", pulsedex::bench::WaveJson(tables));
    } catch (const std::runtime_error& e) {
      std::fprintf(stderr, "no WaveJSON: %s\n", e.what());
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
