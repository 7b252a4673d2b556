// SPDX-License-Identifier: MIT
// Turning a simulator's value change dump (IEEE 1364 VCD) into a diagram.
//
// The dump is read as a stream: only the current value of each variable and the changes of the
// chosen variables inside the time window are kept, and reading stops at the window's end, so a
// dump of any size can be cut down to the part worth documenting.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "core/error.h"
#include "interop/import.h"

namespace pulsedex::interop {

// A dump that cannot be read, or options that do not fit it. The message names the dump's line
// where there is one ("line 12: ...").
class VcdError : public Error {
 public:
  using Error::Error;
};

struct VcdImportOptions : ImportOptions {
  // Variables to take, in this order: hierarchical names ("tb.dut.clk") or globs with * and ?.
  // A pattern without a dot also matches the bare variable name in any scope. Empty: all.
  std::vector<std::string> signals;
  // The window, each end included: empty for the dump's start or end, a whole number of dump
  // time units ("1500"), or a time with a unit ("10ns", "1.5us") converted by $timescale.
  // Diagram time 0 is the window's start.
  std::string from;
  std::string to;
  // Dump time units per diagram time unit, also with a unit ("1ns"); empty for 1. Changes that
  // fall within one diagram unit are merged, the last value winning (told in a note).
  std::string divisor;
};

// One time column per distinct change time in the window plus one at the window's end; 1-bit
// variables become single signals (0 1 X Z), wider ones buses whose every new value flips
// between "0" and "1" (all bits x: "X", all z: "Z"). The notes tell of merged changes and of
// values the drawing cannot show. Throws VcdError.
ImportResult ImportVcd(std::istream& in, const VcdImportOptions& options);

}  // namespace pulsedex::interop
