// SPDX-License-Identifier: MIT
// Whatever a file loads into, the linter finishes, and every finding points at a cell that
// exists. The linter promises to find what would make a drawing wrong: so when it finds nothing,
// a drawing pass must convert every text it needs and never show the segment message. (Numbers
// that convert but overflow the picture's arithmetic are not its business.)
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/data_file.h"
#include "core/diagram_drawing.h"
#include "core/error.h"
#include "core/linter.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"

namespace {

// The drawing's own choice, roughly: a window of the 32-bit wrap costs a few searches over the
// ticks, and where the windows cost more than the ticks, every tick is looked at. Either way, a
// row that takes more than a million products is slow under the instrumentation.
bool TickSearchIsSlow(const pulsedex::Parameters& parameters, const std::string& separator) {
  const auto scale = pulsedex::TryStrToFloat(parameters.Scale, separator);
  const auto end = pulsedex::TryStrToInt(parameters.DrawEndTime);
  const auto step = pulsedex::TryStrToInt(parameters.DrawStep);
  if (!scale || !end || !step || *step <= 0 || *end < 0) return false;
  const long double ticks = *end / *step + 1.0L;
  const long double windows = std::fabs(*scale) * *step * ticks / 4294967296.0L;
  const long double searched = windows * 3 * (std::log2(ticks) + 2);
  return std::min(ticks, searched) > (1 << 20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pulsedex;
  using namespace pulsedex::fuzz;
  if (size == 0) return 0;
  // The first byte picks the locale's separator, so "2,5" is a number as often as "2.5".
  const std::string separator = data[0] % 2 ? "," : ".";
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  LoadedData loaded;
  try {
    loaded = ReadDataFile(bytes);
  } catch (const InOutError&) {
    return 0;
  } catch (const DataFileError&) {
    return 0;
  }
  if (AsksForManyCells(loaded)) return 0;
  Parameters parameters;
  DiagramTables tables;
  ResetTables(tables);
  ApplyLoadedData(loaded, parameters, tables);

  NullCanvas measure;  // so that bus values are measured against their boxes too
  const std::vector<Finding> findings = CheckDiagram(parameters, tables, separator, &measure);
  for (const Finding& f : findings) {
    const CellTable* table = f.table == "Signals"    ? &tables.Signals
                             : f.table == "Timings"  ? &tables.Timings
                             : f.table == "Comments" ? &tables.Comments
                                                     : nullptr;
    if (table == nullptr) {
      Check(f.table == "Parameters" && f.row == -1 && f.column >= 0 && f.column <= 2,
            "finding outside the diagram", FormatFinding(f));
    } else {
      // The reader fills the time row, the names and the types even when the Signals counts
      // leave them out (below 2 rows or 3 columns); the drawing uses them then too.
      const bool signals = table == &tables.Signals;
      const int32_t rows = signals ? std::max(table->RowCount(), 2) : table->RowCount();
      const int32_t cols = signals ? std::max(table->ColCount(), 3) : table->ColCount();
      Check(f.row >= 0 && f.row < rows && f.column >= 0 && f.column < cols,
            "finding outside its table", FormatFinding(f));
    }
    Check(!f.message.empty() && !FormatFinding(f).empty(), "empty finding");
  }

  // Listed among the open limits: ticks spaced near a multiple of 2^32 pixels are looked at one
  // by one, up to 2^31 of them, and hundreds of thousands of windows cost a few searches each.
  // That takes seconds in a release build and far more than the one second allowed here, so
  // such tick rows are left undrawn until the search for the visible ticks is cheaper.
  if (TickSearchIsSlow(parameters, separator)) return 0;

  NullCanvas canvas;
  CountingSink messages;
  DiagramDrawing drawing(tables, parameters, separator, canvas, messages);
  try {
    drawing.MeasureSurfaceNeed();
    drawing.DrawDiagram(784, 477);
  } catch (const ConvertError& e) {
    Check(!findings.empty(), "the linter missed what stops the drawing", e.what());
  } catch (const MathError&) {
    return 0;
  }
  Check(!findings.empty() || messages.count == 0, "the linter missed a segment message");
  return 0;
}
