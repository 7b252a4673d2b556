// SPDX-License-Identifier: MIT
// Writing a file so that a failure part-way never destroys what was there, and a save never
// replaces what it does not own.
//
// A regular file with one link, owned by us, in a folder where we may create files (or a file
// that does not exist yet) is replaced: the bytes go to a temporary file in the same folder, which
// is flushed to the disk and renamed over the target only when everything was written. A full
// disk or a crash leaves the old file as it was.
//
// Where a rename would change what the target is (a second hard link would keep the old bytes,
// another user's file would become ours, a folder where we may not create files would refuse
// it), the file is written in place: its old content is first copied to a recovery file, beside
// it or else in the user's cache folder, then the file is written and flushed, then the copy is
// removed. A failed write puts the old content back; after a crash the copy stays for recovery.
//
// FIFOs and devices are written through, as any program writing to them does: a FIFO's reader
// gets the bytes, /dev/full gives its error, and the node is never replaced.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace pulsedex {

// Callers map this to the messages of their own command; `system_error()` is the errno.
class FileWriteError : public Error {
 public:
  enum class Stage {
    kCreate,  // the file, its temporary file or its recovery copy could not be made or opened
    kWrite,   // writing, flushing or closing failed
    kCommit,  // the rename over the target failed
  };
  FileWriteError(Stage stage, int system_error, const std::string& path);

  Stage stage() const { return stage_; }
  int system_error() const { return system_error_; }

 private:
  Stage stage_;
  int system_error_;
};

class FileOutput {
 public:
  virtual ~FileOutput() = default;
  // Throws FileWriteError (kWrite) when the system refuses the bytes.
  virtual void Write(std::string_view bytes) = 0;
};

// `write` produces the content; anything it throws leaves the target as it was (a FIFO or device
// keeps what it was given), removes the temporary file or recovery copy and is passed on.
// Symbolic links are followed to their end: the link stays, and a link to a file that does not
// exist yet creates that file; a looping link fails with ELOOP, as opening it does. An existing
// file keeps its permission bits, owner and group. A file that grants nobody write permission is
// refused with EACCES, also to root.
void WriteFileSafely(const std::string& path, const std::function<void(FileOutput&)>& write);
void WriteFileSafely(const std::string& path, std::string_view bytes);

// The messages of the commands that save a picture or another stream (the window's picture, the
// tool's pictures and exports): "Cannot create file PATH" when the file cannot be made or put in
// its place, "Stream write error" when writing fails part way.
std::string StreamWriteMessage(const FileWriteError& error, const std::string& path);

// The message of "Сохранить данные" and of the tool's data files, keyed by the message table.
InOutError DataWriteError(const FileWriteError& error, const std::string& path);

// WriteFileSafely with those messages, as StreamError; what `write` throws itself is passed on
// as it is.
void WriteStreamFile(const std::string& path, std::string_view bytes);
void WriteStreamFile(const std::string& path, const std::function<void(FileOutput&)>& write);

}  // namespace pulsedex
