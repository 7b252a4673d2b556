// SPDX-License-Identifier: MIT
#include "core/signal_state.h"

#include <array>

#include "core/text.h"

namespace pulsedex {

namespace {

// A table, not a switch: every stretch looks two letters up, and a jump table predicts them
// poorly.
constexpr std::array<SignalState, 256> kStateOfByte = [] {
  std::array<SignalState, 256> states{};
  // Filling first matters: a value-initialised entry would be 0, which is kLow, so every byte not
  // named below would be drawn low.
  states.fill(SignalState::kOther);
  states['0'] = SignalState::kLow;
  states['1'] = SignalState::kHigh;
  states['X'] = SignalState::kUnknown;
  states['Z'] = SignalState::kHighImpedance;
  states['S'] = SignalState::kBox;
  states['U'] = SignalState::kUninitialised;
  return states;
}();

}  // namespace

SignalState StateOfLetter(std::string_view letter) {
  // Letters longer than one byte, such as a Cyrillic look-alike of X, end here, as does the empty
  // text.
  if (letter.size() != 1) return SignalState::kOther;
  // Where char is signed, a byte from 0x80 up would be a negative index without the cast.
  return kStateOfByte[static_cast<unsigned char>(letter[0])];
}

std::string StateLetterOfCell(std::string_view cell) {
  return cell.empty() ? std::string(kInitialStateLetter) : FirstChar(cell);
}

namespace {

size_t CodePointCount(std::string_view text, size_t limit) {
  size_t count = 0;
  // Stopping at the limit keeps the cost of a very long cell to a step or two.
  for (size_t i = 0; i < text.size() && count < limit; i += CodePointLength(text, i)) ++count;
  return count;
}

}  // namespace

std::optional<std::string_view> BusValueOfCell(std::string_view cell) {
  if (CodePointCount(cell, 2) < 2) return std::nullopt;
  // Comes after the count, so a lone "=" is still a letter. One "=" goes: "==7" shows "=7".
  if (cell.front() == '=') cell.remove_prefix(1);
  return cell;
}

std::string CellOfBusValue(std::string_view value) {
  std::string cell(value);
  // "A" becomes "=A" and "=7" becomes "==7", while "A5" stays as it is.
  if (CodePointCount(value, 2) < 2 || value.starts_with('=')) cell.insert(cell.begin(), '=');
  return cell;
}

std::optional<SignalType> SignalTypeOf(std::string_view type) {
  if (type.empty()) return std::nullopt;
  return type[0] == 'M' || type[0] == 'm' ? SignalType::kBus : SignalType::kSingle;
}

}  // namespace pulsedex
