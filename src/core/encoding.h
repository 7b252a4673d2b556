// SPDX-License-Identifier: MIT
// Texts live as UTF-8; data files on the systems the format comes from are Windows-1251.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pulsedex {

inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Every byte has a character, 0x98 included (as U+0098), so decoding never loses a byte and
// encoding gives the same byte back.
std::string Cp1251ToUtf8(std::string_view bytes);

// nullopt when some character has no Windows-1251 byte or the text is not valid UTF-8.
std::optional<std::string> Utf8ToCp1251(std::string_view text);

// Valid sequences as they are; a byte that starts no valid sequence is taken as Windows-1251,
// so a damaged UTF-8 file still loads without losing bytes.
std::string DecodeUtf8Lenient(std::string_view bytes);

}  // namespace pulsedex
