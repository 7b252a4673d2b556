// SPDX-License-Identifier: MIT
// Writing a diagram as a value change dump (IEEE 1364 VCD), for waveform viewers and for
// comparing a documented waveform with a simulation.
#pragma once

#include <string>
#include <vector>

#include "core/diagram_model.h"
#include "core/diagram_tables.h"

namespace pulsedex::interop {

struct VcdExportOptions {
  // What one diagram time unit is in the dump: 1, 10 or 100 and a unit s, ms, us, ns, ps, fs.
  std::string timescale = "1ns";
};

struct VcdExport {
  std::string dump;
  std::vector<std::string> notes;  // what the dump shows differently
};

// One variable per drawn Signals row, in the table's order, in one scope "diagram". A single
// signal is a 1-bit wire: 0 1 X Z as 0 1 x z. A bus whose values are all hexadecimal digits (and
// bare 0 or 1 boxes) is a vector of four bits a digit of its longest value; any other bus is a
// string variable holding each value's text, with blanks written as "_". X and Z on a bus are all
// bits x or z (the strings "X" and "Z"). The state before a row's first entry ("U") and letters
// that draw nothing are x; an "S" box, which a dump cannot show, is x with a note. Each column's
// time is a dump time; the dump ends at DrawEndTime. Throws VcdError for a time that is missing,
// not a whole number, negative or not after the one before, and for a bad timescale.
VcdExport ExportVcd(const DiagramModel& model, const VcdExportOptions& options = {});
VcdExport ExportVcd(const Parameters& parameters, const DiagramTables& tables,
                    const VcdExportOptions& options = {});

}  // namespace pulsedex::interop
