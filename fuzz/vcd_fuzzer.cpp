// SPDX-License-Identifier: MIT
// Any bytes given as a value change dump either import or fail with the importer's own error.
// What imports is a diagram the program can hold: times that increase, a bus or single type on
// every row, only the letters the drawing knows, parameters that convert, and a file that saves
// and loads back to the same file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "core/data_file.h"
#include "core/signal_state.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"
#include "interop/vcd_import.h"

namespace pulsedex::fuzz {
namespace {

using interop::VcdImportOptions;

// A first byte below 8 picks one of these and is not part of the dump (no dump starts with a
// control byte); anything else is read with the defaults.
VcdImportOptions OptionsFor(uint8_t selector) {
  VcdImportOptions o;
  o.max_columns = 200;
  switch (selector) {
    case 1:
      o.from = "10";
      o.to = "100";
      o.keep_leading_zeros = true;
      break;
    case 2:
      o.divisor = "1ns";
      break;
    case 3:
      o.from = "1.5ns";
      o.to = "20ns";
      o.divisor = "10";
      break;
    case 4:
      o.signals = {"*clk*", "tb.?", "data"};
      break;
    case 5:
      o.signals = {"*", "a.b.c"};
      o.decimal_separator = ",";
      o.full_names = true;
      break;
    case 6:
      o.to = "0";
      o.max_columns = 2;
      break;
    case 7:
      o.from = "99999999999999999999";
      break;
    default:
      break;
  }
  // Values as labels, as the command-line tool imports them, in each radix; two selectors keep
  // the letters.
  o.value_labels = selector != 4 && selector != 6;
  o.radix = selector == 2   ? interop::Radix::kBinary
            : selector == 3 ? interop::Radix::kDecimal
                            : interop::Radix::kHex;
  return o;
}

void CheckDiagramShape(const interop::ImportResult& result, const VcdImportOptions& options) {
  const CellTable& s = result.tables.Signals;
  const int32_t cols = s.ColCount();
  Check(cols >= 5 && cols - 4 <= options.max_columns, "column count", std::to_string(cols));
  int64_t previous = -1;
  for (int32_t c = 3; c <= cols - 2; ++c) {
    const auto time = TryStrToInt(s.Cell(c, 1));
    Check(time && *time > previous, "times do not increase", [&] { return Place(c, 1); });
    previous = *time;
  }
  const auto end = TryStrToInt(result.parameters.DrawEndTime);
  Check(end && *end == previous, "DrawEndTime is not the last time", result.parameters.DrawEndTime);
  Check(TryStrToFloat(result.parameters.Scale, options.decimal_separator).has_value(),
        "Scale does not convert", result.parameters.Scale);
  Check(TryStrToInt(result.parameters.DrawStep).value_or(0) > 0, "DrawStep",
        result.parameters.DrawStep);
  for (int32_t r = 2; r <= s.RowCount() - 2; ++r) {
    Check(s.Cell(2, r) == "M" || s.Cell(2, r) == "S", "row type", [&] { return Place(2, r); });
    // A bus shows values besides the letters; a single signal only the letters.
    const bool values = options.value_labels && s.Cell(2, r) == "M";
    for (int32_t c = 3; c <= cols - 2; ++c) {
      const std::string& state = s.Cell(c, r);
      Check(state.empty() || state == "0" || state == "1" || state == "X" || state == "Z" ||
                (values && BusValueOfCell(state).has_value()),
            "state letter", [&] { return Place(c, r) + " '" + state + "'"; });
    }
  }
}

}  // namespace
}  // namespace pulsedex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pulsedex;
  using namespace pulsedex::fuzz;
  const bool selected = size > 0 && data[0] < 8;
  const interop::VcdImportOptions options = OptionsFor(selected ? data[0] : 0);
  std::istringstream dump(
      std::string(reinterpret_cast<const char*>(data) + selected, size - selected));
  interop::ImportResult result;
  try {
    result = interop::ImportVcd(dump, options);
  } catch (const interop::VcdError&) {
    return 0;
  }
  CheckDiagramShape(result, options);

  // Names are words of the dump: no line breaks.
  CheckImportSaves(result.parameters, result.tables, false);
  return 0;
}
