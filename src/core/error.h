// SPDX-License-Identifier: MIT
// Failures carry the exact message the user sees; the GUI adds the full stop.
#pragma once

#include <stdexcept>
#include <string>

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

// Writing a picture or other stream failed ("Cannot create file %s", "Stream write error").
class StreamError : public Error {
 public:
  using Error::Error;
};

// The system cannot provide a resource (a surface too large for memory).
class ResourceError : public Error {
 public:
  ResourceError() : Error("Out of system resources") {}
  using Error::Error;
};

// The clipboard is held by someone else.
class ClipboardError : public Error {
 public:
  ClipboardError() : Error("Cannot open clipboard") {}
};

}  // namespace pulsedex
