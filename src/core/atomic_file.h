// SPDX-License-Identifier: MIT
// Replacing a file so that a failure part-way never destroys what was there: the bytes go to a
// temporary file in the same folder, which is flushed to the disk and renamed over the target
// only when everything was written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace pulsedex {

// Callers map this to the messages of their own command; `system_error()` is the errno.
class AtomicWriteError : public Error {
 public:
  enum class Stage {
    kCreate,  // the temporary file could not be made (or the target is a folder)
    kWrite,   // writing, flushing or closing the temporary file failed
    kCommit,  // the rename over the target failed
  };
  AtomicWriteError(Stage stage, int system_error, const std::string& path);

  Stage stage() const { return stage_; }
  int system_error() const { return system_error_; }

 private:
  Stage stage_;
  int system_error_;
};

class AtomicOutput {
 public:
  virtual ~AtomicOutput() = default;
  // Throws AtomicWriteError (kWrite) when the system refuses the bytes.
  virtual void Write(std::string_view bytes) = 0;
};

// `write` produces the content; anything it throws leaves the target as it was, removes the
// temporary file and is passed on. An existing target keeps its permission bits; a symbolic
// link is followed, so the link stays and its target gets the new content.
void WriteFileAtomically(const std::string& path, const std::function<void(AtomicOutput&)>& write);
void WriteFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace pulsedex
