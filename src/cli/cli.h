// SPDX-License-Identifier: MIT
// The command-line tool: render, convert and check diagrams without a window.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace pulsedex::cli {

// Exit statuses.
constexpr int kOk = 0;
constexpr int kFailed = 1;  // an error, or findings of `check`
constexpr int kUsage = 2;   // bad usage, or a file `check` cannot read

// Runs one command line (without the program name). Needs a QGuiApplication for fonts.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pulsedex::cli
