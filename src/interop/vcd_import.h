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

// How a vector's value is written when values are labelled: digits for its full width ("0A",
// "00001010") or a plain number ("10"). A hexadecimal digit with an x bit among its bits is "x",
// one with a z bit (and no x) "z"; bits are written as they are; a decimal with such bits is
// "x" or "z" alone, and a vector of more than 128 bits is written in hexadecimal instead.
enum class Radix { kHex, kBinary, kDecimal };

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
  // With value_labels.
  Radix radix = Radix::kHex;
};

// One time column per distinct change time in the window plus one at the window's end; 1-bit
// variables become single signals (0 1 X Z), wider ones (and reals and strings) buses that show
// each new value (all bits x: "X", all z: "Z"), as its text or as a flip between "0" and "1".
// The notes tell of merged changes and of values the drawing cannot show. Throws VcdError.
ImportResult ImportVcd(std::istream& in, const VcdImportOptions& options);

}  // namespace pulsedex::interop
