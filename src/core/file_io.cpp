// SPDX-License-Identifier: MIT
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <streambuf>

#include "core/error.h"
#include "core/text.h"

namespace pulsedex {
namespace {

// Far beyond any diagram that fits in memory as tables; refusing it early keeps a stray huge
// file from exhausting memory before its counts are even read.
constexpr int64_t kMaxFileSize = int64_t{1} << 30;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

[[noreturn]] void TooLarge(const std::string& detail) {
  throw DataFileError("Нельзя загрузить: файл слишком велик" + detail);
}

// A folder, a device or a pipe is no input file; an endless one would exhaust memory.
FileDescriptor OpenRegularFile(const std::string& path, struct stat& st) {
  // Non-blocking so that a FIFO given as the name cannot hang the program at open.
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) throw InOutError(InOutErrorCode(errno, path, true));
  if (::fstat(file.get(), &st) != 0) throw InOutError(InOutErrorCode(errno, path, true));
  if (!S_ISREG(st.st_mode)) throw InOutError(5);
  return file;
}

// A file read through the stream interface, failures thrown rather than taken for its end.
class FileStreamBuffer : public std::streambuf {
 public:
  FileStreamBuffer(FileDescriptor file, std::string path)
      : file_(std::move(file)), path_(std::move(path)) {}

 protected:
  int_type underflow() override {
    for (;;) {
      const ssize_t got = ::read(file_.get(), buffer_, sizeof buffer_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw InOutError(InOutErrorCode(errno, path_, true));
      if (got == 0) return traits_type::eof();
      setg(buffer_, buffer_, buffer_ + got);
      return traits_type::to_int_type(buffer_[0]);
    }
  }

 private:
  FileDescriptor file_;
  std::string path_;
  char buffer_[1 << 16];
};

class FileStream : public std::istream {
 public:
  FileStream(FileDescriptor file, std::string path)
      : std::istream(nullptr), buffer_(std::move(file), std::move(path)) {
    rdbuf(&buffer_);
  }

 private:
  FileStreamBuffer buffer_;
};

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) {
    const int saved = errno;
    ::close(fd_);
    errno = saved;
  }
}

int FileDescriptor::Close() {
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 ? 0 : errno;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int InOutErrorCode(int system_error, const std::string& path, bool reading) {
  switch (system_error) {
    case ENOENT:
      return reading && IsFolder(FolderOf(path)) ? 2 : 3;
    case ENOTDIR:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return 5;
    default:
      return system_error;
  }
}

std::string ReadWholeFile(const std::string& path) {
  struct stat st {};
  const FileDescriptor file = OpenRegularFile(path, st);
  if (st.st_size > kMaxFileSize) TooLarge(" (" + IntToStr(st.st_size) + " байт)");
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw InOutError(InOutErrorCode(errno, path, true));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    if (static_cast<int64_t>(bytes.size()) > kMaxFileSize) TooLarge("");
  }
  return bytes;
}

std::string ReadWholeStream(std::istream& in) {
  errno = 0;
  std::string bytes;
  char buffer[1 << 16];
  while (in) {
    in.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (static_cast<int64_t>(bytes.size()) > kMaxFileSize) TooLarge("");
  }
  if (in.bad()) throw InOutError(errno != 0 ? InOutErrorCode(errno, "", true) : 5);
  return bytes;
}

std::unique_ptr<std::istream> OpenFileStream(const std::string& path) {
  struct stat st {};
  return std::make_unique<FileStream>(OpenRegularFile(path, st), path);
}

}  // namespace pulsedex
