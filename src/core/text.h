// SPDX-License-Identifier: MIT
// Number conversions and character rules shared by every command.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pulsedex {

// "123", "  -7", "+0", "$1F", "x1f", "0X1F". Hex is read as a 32-bit pattern, so "$FFFFFFFF"
// is -1. Throws ConvertError "'%s' is not a valid integer value".
int32_t StrToInt(const std::string& text);
// The same rules without the exception.
std::optional<int32_t> TryStrToInt(std::string_view text);

// Blanks around, a sign, digits with `decimal_separator` between them, an exponent.
// Rejects inf, nan, hex floats and out-of-range values. Throws ConvertError
// "'%s' is not a valid floating point value".
long double StrToFloat(const std::string& text, std::string_view decimal_separator);
std::optional<long double> TryStrToFloat(std::string_view text, std::string_view decimal_separator);

// The messages of the two conversions' failures.
std::string NotAnIntegerMessage(std::string_view text);
std::string NotAFloatMessage(std::string_view text);

// Plain decimal, "-" first when negative.
std::string IntToStr(int64_t value);

// The first code point of a UTF-8 text, as its own bytes; empty for the empty text. A byte that
// does not start a valid sequence stands alone, so nothing is ever lost.
std::string FirstChar(std::string_view text);

// Byte length of the UTF-8 sequence starting at text[pos] (1 for an invalid lead byte).
size_t CodePointLength(std::string_view text, size_t pos);

// A text as the content of an XML or HTML element or attribute: the markup characters as
// entities, the control characters that XML 1.0 does not allow left out (TAB stays).
std::string EscapeXml(std::string_view text);

}  // namespace pulsedex
