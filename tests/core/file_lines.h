// SPDX-License-Identifier: MIT
// Hand-made data files, a line per argument, with the line ends the program writes.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace pulsedex::testing {

inline std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace pulsedex::testing
