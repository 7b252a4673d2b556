// SPDX-License-Identifier: MIT
#include "core/encoding.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace pulsedex {
namespace {

// Code points of bytes 0x80..0xFF. 0x98 has no character in the code page; it maps to U+0098 so
// that a stray byte survives a load and a save unchanged.
constexpr std::array<char32_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

const std::unordered_map<char32_t, char>& Cp1251Bytes() {
  static const auto* const bytes = [] {
    auto* map = new std::unordered_map<char32_t, char>;
    for (size_t i = 0; i < kCp1251High.size(); ++i) {
      (*map)[kCp1251High[i]] = static_cast<char>(0x80 + i);
    }
    return map;
  }();
  return *bytes;
}

// The UTF-8 bytes of every byte from 0x80 up, worked out once: decoding is then a copy.
struct Utf8Bytes {
  std::array<char, 3> bytes;
  size_t length;
};
constexpr std::array<Utf8Bytes, 128> kCp1251HighUtf8 = [] {
  std::array<Utf8Bytes, 128> table{};
  for (size_t i = 0; i < table.size(); ++i) {
    const char32_t cp = kCp1251High[i];
    if (cp < 0x800) {
      table[i] = {{static_cast<char>(0xC0 | (cp >> 6)), static_cast<char>(0x80 | (cp & 0x3F))}, 2};
    } else {
      table[i] = {
          {static_cast<char>(0xE0 | (cp >> 12)), static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
           static_cast<char>(0x80 | (cp & 0x3F))},
          3};
    }
  }
  return table;
}();

void AppendCp1251Char(std::string& out, unsigned char byte) {
  if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else {
    const Utf8Bytes& utf8 = kCp1251HighUtf8[byte - 0x80];
    out.append(utf8.bytes.data(), utf8.length);
  }
}

// The position of the first byte from `pos` on that is not ASCII, or the size; eight bytes at a
// time, since the texts of diagrams are mostly ASCII.
size_t SkipAscii(std::string_view text, size_t pos) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (; pos + 8 <= text.size(); pos += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + pos, 8);
    if ((word & kHighBits) != 0) break;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

struct Decoded {
  char32_t code_point;
  size_t length;  // 0 when no valid sequence starts here
};

Decoded DecodeAt(std::string_view text, size_t pos) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[pos + k]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  char32_t cp = 0;
  // The second byte's range excludes overlong forms, surrogates and values above U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {0, 0};
  }
  if (pos + length > text.size()) return {0, 0};
  if (byte(1) < low || byte(1) > high) return {0, 0};
  for (size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return {0, 0};
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  return {cp, length};
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  for (size_t pos = SkipAscii(text, 0); pos < text.size(); pos = SkipAscii(text, pos)) {
    const size_t length = DecodeAt(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t ascii_end = SkipAscii(bytes, pos);
    out.append(bytes, pos, ascii_end - pos);
    for (pos = ascii_end; pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) >= 0x80;
         ++pos) {
      AppendCp1251Char(out, static_cast<unsigned char>(bytes[pos]));
    }
  }
  return out;
}

std::optional<std::string> Utf8ToCp1251(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto& bytes = Cp1251Bytes();
  for (size_t pos = 0; pos < text.size();) {
    const size_t ascii_end = SkipAscii(text, pos);
    out.append(text, pos, ascii_end - pos);
    pos = ascii_end;
    if (pos == text.size()) break;
    const Decoded d = DecodeAt(text, pos);
    if (d.length == 0) return std::nullopt;
    pos += d.length;
    // The Russian alphabet but Ё and ё lies in one run in both.
    if (d.code_point >= 0x0410 && d.code_point <= 0x044F) {
      out += static_cast<char>(0xC0 + (d.code_point - 0x0410));
      continue;
    }
    const auto it = bytes.find(d.code_point);
    if (it == bytes.end()) return std::nullopt;
    out += it->second;
  }
  return out;
}

std::string DecodeUtf8Lenient(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t ascii_end = SkipAscii(bytes, pos);
    out.append(bytes, pos, ascii_end - pos);
    pos = ascii_end;
    if (pos == bytes.size()) break;
    const size_t length = DecodeAt(bytes, pos).length;
    if (length == 0) {
      AppendCp1251Char(out, static_cast<unsigned char>(bytes[pos]));
      ++pos;
    } else {
      out.append(bytes, pos, length);
      pos += length;
    }
  }
  return out;
}

}  // namespace pulsedex
