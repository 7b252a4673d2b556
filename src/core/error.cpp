// SPDX-License-Identifier: MIT
#include "core/error.h"

namespace pulsedex {

// The base gets the text MessageFor finds, and the bare number stays readable through code().
InOutError::InOutError(int code) : Error(MessageFor(code)), code_(code) {}

std::string InOutError::MessageFor(int code) {
  switch (code) {
    case 2:
      return "File not found";
    case 3:
      return "Invalid filename";
    case 4:
      return "Too many open files";
    case 5:
      return "File access denied";
    case 106:
      return "Invalid numeric input";
    default:
      return "I/O error " + std::to_string(code);
  }
}

std::string MessageWithFullStop(std::string_view message) {
  std::string text(message);
  // Compared as unsigned, so a message ending in a non-ASCII letter (bytes from 0x80 up) gets its
  // stop too.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace pulsedex
