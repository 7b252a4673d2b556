// SPDX-License-Identifier: MIT
// A small JSON document model with a reader and a writer, enough for diagram exchange files.
// The reader can also take the relaxed spelling that hand-written timing-diagram files use
// (unquoted keys, single quotes, trailing commas, comments), since most of them are written as
// JavaScript object literals rather than strict JSON.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace pulsedex::interop {

// A text that is not JSON; the message names the line and column.
class JsonError : public Error {
 public:
  using Error::Error;
};

class JsonValue {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };

  JsonValue() = default;
  static JsonValue Bool(bool value);
  static JsonValue Number(double value);
  static JsonValue String(std::string value);
  static JsonValue Array();
  static JsonValue Object();

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::kNull; }
  bool IsBool() const { return kind_ == Kind::kBool; }
  bool IsNumber() const { return kind_ == Kind::kNumber; }
  bool IsString() const { return kind_ == Kind::kString; }
  bool IsArray() const { return kind_ == Kind::kArray; }
  bool IsObject() const { return kind_ == Kind::kObject; }

  bool AsBool() const { return bool_; }
  double AsNumber() const { return number_; }
  const std::string& AsString() const { return string_; }

  // Array elements, or object member values in their written order.
  const std::vector<JsonValue>& Items() const { return items_; }
  // Object member names, parallel to Items().
  const std::vector<std::string>& Keys() const { return keys_; }

  // The value of the last member named `key` (as in JavaScript), or nullptr.
  const JsonValue* Find(std::string_view key) const;

  JsonValue& Append(JsonValue value);
  // Replaces an existing member of that name, keeping its place.
  JsonValue& Set(std::string key, JsonValue value);

 private:
  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  double number_ = 0;
  std::string string_;
  std::vector<JsonValue> items_;
  std::vector<std::string> keys_;
};

struct JsonReadOptions {
  // Accept unquoted member names, single-quoted strings, trailing commas, // and /* */
  // comments, a leading "+" and hexadecimal numbers.
  bool relaxed = false;
  // Deeper nesting is refused rather than risking the stack on hostile input.
  int max_depth = 200;
};

// Throws JsonError "line L, column C: what was expected". Columns count characters from 1.
JsonValue ReadJson(std::string_view text, const JsonReadOptions& options = {});

// Two-space indentation; arrays and objects nested `inline_depth` levels or deeper are written on
// one line, so that a list of small records reads one record per line.
std::string WriteJson(const JsonValue& value, int inline_depth = 2);

// A JSON string literal with the quotes, escaping what must be escaped. UTF-8 passes through.
std::string QuoteJson(std::string_view text);

}  // namespace pulsedex::interop
