// SPDX-License-Identifier: MIT
#include "core/text.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/error.h"

namespace pulsedex {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is not a hex digit, which ParseHex takes as failure.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digits to a 32-bit pattern; nullopt when empty, not hex, or wider than 32 bits.
std::optional<int32_t> ParseHex(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    const int v = HexValue(c);
    if (v < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(v);
    // Checking after each digit keeps the value below 2^32 before the next multiplication, so
    // digits of any length cannot overflow the 64 bits, and leading zeros cost nothing.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  // Going through uint32_t keeps the bit pattern: FFFFFFFF becomes -1.
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::optional<int32_t> ParseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Catches a sign with nothing after it as well as the empty text.
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    // 2147483648 must pass here, as with a minus it is the lowest 32-bit value. The bound also
    // keeps the next multiplication by 10 well inside 64 bits.
    if (value > 2147483648LL) return std::nullopt;
  }
  if (negative) value = -value;
  // Without a minus, 2147483648 is one too many and is refused here.
  if (value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

std::optional<int32_t> TryStrToInt(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  text.remove_prefix(start);
  if (text.empty()) return std::nullopt;
  // The prefix must come first: "-$1F" goes to ParseDecimal instead and fails at the "$".
  if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') return ParseHex(text.substr(1));
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseHex(text.substr(2));
  }
  // A leading zero has no meaning of its own here, so "010" is 10.
  return ParseDecimal(text);
}

int32_t StrToInt(const std::string& text) {
  if (auto value = TryStrToInt(text)) return *value;
  throw ConvertError(NotAnIntegerMessage(text));
}

std::optional<long double> TryStrToFloat(std::string_view text,
                                         std::string_view decimal_separator) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && text[begin] == ' ') ++begin;
  while (end > begin && text[end - 1] == ' ') --end;
  std::string_view body = text.substr(begin, end - begin);

  // Rebuild the number in the C locale's spelling, validating as we go, so that strtold only
  // ever sees text that our rules accept.
  std::string plain;
  size_t i = 0;
  if (i < body.size() && (body[i] == '-' || body[i] == '+')) plain += body[i++];
  // Counts the digits on both sides of the separator, so with "," both ",5" and "5," are numbers
  // but "," alone is not.
  size_t digits = 0;
  while (i < body.size() && IsDigit(body[i])) {
    plain += body[i++];
    ++digits;
  }
  if (!decimal_separator.empty() && body.substr(i).starts_with(decimal_separator)) {
    i += decimal_separator.size();
    // Whatever the separator was, the copy gets the point that the C locale reads: "1,5" becomes
    // "1.5".
    plain += '.';
    while (i < body.size() && IsDigit(body[i])) {
      plain += body[i++];
      ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) plain += body[i++];
    size_t exponent_digits = 0;
    while (i < body.size() && IsDigit(body[i])) {
      plain += body[i++];
      ++exponent_digits;
    }
    // strtold would read "1e" as 1 and ignore the rest, so a missing exponent is refused here.
    if (exponent_digits == 0) return std::nullopt;
  }
  // Anything not consumed by the steps above, such as a unit, "inf" or a second separator, makes
  // the whole text invalid.
  if (i != body.size()) return std::nullopt;

  // Made once and kept, so that the process's own locale cannot change how the point is read.
  static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  // strtold does not clear errno on success, so an earlier error would otherwise be taken for its
  // own.
  errno = 0;
  const long double value = strtold_l(plain.c_str(), nullptr, c_locale);
  // ERANGE may also report a value too small; only an overflow gives infinity, so a tiny number is
  // returned as the conversion left it.
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  return value;
}

long double StrToFloat(const std::string& text, std::string_view decimal_separator) {
  if (auto value = TryStrToFloat(text, decimal_separator)) return *value;
  throw ConvertError(NotAFloatMessage(text));
}

std::string NotAnIntegerMessage(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

std::string NotAFloatMessage(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid floating point value";
}

std::string IntToStr(int64_t value) { return std::to_string(value); }

// Requires pos < text.size(). The result is at least 1 and stays within the text, so loops that
// advance by it end.
size_t CodePointLength(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = 1;
  // C0 and C1 could only begin overlong forms, and bytes above F4 would pass U+10FFFF, so both
  // keep length 1.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  // A sequence cut off by the end of the text counts its lead byte alone.
  if (pos + length > text.size()) return 1;
  for (size_t k = 1; k < length; ++k) {
    // Continuation bytes have the form 10xxxxxx. In "\xC3A" the second byte does not, so the C3
    // stands alone and the "A" is read next.
    if ((static_cast<unsigned char>(text[pos + k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

std::string FirstChar(std::string_view text) {
  if (text.empty()) return {};
  return std::string(text.substr(0, CodePointLength(text, 0)));
}

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // The cast keeps the bytes of multi-byte UTF-8 characters: with a signed char they would
        // be negative and fall below 0x20.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
    }
  }
  return out;
}

}  // namespace pulsedex
