// SPDX-License-Identifier: MIT
// Exchanging diagrams with WaveJSON, the timing-diagram format of WaveDrom and the documentation
// tools built on it.
//
// The two models differ: WaveJSON counts cycles, the tables hold times; WaveJSON has groups,
// gaps, titles, colours and bus value labels, the tables have free comments and dimension arrows.
// Both directions map what has a counterpart and list everything else as a note, so nothing
// disappears without a word. A diagram whose times are multiples of a common step survives the
// trip to WaveJSON and back with its names, types, states, annotations and comments; the step,
// Scale, DrawEndTime and DrawStep travel in a "pulsedex" member of the root object, which WaveDrom
// ignores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagram_model.h"
#include "core/diagram_tables.h"
#include "core/error.h"
#include "interop/import.h"

namespace pulsedex::interop {

// A diagram that cannot be written as WaveJSON, or a text that is not a WaveJSON timing diagram.
// Messages name the table column, or the JSON path ("signal[2].wave") or position.
class WaveJsonError : public Error {
 public:
  using Error::Error;
};

struct WaveJsonExport {
  std::string json;
  std::vector<std::string> notes;  // what the format cannot carry
};

// Time t becomes cycle t / step, where step is the greatest common divisor of all times (columns,
// annotations, comments, DrawEndTime); too many cycles for the number of columns means the times
// are not evenly spaced, which is an error. Single signals become 0 1 x z waves, buses "="
// values whose data label is the value's text (or, for a box without one, a comment at the
// middle of the box), annotations become
// "<->" edges between invisible nodes labelled with the "%t" text as drawn, other comments
// become labels of zero-length "-" edges, and a comment without a signal becomes the caption
// (foot). Throws WaveJsonError.
WaveJsonExport ExportWaveJson(const DiagramModel& model);
WaveJsonExport ExportWaveJson(const Parameters& parameters, const DiagramTables& tables);

// Accepts strict JSON and the JavaScript-literal spelling of the WaveDrom examples. Every cycle
// start (and clock half-cycle) becomes a time column, 10 time units per cycle unless the file
// says otherwise; "p n P N" clocks become 1/0 pairs, "h l H L" levels 0/1, "=" and "2".."9" bus
// values (their data labels as the values' text with value_labels, else alternating "0"/"1" with
// the labels as comments), "x" "X", "z" "Z", "." and "|" continue. Edges become annotations, edges
// from a node to itself and visible node names become comments, the foot text a caption. Throws
// WaveJsonError.
ImportResult ImportWaveJson(std::string_view text, const ImportOptions& options = {});

}  // namespace pulsedex::interop
