// SPDX-License-Identifier: MIT
// Any bytes either load or fail with one of the reader's two errors. What loads must save
// without complaint (every time it holds is plain decimal, no text holds a line break), and its
// file must load back into the same fields and tables and save to the same bytes again: a
// diagram that changed on its way through its own file would be lost work.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data_file.h"
#include "fuzz/fuzz_support.h"

namespace pulsedex::fuzz {
namespace {

struct Diagram {
  Parameters parameters;
  DiagramTables tables;
};

// nullopt when the reader refuses the bytes for one of its own reasons.
std::optional<Diagram> Load(std::string_view bytes) {
  LoadedData loaded;
  try {
    loaded = ReadDataFile(bytes);
  } catch (const InOutError& e) {
    Check(e.code() == 106, "reader failed with an unexpected number", e.what());
    return std::nullopt;
  } catch (const DataFileError& e) {
    Check(std::string_view(e.what()).starts_with("Нельзя загрузить: "), "reader message", e.what());
    return std::nullopt;
  }
  if (AsksForManyCells(loaded)) return std::nullopt;
  Diagram d;
  ResetTables(d.tables);
  ApplyLoadedData(loaded, d.parameters, d.tables);
  return d;
}

}  // namespace
}  // namespace pulsedex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pulsedex;
  using namespace pulsedex::fuzz;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto first = Load(bytes);
  if (!first) return 0;

  std::string saved;
  try {
    saved = WriteDataFile(first->parameters, first->tables);
  } catch (const DataFileError& e) {
    Fail("a loaded diagram does not save", e.what());
  }
  const auto second = Load(saved);
  if (!second) Fail("the saved file does not load");
  CheckSameDiagram(second->parameters, second->tables, first->parameters, first->tables);
  Check(WriteDataFile(second->parameters, second->tables) == saved, "second save differs");
  return 0;
}
