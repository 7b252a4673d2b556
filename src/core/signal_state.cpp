// SPDX-License-Identifier: MIT
#include "core/signal_state.h"

#include "core/text.h"

namespace pulsedex {

SignalState StateOfLetter(std::string_view letter) {
  if (letter.size() != 1) return SignalState::kOther;
  switch (letter[0]) {
    case '0':
      return SignalState::kLow;
    case '1':
      return SignalState::kHigh;
    case 'X':
      return SignalState::kUnknown;
    case 'Z':
      return SignalState::kHighImpedance;
    case 'S':
      return SignalState::kBox;
    case 'U':
      return SignalState::kUninitialised;
    default:
      return SignalState::kOther;
  }
}

std::string StateLetterOfCell(std::string_view cell) {
  return cell.empty() ? std::string(kInitialStateLetter) : FirstChar(cell);
}

std::optional<SignalType> SignalTypeOf(std::string_view type) {
  if (type.empty()) return std::nullopt;
  return type[0] == 'M' || type[0] == 'm' ? SignalType::kBus : SignalType::kSingle;
}

}  // namespace pulsedex
