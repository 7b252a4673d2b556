// SPDX-License-Identifier: MIT
#include "cli/arguments.h"

namespace pulsedex::cli {

// Sorts the words into positional ones and options in one pass, keyed by long name however they
// were typed, so that Get and Has need to know one spelling.
std::string Arguments::Get(const std::string& name, std::string fallback) const {
  const auto it = options.find(name);
  return it == options.end() ? std::move(fallback) : it->second;
}

Arguments ParseArguments(std::span<const std::string> words, std::span<const OptionSpec> known) {
  Arguments parsed;
  bool options_ended = false;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (options_ended || word == "-" || !word.starts_with("-")) {
      parsed.positional.push_back(word);
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    const bool is_long = word.starts_with("--");
    // Short options have no "=" form; npos makes the substr below take the whole word.
    const size_t eq = is_long ? word.find('=') : std::string::npos;
    const std::string name = word.substr(0, eq);
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& k : known) {
      if (name == k.name || (k.short_name != nullptr && name == k.short_name)) spec = &k;
    }
    if (spec == nullptr) throw UsageError("unknown option " + name);
    std::string value;
    if (eq != std::string::npos) {
      if (!spec->takes_value) throw UsageError(std::string(spec->name) + " takes no value");
      value = word.substr(eq + 1);
    } else if (spec->takes_value) {
      if (i + 1 >= words.size()) throw UsageError(name + " needs a value");
      // The next word is taken as the value whatever it looks like, even "-" or "--", and the loop
      // skips it.
      value = words[++i];
    }
    // Given twice, an option keeps its last value.
    parsed.options[spec->name] = value;
  }
  return parsed;
}

}  // namespace pulsedex::cli
