// SPDX-License-Identifier: MIT
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pulsedex {
namespace {

std::string StageText(AtomicWriteError::Stage stage) {
  switch (stage) {
    case AtomicWriteError::Stage::kCreate:
      return "Cannot create a file next to ";
    case AtomicWriteError::Stage::kWrite:
      return "Cannot write a file next to ";
    case AtomicWriteError::Stage::kCommit:
      break;
  }
  return "Cannot replace ";
}

[[noreturn]] void Fail(AtomicWriteError::Stage stage, int system_error, const std::string& path) {
  throw AtomicWriteError(stage, system_error, path);
}

class FdOutput : public AtomicOutput {
 public:
  FdOutput(int fd, const std::string& path) : fd_(fd), path_(path) {}

  void Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        Fail(AtomicWriteError::Stage::kWrite, errno, path_);
      }
      bytes.remove_prefix(static_cast<size_t>(written));
    }
  }

 private:
  int fd_;
  const std::string& path_;
};

// Replacing a symbolic link by a plain file would cut the user's link; write where it points.
std::string ResolveTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : path;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The temporary file and its descriptor until the rename; whatever happens before that removes
// the file again.
class TempFile {
 public:
  explicit TempFile(const std::string& folder) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
      path_ = folder + "/.pulsedex-" + std::to_string(::getpid()) + "-" +
              std::to_string(++counter) + ".tmp";
      fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ >= 0 || errno != EEXIST) break;
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    const int saved = errno;
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
    errno = saved;
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Returns 0 or the errno of the failed close; the descriptor is gone either way.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }
  void Committed() { committed_ = true; }

 private:
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

void SyncFolder(const std::string& folder) {
  // Best effort: the rename is done; a folder that cannot be synced changes nothing for the user.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

AtomicWriteError::AtomicWriteError(Stage stage, int system_error, const std::string& path)
    : Error(StageText(stage) + path + ": " + std::strerror(system_error)),
      stage_(stage),
      system_error_(system_error) {}

void WriteFileAtomically(const std::string& path, const std::function<void(AtomicOutput&)>& write) {
  const std::string target = ResolveTarget(path);
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) Fail(AtomicWriteError::Stage::kCreate, EISDIR, path);
  // The rename would replace a file that the user made read-only; opening it for writing would
  // not, so neither do we.
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    Fail(AtomicWriteError::Stage::kCreate, errno, path);
  }

  const std::string folder = FolderOf(target);
  TempFile temp(folder);
  if (temp.fd() < 0) Fail(AtomicWriteError::Stage::kCreate, errno, path);
  if (exists && S_ISREG(existing.st_mode)) ::fchmod(temp.fd(), existing.st_mode & 07777);

  FdOutput output(temp.fd(), path);
  write(output);
  if (::fsync(temp.fd()) != 0) Fail(AtomicWriteError::Stage::kWrite, errno, path);
  if (const int error = temp.Close(); error != 0) {
    Fail(AtomicWriteError::Stage::kWrite, error, path);
  }
  if (::rename(temp.path().c_str(), target.c_str()) != 0) {
    Fail(AtomicWriteError::Stage::kCommit, errno, path);
  }
  temp.Committed();
  SyncFolder(folder);
}

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
  WriteFileAtomically(path, [bytes](AtomicOutput& out) { out.Write(bytes); });
}

}  // namespace pulsedex
