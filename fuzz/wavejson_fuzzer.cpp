// SPDX-License-Identifier: MIT
// Any text given as WaveJSON, and as plain JSON, either reads or fails with the reader's own
// error. A JSON document written back reads again as strict JSON into the same text. A timing
// diagram that imports saves as a data file that loads back to the same file, and when it
// exports to WaveJSON again, that text imports without complaint and, when the export lost
// nothing, exports to itself: a trip through the program's own output must not drift.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data_file.h"
#include "fuzz/fuzz_support.h"
#include "interop/json.h"
#include "interop/wavejson.h"

namespace pulsedex::fuzz {
namespace {

using interop::JsonError;
using interop::JsonReadOptions;
using interop::ReadJson;
using interop::WaveJsonError;
using interop::WriteJson;

void CheckJsonRoundTrip(std::string_view text, bool relaxed) {
  JsonReadOptions options;
  options.relaxed = relaxed;
  std::string written;
  try {
    written = WriteJson(ReadJson(text, options));
  } catch (const JsonError&) {
    return;
  }
  try {
    Check(WriteJson(ReadJson(written)) == written, "JSON written back reads differently", written);
  } catch (const JsonError& e) {
    Fail("written JSON does not read", std::string(e.what()) + "\n" + written);
  }
}

}  // namespace
}  // namespace pulsedex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pulsedex;
  using namespace pulsedex::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckJsonRoundTrip(text, false);
  CheckJsonRoundTrip(text, true);

  interop::ImportOptions options;
  options.max_columns = 500;
  // Data labels as values (as the command-line tool imports them) for every other length.
  options.value_labels = size % 2 == 0;
  interop::ImportResult imported;
  try {
    imported = interop::ImportWaveJson(text, options);
  } catch (const WaveJsonError&) {
    return 0;
  }
  CheckImportSaves(imported.parameters, imported.tables, true);

  interop::WaveJsonExport exported;
  try {
    exported = interop::ExportWaveJson(imported.parameters, imported.tables);
  } catch (const WaveJsonError&) {
    return 0;
  }
  // The export may spell a column as up to four cycles (it refuses sparser grids), and a clock
  // half-cycle takes a column of its own: the default limit covers both.
  interop::ImportResult again;
  try {
    interop::ImportOptions same_labels;
    same_labels.value_labels = options.value_labels;
    again = interop::ImportWaveJson(exported.json, same_labels);
  } catch (const WaveJsonError& e) {
    Fail("exported WaveJSON does not import", std::string(e.what()) + "\n" + exported.json);
  }
  // What the export left out (it says so in its notes) may change the second trip; a lossless
  // export must come back as itself.
  if (!exported.notes.empty()) return 0;
  try {
    const std::string second = interop::ExportWaveJson(again.parameters, again.tables).json;
    Check(second == exported.json, "a second trip through WaveJSON changes the text",
          exported.json + "becomes\n" + second);
  } catch (const WaveJsonError& e) {
    Fail("a diagram imported from exported WaveJSON does not export", e.what());
  }
  return 0;
}
