// SPDX-License-Identifier: MIT
// The command-line tool: render, convert and check diagrams without a window.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

namespace pulsedex::cli {

// Exit statuses; with several inputs, the worst of them.
constexpr int kOk = 0;
constexpr int kFailed = 1;  // an error, or findings of `check`
constexpr int kUsage = 2;   // bad usage, or a file `check` cannot read

// Where the tool reads and writes: "-" as a file name is `in` or `out`.
struct Console {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  // A person watches `err`: work taking longer than `progress_delay` shows a progress bar there.
  bool err_is_terminal = false;
  std::chrono::milliseconds progress_delay{500};
};

// Runs one command line (without the program name). Needs a QGuiApplication for fonts.
int Run(const std::vector<std::string>& args, const Console& console);

}  // namespace pulsedex::cli
