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
  if (letter.size() != 1) return SignalState::kOther;
  return kStateOfByte[static_cast<unsigned char>(letter[0])];
}

std::string StateLetterOfCell(std::string_view cell) {
  return cell.empty() ? std::string(kInitialStateLetter) : FirstChar(cell);
}

std::optional<SignalType> SignalTypeOf(std::string_view type) {
  if (type.empty()) return std::nullopt;
  return type[0] == 'M' || type[0] == 'm' ? SignalType::kBus : SignalType::kSingle;
}

}  // namespace pulsedex
