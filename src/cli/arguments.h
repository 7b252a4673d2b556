// SPDX-License-Identifier: MIT
// The words after the command: options, named as GNU tools name them, and file names.
#pragma once

#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace pulsedex::cli {

// Bad usage: the command line itself is wrong, before any file was touched.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct OptionSpec {
  const char* name;        // "--zoom"
  const char* short_name;  // "-o", or nullptr
  bool takes_value;
};

struct Arguments {
  std::vector<std::string> positional;         // file names; "-" stays one
  std::map<std::string, std::string> options;  // by long name; a flag holds ""

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::string Get(const std::string& name, std::string fallback) const;
};

// "--name value", "--name=value", "-o value", flags without a value; "--" ends the options.
// Throws UsageError for an option the command does not know and a missing value.
Arguments ParseArguments(std::span<const std::string> words, std::span<const OptionSpec> known);

}  // namespace pulsedex::cli
