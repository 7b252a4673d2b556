// SPDX-License-Identifier: MIT
#include "interop/text_formats.h"

#include <utility>
#include <vector>

#include "interop/tikz_export.h"
#include "interop/vcd_export.h"
#include "interop/wavejson.h"

namespace pulsedex::interop {
namespace {

// Serves all three writers below: the pointer to member picks the string that holds the written
// text, and the result type only has to offer a `notes` member besides. The result comes in by
// value, so both members can be moved out of it rather than copied.
template <typename Export>
TextExport Text(Export exported, std::string Export::*text) {
  return {std::move(exported.*text), std::move(exported.notes)};
}

TextExport WriteTikz(const Parameters& parameters, const DiagramTables& tables,
                     const TextOptions& options) {
  TikzOptions tikz;
  // Presence alone decides: the value given with the option is not looked at.
  tikz.standalone = options.contains("standalone");
  return Text(ExportTikz(parameters, tables, tikz), &TikzExport::tex);
}

TextExport WriteVcd(const Parameters& parameters, const DiagramTables& tables,
                    const TextOptions& options) {
  VcdExportOptions vcd;
  // Without the option the struct's own default stays. A given text is passed on as it stands,
  // since ExportVcd checks it and throws VcdError.
  if (const auto given = options.find("timescale"); given != options.end()) {
    vcd.timescale = given->second;
  }
  return Text(ExportVcd(parameters, tables, vcd), &VcdExport::dump);
}

TextExport WriteWaveJson(const Parameters& parameters, const DiagramTables& tables,
                         const TextOptions&) {
  return Text(ExportWaveJson(parameters, tables), &WaveJsonExport::json);
}

}  // namespace

// The table is built on the first call and lives until the program ends, so the returned span
// stays valid.
std::span<const TextFormat> TextFormats() {
  // The window's LaTeX export is a whole document, which compiles as it is; one to paste into a
  // document of one's own is the tool's default.
  static const std::vector<TextFormat> formats = {
      {"tikz",
       "LaTeX",
       "Документ LaTeX (tikz-timing)",
       "LaTeX (tikz-timing)...",
       {"tex"},
       {{"standalone", false, "yes"}},
       WriteTikz},
      {"vcd",
       "VCD",
       "Дамп изменений значений VCD",
       "VCD...",
       {"vcd"},
       {{"timescale", true, "1ns"}},
       WriteVcd},
      {"wavejson", "WaveJSON", "WaveJSON", "WaveJSON...", {"json"}, {}, WriteWaveJson},
  };
  return formats;
}

}  // namespace pulsedex::interop
