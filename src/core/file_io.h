// SPDX-License-Identifier: MIT
// What reading and writing files share: one descriptor that is closed on every way out, the
// folder of a name, the message numbers of the system's errors, and the reading of input files.
#pragma once

#include <istream>
#include <memory>
#include <string>
#include <utility>

namespace pulsedex {

// A descriptor closed on every way out, keeping errno as it was; Close() reports what a failed
// close says.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd = -1) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();

  int get() const { return fd_; }
  // Returns 0 or the errno of the failed close; the descriptor is gone either way.
  int Close();

 private:
  int fd_;
};

// "." for a bare name, "/" for a name in the root folder.
std::string FolderOf(const std::string& path);

// The number of the message table for a system error met reading (`reading`) or writing `path`.
int InOutErrorCode(int system_error, const std::string& path, bool reading);

// Every input file of the program is read through these, so that a folder, a device or a pipe
// given as a file name gets one answer everywhere (InOutError 5, "File access denied"), a FIFO
// cannot hang the program at open, and a missing file reads as the message table says.

// The whole file; one over 1 GiB, more than any diagram needs, is refused (DataFileError).
std::string ReadWholeFile(const std::string& path);
// The same for a stream without a name, such as standard input.
std::string ReadWholeStream(std::istream& in);
// A file read as it goes, for a simulator's dump, which may be larger than memory but is cut
// down while it is read. A failed read throws InOutError rather than ending the stream.
std::unique_ptr<std::istream> OpenFileStream(const std::string& path);

}  // namespace pulsedex
