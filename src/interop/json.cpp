// SPDX-License-Identifier: MIT
#include "interop/json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace pulsedex::interop {

// Reads JSON text into a tree of JsonValue nodes and writes such a tree back as text. ReadJson
// runs a recursive-descent Reader whose methods share one cursor, pos_, and move it past what they
// accept; the first error throws a JsonError, so no partial tree comes back. The relaxed option
// widens the grammar in place with comments, single quotes, bare member names, trailing commas and
// more number forms. WriteJson walks the tree recursively, with QuoteJson escaping both strings
// and member names. An object keeps its names and values in two parallel lists, matched by index.
JsonValue JsonValue::Bool(bool value) {
  JsonValue v;
  v.kind_ = Kind::kBool;
  v.bool_ = value;
  return v;
}

JsonValue JsonValue::Number(double value) {
  JsonValue v;
  v.kind_ = Kind::kNumber;
  v.number_ = value;
  return v;
}

JsonValue JsonValue::String(std::string value) {
  JsonValue v;
  v.kind_ = Kind::kString;
  v.string_ = std::move(value);
  return v;
}

JsonValue JsonValue::Array() {
  JsonValue v;
  v.kind_ = Kind::kArray;
  return v;
}

JsonValue JsonValue::Object() {
  JsonValue v;
  v.kind_ = Kind::kObject;
  return v;
}

// Gives null both for a missing key and for a value that is not an object, so callers can probe
// without checking the kind first.
const JsonValue* JsonValue::Find(std::string_view key) const {
  if (kind_ != Kind::kObject) return nullptr;
  for (size_t i = keys_.size(); i-- > 0;) {
    if (keys_[i] == key) return &items_[i];
  }
  return nullptr;
}

// For arrays: it adds no key, and on an object it would leave items_ longer than keys_, which Find
// and Write pair by index.
JsonValue& JsonValue::Append(JsonValue value) {
  items_.push_back(std::move(value));
  return items_.back();
}

// Keeps keys unique. A repeated key replaces the value but holds its first place, so setting a=1,
// b=2, a=3 leaves a=3 before b=2.
JsonValue& JsonValue::Set(std::string key, JsonValue value) {
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      items_[i] = std::move(value);
      return items_[i];
    }
  }
  keys_.push_back(std::move(key));
  items_.push_back(std::move(value));
  return items_.back();
}

namespace {

// Every byte from 0x80 up counts as a letter, so names in UTF-8 pass without being decoded.
bool IsIdentifierStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// Gives -1 for anything that is not a hexadecimal digit; callers test the sign before using the
// result.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Good for one document: pos_ starts at 0 and is never reset. The text is held as a view, so it
// must outlive the reader.
class Reader {
 public:
  Reader(std::string_view text, const JsonReadOptions& options) : text_(text), options_(options) {}

  JsonValue ReadDocument() {
    // A byte-order mark is not JSON, but editors write one and it means nothing here.
    if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
    SkipSpace();
    JsonValue value = ReadValue(0);
    SkipSpace();
    // One document holds one value: in "1 2" the second number is reported at column 3.
    if (pos_ < text_.size()) Fail(pos_, "unexpected text after the end of the document");
    return value;
  }

 private:
  // Works out line and column, both from 1, by rescanning the text up to the error, so normal
  // reading needs no position tracking.
  [[noreturn]] void Fail(size_t at, const std::string& what) const {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so a column is a number of
        // characters, not bytes.
        column = 1;
      } else if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) {
        ++column;
      }
    }
    throw JsonError("line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                    what);
  }

  // Names what stands at a position for error messages: a control character as its hex code, such
  // as '\x0A', and a multibyte character whole, so that the message does not cut it in half.
  std::string Describe(size_t at) const {
    if (at >= text_.size()) return "the end of the text";
    const unsigned char c = static_cast<unsigned char>(text_[at]);
    if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      return std::string("'") + buf + "'";
    }
    size_t len = 1;
    while (at + len < text_.size() && (static_cast<unsigned char>(text_[at + len]) & 0xC0) == 0x80)
      ++len;
    std::string quoted = "'";
    quoted += text_.substr(at, len);
    quoted += '\'';
    return quoted;
  }

  void SkipSpace() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++pos_;
      } else if (options_.relaxed && c == '/' && pos_ + 1 < text_.size() &&
                 text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (options_.relaxed && c == '/' && pos_ + 1 < text_.size() &&
                 text_[pos_ + 1] == '*') {
        const size_t start = pos_;
        const size_t end = text_.find("*/", pos_ + 2);
        // Reported where the comment opens, since the end of the text would tell the user nothing.
        if (end == std::string_view::npos) Fail(start, "comment is not closed by */");
        pos_ = end + 2;
      } else {
        break;
      }
    }
  }

  // Expects pos_ on the value's first character, with space already skipped. The depth is the
  // number of arrays and objects already open around the value.
  JsonValue ReadValue(int depth) {
    if (pos_ >= text_.size()) Fail(pos_, "expected a value, found the end of the text");
    const char c = text_[pos_];
    if (c == '{' || c == '[') {
      // Bounds the recursion, and with it the stack used. With max_depth 2, "[[1]]" is read, while
      // the third bracket of "[[[1]]]" fails.
      if (depth >= options_.max_depth) {
        Fail(pos_, "nesting deeper than " + std::to_string(options_.max_depth) + " levels");
      }
      return c == '{' ? ReadObject(depth + 1) : ReadArray(depth + 1);
    }
    if (c == '"' || (options_.relaxed && c == '\'')) return JsonValue::String(ReadString());
    if (c == '-' || (c >= '0' && c <= '9') || (options_.relaxed && (c == '+' || c == '.'))) {
      return ReadNumber();
    }
    if (ReadWord("true")) return JsonValue::Bool(true);
    if (ReadWord("false")) return JsonValue::Bool(false);
    if (ReadWord("null")) return JsonValue();
    Fail(pos_, "expected a value, found " + Describe(pos_));
  }

  // Moves pos_ only on a match, so the caller can try one word after another. The word must end
  // there: "nullable" is not taken as null.
  bool ReadWord(std::string_view word) {
    if (text_.substr(pos_, word.size()) != word) return false;
    const size_t end = pos_ + word.size();
    if (end < text_.size() && IsIdentifierPart(text_[end])) return false;
    pos_ = end;
    return true;
  }

  JsonValue ReadObject(int depth) {
    JsonValue object = JsonValue::Object();
    ++pos_;  // '{'
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return object;
    }
    for (;;) {
      SkipSpace();
      // Reached only after a comma, as the empty object has returned above. In strict reading the
      // brace goes on to ReadKey, which rejects it.
      if (options_.relaxed && pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;  // trailing comma
        return object;
      }
      std::string key = ReadKey();
      SkipSpace();
      if (pos_ >= text_.size() || text_[pos_] != ':') {
        Fail(pos_, "expected ':' after the member name \"" + key + "\", found " + Describe(pos_));
      }
      ++pos_;
      SkipSpace();
      JsonValue value = ReadValue(depth);
      // With a repeated member name the last value wins.
      object.Set(std::move(key), std::move(value));
      SkipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return object;
      }
      Fail(pos_, "expected ',' or '}' in an object, found " + Describe(pos_));
    }
  }

  std::string ReadKey() {
    if (pos_ < text_.size() && (text_[pos_] == '"' || (options_.relaxed && text_[pos_] == '\''))) {
      return ReadString();
    }
    // Bare names may not start with a digit. Words such as true are plain names here.
    if (options_.relaxed && pos_ < text_.size() && IsIdentifierStart(text_[pos_])) {
      const size_t start = pos_;
      while (pos_ < text_.size() && IsIdentifierPart(text_[pos_])) ++pos_;
      return std::string(text_.substr(start, pos_ - start));
    }
    Fail(pos_, "expected a member name in quotes, found " + Describe(pos_));
  }

  JsonValue ReadArray(int depth) {
    JsonValue array = JsonValue::Array();
    ++pos_;  // '['
    SkipSpace();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return array;
    }
    for (;;) {
      SkipSpace();
      // As in objects, only one trailing comma is let through: "[1,]" has one item, but "[1,,2]"
      // fails in ReadValue at the second comma.
      if (options_.relaxed && pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;  // trailing comma
        return array;
      }
      array.Append(ReadValue(depth));
      SkipSpace();
      if (pos_ < text_.size() && text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return array;
      }
      Fail(pos_, "expected ',' or ']' in an array, found " + Describe(pos_));
    }
  }

  // Encodes a code point in one to four bytes; U+20AC becomes E2 82 AC. ReadString has already
  // joined or refused surrogates, so none arrives here.
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Leaves pos_ alone; the caller steps over the digits.
  uint32_t ReadHex4(size_t at) {
    if (at + 4 > text_.size()) Fail(at, "\\u needs four hexadecimal digits");
    uint32_t value = 0;
    for (size_t i = at; i < at + 4; ++i) {
      const int digit = HexDigit(text_[i]);
      if (digit < 0) Fail(at, "\\u needs four hexadecimal digits");
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    return value;
  }

  // The string ends at the same kind of quote that opened it, so the other kind can stand inside
  // unescaped.
  std::string ReadString() {
    const char quote = text_[pos_];
    const size_t start = pos_;
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= text_.size()) Fail(start, "string is not closed");
      const char c = text_[pos_];
      if (c == quote) {
        ++pos_;
        return out;
      }
      // Holds in relaxed reading too: a raw line break or tab inside a string is an error.
      if (static_cast<unsigned char>(c) < 0x20) {
        Fail(pos_, "control character " + Describe(pos_) + " inside a string (write it as \\n)");
      }
      if (c != '\\') {
        out += c;
        ++pos_;
        continue;
      }
      // Kept so that a bad escape is reported at its backslash, after pos_ has moved on.
      const size_t escape = pos_;
      ++pos_;
      if (pos_ >= text_.size()) Fail(start, "string is not closed");
      const char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = ReadHex4(pos_);
          pos_ += 4;
          // Characters above U+FFFF come as two escapes, a high and then a low surrogate. D83D
          // followed by DE00 gives 10000 + (3D << 10) + 200 = 1F600, all in hex.
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (text_.substr(pos_, 2) != "\\u") Fail(escape, "unpaired surrogate in \\u escape");
            const uint32_t low = ReadHex4(pos_ + 2);
            if (low < 0xDC00 || low > 0xDFFF) Fail(escape, "unpaired surrogate in \\u escape");
            // Steps over the second escape whole: the backslash, the u and four digits.
            pos_ += 6;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            Fail(escape, "unpaired surrogate in \\u escape");
          }
          AppendUtf8(out, cp);
          break;
        }
        default:
          if (options_.relaxed && e == '\'') {
            out += e;
            break;
          }
          if (options_.relaxed && e == '\n') break;  // line continuation
          Fail(escape, "unknown escape \\" + std::string(1, e));
      }
    }
  }

  // Checks the grammar with a local index first and leaves the conversion to from_chars. pos_
  // moves only once the number is accepted, and errors point at its start.
  JsonValue ReadNumber() {
    const size_t start = pos_;
    size_t i = pos_;
    bool negative = false;
    if (text_[i] == '-' || text_[i] == '+') {
      negative = text_[i] == '-';
      ++i;
    }
    if (options_.relaxed && i + 1 < text_.size() && text_[i] == '0' &&
        (text_[i + 1] == 'x' || text_[i + 1] == 'X')) {
      i += 2;
      const size_t digits = i;
      uint64_t value = 0;
      while (i < text_.size() && HexDigit(text_[i]) >= 0) {
        value = value * 16 + static_cast<uint64_t>(HexDigit(text_[i]));
        ++i;
      }
      // Thirteen digits are 52 bits, which a double holds exactly. Leading zeros count towards the
      // limit.
      if (i == digits || i - digits > 13) Fail(start, "malformed hexadecimal number");
      pos_ = i;
      const double v = static_cast<double>(value);
      return JsonValue::Number(negative ? -v : v);
    }
    const size_t int_start = i;
    while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') ++i;
    const size_t int_digits = i - int_start;
    // Refuses "007" but not "0" or "0.5"; relaxed reading takes "007" as decimal 7.
    if (!options_.relaxed && int_digits > 1 && text_[int_start] == '0') {
      Fail(start, "a number may not start with 0");
    }
    size_t frac_digits = 0;
    if (i < text_.size() && text_[i] == '.') {
      ++i;
      const size_t frac_start = i;
      while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') ++i;
      frac_digits = i - frac_start;
      if (frac_digits == 0 && !options_.relaxed) Fail(start, "digits must follow the '.'");
    }
    // Relaxed reading accepts ".5" and "5.", but a lone "." or sign has no digits and fails.
    if (int_digits == 0 && (frac_digits == 0 || !options_.relaxed)) {
      Fail(start, "malformed number");
    }
    if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
      ++i;
      if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
      const size_t exp_start = i;
      while (i < text_.size() && text_[i] >= '0' && text_[i] <= '9') ++i;
      if (i == exp_start) Fail(start, "digits must follow the exponent mark");
    }
    // Without this "12abc" would be read as 12 and the error reported later, as a missing comma or
    // stray text.
    if (i < text_.size() && IsIdentifierPart(text_[i])) Fail(start, "malformed number");
    std::string plain(text_.substr(start, i - start));
    // from_chars does not accept a leading plus sign.
    if (!plain.empty() && plain[0] == '+') plain.erase(0, 1);
    double value = 0;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (ec == std::errc::result_out_of_range || !std::isfinite(value)) {
      Fail(start, "number out of range");
    }
    if (ec != std::errc() || end != plain.data() + plain.size()) Fail(start, "malformed number");
    pos_ = i;
    return JsonValue::Number(value);
  }

  std::string_view text_;
  JsonReadOptions options_;
  size_t pos_ = 0;
};

std::string NumberText(double value) {
  // Whole numbers print without fraction or exponent. The bound lies below 2^53, so the cast to
  // int64_t is exact.
  if (std::floor(value) == value && std::fabs(value) < 9e15) {
    return std::to_string(static_cast<int64_t>(value));
  }
  char buf[64];
  // The shortest text that reads back as the same double: 0.1 stays "0.1".
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

// Containers at a depth below inline_depth put each child on its own line; deeper ones stay on one
// line. With inline_depth 1, an object holding an array breaks after its brace, but the array
// prints as "[1, 2]".
void Write(const JsonValue& value, int depth, int inline_depth, std::string& out) {
  const bool one_line = depth >= inline_depth;
  const std::string indent(static_cast<size_t>(2 * (depth + 1)), ' ');
  const std::string closing_indent(static_cast<size_t>(2 * depth), ' ');
  switch (value.kind()) {
    case JsonValue::Kind::kNull:
      out += "null";
      return;
    case JsonValue::Kind::kBool:
      out += value.AsBool() ? "true" : "false";
      return;
    case JsonValue::Kind::kNumber:
      out += NumberText(value.AsNumber());
      return;
    case JsonValue::Kind::kString:
      out += QuoteJson(value.AsString());
      return;
    case JsonValue::Kind::kArray:
    case JsonValue::Kind::kObject:
      break;
  }
  const bool object = value.IsObject();
  const auto& items = value.Items();
  out += object ? '{' : '[';
  // Empty containers print as "[]" or "{}" at any depth, with no line break inside.
  if (items.empty()) {
    out += object ? '}' : ']';
    return;
  }
  for (size_t i = 0; i < items.size(); ++i) {
    // No space after the comma when a line break follows, so lines carry no trailing blank.
    if (i > 0) out += one_line ? ", " : ",";
    if (!one_line) {
      out += '\n';
      out += indent;
    }
    if (object) {
      out += QuoteJson(value.Keys()[i]);
      out += ": ";
    }
    Write(items[i], depth + 1, inline_depth, out);
  }
  if (!one_line) {
    out += '\n';
    out += closing_indent;
  }
  out += object ? '}' : ']';
}

}  // namespace

// Throws JsonError on malformed text. The result holds its own copies of the strings, so the text
// may go afterwards.
JsonValue ReadJson(std::string_view text, const JsonReadOptions& options) {
  return Reader(text, options).ReadDocument();
}

std::string QuoteJson(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast matters where char is signed: UTF-8 bytes would be negative, pass as control
        // characters and be escaped instead of copied.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// An inline_depth of 0 puts the whole document on one line; the text ends with a line break either
// way.
std::string WriteJson(const JsonValue& value, int inline_depth) {
  std::string out;
  Write(value, 0, inline_depth, out);
  out += '\n';
  return out;
}

}  // namespace pulsedex::interop
