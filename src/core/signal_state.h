// SPDX-License-Identifier: MIT
// The states a stretch of a signal is drawn in, read from the state cells, and the two kinds of
// signal, read from the type cell.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pulsedex {

enum class SignalState {
  kLow,            // "0"
  kHigh,           // "1"
  kUnknown,        // "X": a hatched band
  kHighImpedance,  // "Z": the middle level
  kBox,            // "S": a white box over the band
  kUninitialised,  // "U": the state before a row's first entry; draws nothing
  kOther,          // any other letter, lower case included: draws nothing
  kValue,          // a bus value written out ("A5", "=7"): a box with its text inside
};

// The state in force before a row's first entry.
inline constexpr std::string_view kInitialStateLetter = "U";

// The state of a letter, compared byte for byte: nothing is folded to upper case.
SignalState StateOfLetter(std::string_view letter);

// The letter of a state cell: its first character, or the initial state's for an empty cell.
std::string StateLetterOfCell(std::string_view cell);

enum class SignalType { kSingle, kBus };

// The text a bus cell shows inside its box: a cell of two or more characters is a value shown
// whole, and a leading "=" makes a value of what follows it, however short, without showing the
// "=" ("=A" shows "A"). None for a cell of one character or none, which keeps its letter's shape.
std::optional<std::string_view> BusValueOfCell(std::string_view cell);

// The cell that shows `value` in a bus box: the text itself, or with a "=" before it when it
// would otherwise read as a letter or lose a "=" of its own.
std::string CellOfBusValue(std::string_view value);

// A type beginning with the Latin "M" or "m" is a bus, any other a single signal: only the Latin
// letters fold, so a Cyrillic look-alike of M stays a single signal. None for the empty type,
// which the drawing reports.
std::optional<SignalType> SignalTypeOf(std::string_view type);

}  // namespace pulsedex
