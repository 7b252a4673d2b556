// SPDX-License-Identifier: MIT
// Writing a file so that a failure part-way never destroys what was there, and a save never
// replaces what it does not own nor lets another user read or steer it.
//
// A regular file with one link (or a file that does not exist yet) is replaced: the bytes go to
// an unnamed file in the same folder that has the target's owner, group and mode before its first
// byte, which is flushed to the disk, named and renamed over the target only when everything was
// written. A full disk, a kill or a crash leaves the old file as it was and no new name.
//
// Where a rename would change what the target is (a second hard link would keep the old bytes,
// another user's file would become ours, a folder where we may not create files would refuse
// it, a mount point cannot be renamed over), the file is written in place under an advisory lock:
// its old content is first copied to a recovery file, beside it or else in the user's private
// cache folder, then the file is written and flushed, then the copy is removed. A failed write
// puts the old content back; after a crash the copy stays for recovery.
//
// FIFOs and devices are written through, as any program writing to them does: a FIFO's reader
// gets the bytes, /dev/full gives its error, and the node is never replaced.
//
// In a sticky folder writable by everyone (/tmp) the rules the kernel can enforce there
// (fs.protected_symlinks, protected_regular, protected_fifos) hold whatever the system's setting:
// a symbolic link is followed, and a regular file or FIFO written, only when it belongs to the
// saving user or to the folder's owner.
//
// SIGTERM, SIGINT and SIGHUP wait while a name of the save exists or the target is part-written,
// and take effect after it. SIGXFSZ is ignored unless a handler was set, so that a file size
// limit fails the write with EFBIG like any other write error.

#pragma once

#include <chrono>
#include <cstdint>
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
  // A refusal that the system's error would not explain: `explanation` is what the user is told.
  static FileWriteError Explained(Stage stage, int system_error, std::string explanation);

  Stage stage() const { return stage_; }
  int system_error() const { return system_error_; }
  // Empty unless the writer said why in its own words.
  const std::string& explanation() const { return explanation_; }

 private:
  FileWriteError(Stage stage, int system_error, std::string message, std::string explanation);

  Stage stage_;
  int system_error_;
  std::string explanation_;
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
// exist yet creates that file; a looping link fails with ELOOP, as opening it does, and a link
// planted by another user in a sticky folder writable by everyone with EACCES. An existing file
// keeps its permission bits, owner and group. A file that grants nobody write permission is
// refused with EACCES, also to root.
void WriteFileSafely(const std::string& path, const std::function<void(FileOutput&)>& write);
void WriteFileSafely(const std::string& path, std::string_view bytes);

// Where tests hold a save to make a race or a signal certain, and what they may change.
struct FileWriterSeam {
  enum class Point {
    kTemporaryMade,     // the new file was just made: nothing written, owner and mode not yet set
    kRecoveryCopyMade,  // the target is locked and copied, about to be overwritten
    kLockBusy,          // another saver holds the target's lock; called before each wait
  };
  std::function<void(Point point, int fd)> at;
  // The N of the next name `.pulsedex-PID-N.tmp` or recovery copy tried; random by default.
  std::function<uint32_t()> next_number;
  // As on a file system without unnamed files (O_TMPFILE): the temporary file has a name.
  bool named_temporary = false;
  // How long a save waits for another saver's lock before it gives up.
  std::chrono::milliseconds lock_wait{10000};
};
FileWriterSeam& FileWriterTestSeam();

// The messages of the commands that save a picture or another stream (the window's picture, the
// tool's pictures and exports): "Cannot create file PATH" when the file cannot be made or put in
// its place, "Stream write error" when writing fails part way; the writer's explanation where it
// gave one.
std::string StreamWriteMessage(const FileWriteError& error, const std::string& path);

// The message of "Сохранить данные" and of the tool's data files, keyed by the message table.
InOutError DataWriteError(const FileWriteError& error, const std::string& path);

// The message of "Сохранить данные" and of the tool's data files, keyed by the message table;
// the writer's explanation where it gave one.
InOutError DataWriteError(const FileWriteError& error, const std::string& path);

// WriteFileSafely with those messages, as StreamError; what `write` throws itself is passed on
// as it is.
void WriteStreamFile(const std::string& path, std::string_view bytes);
void WriteStreamFile(const std::string& path, const std::function<void(FileOutput&)>& write);

}  // namespace pulsedex
