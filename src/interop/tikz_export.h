// SPDX-License-Identifier: MIT
// Writing a diagram for LaTeX documents with the tikz-timing package: a tikztimingtable that
// draws the signals, their states, bus values, annotations and comments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/diagram_model.h"
#include "core/diagram_tables.h"
#include "core/error.h"

namespace pulsedex::interop {

// A diagram whose times cannot be laid out: a missing, unreadable or non-increasing time.
class TikzError : public Error {
 public:
  using Error::Error;
};

struct TikzOptions {
  // A whole document (standalone class, T2A and babel for Cyrillic) instead of the environment.
  bool standalone = false;
};

struct TikzExport {
  std::string tex;
  std::vector<std::string> notes;  // what the package draws differently
};

// `text` with LaTeX's special characters written as text: _ % & # { } \ $ ~ ^.
std::string EscapeLatex(std::string_view text);

// One table row per drawn signal in the table's order, its name escaped. The time unit of the
// table is the greatest common divisor of the times from 0 to DrawEndTime, so every stretch is a
// whole number of tikz-timing characters: 0 1 X Z as L H X Z on a single signal, a bus value as
// D{value}, a bus's X as U (hatched), an "S" box and a bus's bare 0 or 1 as an empty D{}; the
// state before a row's first entry and letters that draw nothing as S (nothing drawn).
// Annotations become arrows between their times above the start signal with their label as
// the drawing shows it ("%t" computed), comments text nodes at their time, a comment without a
// signal a caption below the table. Throws TikzError.
TikzExport ExportTikz(const DiagramModel& model, const TikzOptions& options = {});
TikzExport ExportTikz(const Parameters& parameters, const DiagramTables& tables,
                      const TikzOptions& options = {});

}  // namespace pulsedex::interop
