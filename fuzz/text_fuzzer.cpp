// SPDX-License-Identifier: MIT
// StrToInt and StrToFloat against a plain reading of their rules, written here without looking
// for speed: both accept with the same value, or both reject with the same message.
//
// Integers: blanks, then either an optional sign and decimal digits from -2147483648 to
// 2147483647, or "$", "x", "X", "0x", "0X" and hex digits taken as a 32-bit pattern; nothing
// after. Decimals: blanks around, an optional sign, digits with at most one separator between or
// around them (one digit at least), an optional exponent of "e" or "E", an optional sign and
// digits; a value beyond the extended range is refused, one below it becomes zero or subnormal.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/text.h"
#include "fuzz/fuzz_support.h"

namespace pulsedex::fuzz {
namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }
bool HexDigit(char c) { return Digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view DropLeadingZeros(std::string_view digits) {
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  return digits;
}

// Compares digit strings as numbers, without converting them.
bool NotAbove(std::string_view digits, std::string_view limit) {
  digits = DropLeadingZeros(digits);
  if (digits.size() != limit.size()) return digits.size() < limit.size();
  return digits <= limit;
}

std::optional<int32_t> ModelInt(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::string_view hex;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    hex = text.substr(2);
  } else if (text.starts_with("$") || text.starts_with("x") || text.starts_with("X")) {
    hex = text.substr(1);
  }
  if (hex.data() != nullptr) {
    if (hex.empty()) return std::nullopt;
    for (char c : hex) {
      if (!HexDigit(c)) return std::nullopt;
    }
    hex = DropLeadingZeros(hex);
    if (hex.size() > 8) return std::nullopt;
    const auto pattern = static_cast<uint32_t>(std::strtoul(std::string(hex).c_str(), nullptr, 16));
    return static_cast<int32_t>(pattern);
  }
  const bool negative = text.starts_with("-");
  if (negative || text.starts_with("+")) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!Digit(c)) return std::nullopt;
  }
  if (!NotAbove(text, negative ? "2147483648" : "2147483647")) return std::nullopt;
  const int64_t magnitude = std::strtoll(std::string(DropLeadingZeros(text)).c_str(), nullptr, 10);
  return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

// The value is computed from a canonical spelling of the number, 0.DIGITS times a power of ten,
// so the implementation's own rewriting of the text is checked, not repeated.
std::optional<long double> ModelFloat(std::string_view text, std::string_view separator) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  bool negative = false;
  if (text.starts_with("-") || text.starts_with("+")) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::string digits;
  int64_t point = 0;  // digits before the separator
  while (!text.empty() && Digit(text.front())) {
    digits += text.front();
    text.remove_prefix(1);
  }
  point = static_cast<int64_t>(digits.size());
  if (!separator.empty() && text.starts_with(separator)) {
    text.remove_prefix(separator.size());
    while (!text.empty() && Digit(text.front())) {
      digits += text.front();
      text.remove_prefix(1);
    }
  }
  if (digits.empty()) return std::nullopt;
  int64_t exponent = 0;
  if (!text.empty() && (text.front() == 'e' || text.front() == 'E')) {
    text.remove_prefix(1);
    bool exponent_negative = false;
    if (text.starts_with("-") || text.starts_with("+")) {
      exponent_negative = text.front() == '-';
      text.remove_prefix(1);
    }
    if (text.empty() || !Digit(text.front())) return std::nullopt;
    while (!text.empty() && Digit(text.front())) {
      // Far beyond the extended range either way: 10^(±10^7) with a few thousand digits.
      exponent = std::min<int64_t>(exponent * 10 + (text.front() - '0'), 10'000'000);
      text.remove_prefix(1);
    }
    if (exponent_negative) exponent = -exponent;
  }
  if (!text.empty()) return std::nullopt;

  const std::string canonical =
      std::string(negative ? "-" : "") + "0." + digits + "e" + std::to_string(exponent + point);
  const long double value = std::strtold(canonical.c_str(), nullptr);
  if (std::isinf(value)) return std::nullopt;
  return value;
}

// what() is a C string: a text holding a NUL byte shows only up to it. Known, and harmless
// beside a message that is cut short.
bool SameMessage(const char* what, const std::string& expected) {
  return std::string_view(what) == std::string_view(expected.c_str());
}

bool SameValue(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;  // the 80 bits that hold the value; -0 differs from 0
}

constexpr std::string_view kSeparators[] = {".", ",", "", "\xD9\xAB" /* U+066B */};

}  // namespace
}  // namespace pulsedex::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pulsedex;
  using namespace pulsedex::fuzz;
  if (size == 0) return 0;
  const std::string_view separator = kSeparators[data[0] % std::size(kSeparators)];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const auto model_int = ModelInt(text);
  const auto actual_int = TryStrToInt(text);
  Check(model_int == actual_int, "integer", "'" + text + "'");
  try {
    const int32_t value = StrToInt(text);
    Check(model_int && *model_int == value, "StrToInt accepted", "'" + text + "'");
  } catch (const ConvertError& e) {
    Check(!model_int, "StrToInt refused", "'" + text + "'");
    Check(SameMessage(e.what(), "'" + text + "' is not a valid integer value"), "integer message",
          e.what());
  }

  const auto model_float = ModelFloat(text, separator);
  const auto actual_float = TryStrToFloat(text, separator);
  Check(model_float.has_value() == actual_float.has_value(), "decimal accepted",
        "'" + text + "' separator '" + std::string(separator) + "'");
  if (model_float) {
    Check(SameValue(*model_float, *actual_float), "decimal value", "'" + text + "'");
  }
  try {
    const long double value = StrToFloat(text, separator);
    Check(model_float && SameValue(*model_float, value), "StrToFloat accepted", "'" + text + "'");
  } catch (const ConvertError& e) {
    Check(!model_float, "StrToFloat refused", "'" + text + "'");
    Check(SameMessage(e.what(), "'" + text + "' is not a valid floating point value"),
          "decimal message", e.what());
  }
  return 0;
}
