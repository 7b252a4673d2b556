// SPDX-License-Identifier: MIT
// Failures carry the exact message the user sees; where it is shown, MessageWithFullStop ends it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace pulsedex {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A text that does not convert to a number.
class ConvertError : public Error {
 public:
  using Error::Error;
};

// "Invalid floating point operation" and "Floating point overflow".
class MathError : public Error {
 public:
  using Error::Error;
};

// A file operation failed; `code` is the number the message table is keyed by.
class InOutError : public Error {
 public:
  explicit InOutError(int code);
  InOutError(int code, const std::string& message) : Error(message), code_(code) {}
  int code() const { return code_; }

  static std::string MessageFor(int code);

 private:
  int code_;
};

// A diagram that the data file format cannot hold, or a file whose size or table sizes cannot be
// believed. The message is Russian, like the program's own texts, and names the table, row and
// column.
class DataFileError : public Error {
 public:
  using Error::Error;
};

// Writing a picture or other stream failed ("Cannot create file %s", "Stream write error").
class StreamError : public Error {
 public:
  using Error::Error;
};

// The system cannot provide a resource (a surface too large for memory).
class ResourceError : public Error {
 public:
  ResourceError() : Error("Out of system resources") {}
  // A surface of `width` x `height` pixels that could not be had; the message stays the same.
  ResourceError(int64_t width, int64_t height) : ResourceError() {
    width_ = width;
    height_ = height;
  }
  using Error::Error;
  // 0 when the size is not known.
  int64_t width() const { return width_; }
  int64_t height() const { return height_; }

 private:
  int64_t width_ = 0;
  int64_t height_ = 0;
};

// The clipboard is held by someone else.
class ClipboardError : public Error {
 public:
  ClipboardError() : Error("Cannot open clipboard") {}
};

// An error's message as the user is shown it: with a full stop added unless the text is empty or
// ends in a byte up to '.' (a blank, a closing parenthesis, a comma, a full stop, ...), so that
// platform messages read as sentences and none gets a second stop.
std::string MessageWithFullStop(std::string_view message);

}  // namespace pulsedex
