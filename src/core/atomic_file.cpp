// SPDX-License-Identifier: MIT
#include "core/atomic_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/file_io.h"

namespace pulsedex {
namespace {

using Stage = FileWriteError::Stage;

// As many links as the system follows in one name before it says ELOOP.
constexpr int kMaxLinks = 40;
// Room in a file name for what the recovery copy adds to it.
constexpr size_t kMaxCopiedNameLength = 200;

std::string StageText(Stage stage) {
  switch (stage) {
    case Stage::kCreate:
      return "Cannot create or open a file for ";
    case Stage::kWrite:
      return "Cannot write ";
    case Stage::kCommit:
      break;
  }
  return "Cannot replace ";
}

[[noreturn]] void Fail(Stage stage, int system_error, const std::string& path) {
  throw FileWriteError(stage, system_error, path);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns 0 or the errno of the failed write.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return 0;
}

class FdOutput : public FileOutput {
 public:
  FdOutput(int fd, const std::string& path) : fd_(fd), path_(path) {}

  void Write(std::string_view bytes) override {
    if (const int error = WriteAll(fd_, bytes); error != 0) Fail(Stage::kWrite, error, path_);
    written_ += static_cast<off_t>(bytes.size());
    StartWriteback();
  }
  off_t written() const { return written_; }

 private:
  // A large picture is written faster than the disk takes it, and the sync before the rename
  // would then wait for all of it at once. Handing every few MiB to the disk as they come lets
  // the two overlap. Best effort: the final sync still reports what failed.
  void StartWriteback() {
#ifdef __linux__
    constexpr off_t kChunk = off_t{8} << 20;
    if (written_ - handed_ < kChunk) return;
    ::sync_file_range(fd_, handed_, written_ - handed_, SYNC_FILE_RANGE_WRITE);
    handed_ = written_;
#endif
  }

  int fd_;
  const std::string& path_;
  off_t written_ = 0;
  off_t handed_ = 0;
};

void SyncFolder(const std::string& folder) {
  // Best effort: what the folder holds is already right; a folder that cannot be synced changes
  // nothing for the user.
  const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// Returns 0 or the errno of the failed sync or close.
int SyncAndClose(FileDescriptor& fd) {
  if (::fsync(fd.get()) != 0) return errno;
  return fd.Close();
}

// Where the bytes go: `path` with every symbolic link followed, and what stands there.
struct Target {
  std::string path;
  bool exists = false;
  struct stat st {};
};

Target Resolve(const std::string& path) {
  Target target{path};
  for (int links = 0;; ++links) {
    if (::lstat(target.path.c_str(), &target.st) != 0) {
      // A new file; whether its folder takes it shows when the file is made.
      if (errno == ENOENT || errno == ENOTDIR) return target;
      Fail(Stage::kCreate, errno, path);
    }
    if (!S_ISLNK(target.st.st_mode)) {
      target.exists = true;
      return target;
    }
    if (links == kMaxLinks) Fail(Stage::kCreate, ELOOP, path);
    std::string link(static_cast<size_t>(target.st.st_size > 0 ? target.st.st_size : 4096), '\0');
    const ssize_t length = ::readlink(target.path.c_str(), link.data(), link.size());
    if (length < 0) Fail(Stage::kCreate, errno, path);
    link.resize(static_cast<size_t>(length));
    target.path = link.starts_with('/') ? link : FolderOf(target.path) + "/" + link;
  }
}

// 0, or the errno an ordinary user would get opening the file for writing. Root may write any
// file, but a file that grants writing to nobody was made read-only on purpose.
int WriteRefusal(const Target& target) {
  if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  if ((target.st.st_mode & 0222) == 0) return EACCES;
  return 0;
}

// Made with a name no one else uses: `prefix` followed by the process id and a counter.
FileDescriptor CreateUnique(const std::string& prefix, const std::string& suffix, mode_t mode,
                            std::string& path) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = prefix + std::to_string(::getpid()) + "-" + std::to_string(++counter) + suffix;
    FileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (fd.get() >= 0 || errno != EEXIST) return fd;
  }
  return FileDescriptor();
}

// ---------------------------------------------------------------------------------------------
// Written through: FIFOs and devices

void WriteThrough(const Target& target, const std::string& path,
                  const std::function<void(FileOutput&)>& write) {
  FileDescriptor fd(::open(target.path.c_str(), O_WRONLY | O_CLOEXEC));
  if (fd.get() < 0) Fail(Stage::kCreate, errno, path);
  FdOutput output(fd.get(), path);
  write(output);
  if (const int error = fd.Close(); error != 0) Fail(Stage::kWrite, error, path);
}

// ---------------------------------------------------------------------------------------------
// Replaced: a temporary file renamed over the target

// The temporary file until the rename; whatever happens before that removes it again.
class TempFile {
 public:
  explicit TempFile(const std::string& folder)
      : fd_(CreateUnique(folder + "/.pulsedex-", ".tmp", 0666, path_)), made_(fd_.get() >= 0) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    const int saved = errno;
    if (made_ && !committed_) ::unlink(path_.c_str());
    errno = saved;
  }

  FileDescriptor& fd() { return fd_; }
  const std::string& path() const { return path_; }
  void Committed() { committed_ = true; }

 private:
  std::string path_;
  FileDescriptor fd_;
  bool made_;  // the name is ours to remove
  bool committed_ = false;
};

// False, before anything is written, when the folder does not let us make the temporary file
// beside an existing target or the target has a group we cannot give it: the caller writes in
// place then.
bool Replace(const Target& target, const std::string& path,
             const std::function<void(FileOutput&)>& write) {
  const std::string folder = FolderOf(target.path);
  TempFile temp(folder);
  if (temp.fd().get() < 0) {
    if (target.exists && (errno == EACCES || errno == EPERM)) return false;
    Fail(Stage::kCreate, errno, path);
  }
  if (target.exists) {
    struct stat made {};
    if (::fstat(temp.fd().get(), &made) != 0) Fail(Stage::kCreate, errno, path);
    if (made.st_gid != target.st.st_gid &&
        ::fchown(temp.fd().get(), static_cast<uid_t>(-1), target.st.st_gid) != 0) {
      return false;
    }
    // After the owner: a change of group clears the set-group-ID bit.
    ::fchmod(temp.fd().get(), target.st.st_mode & 07777);
  }

  FdOutput output(temp.fd().get(), path);
  write(output);
  if (const int error = SyncAndClose(temp.fd()); error != 0) Fail(Stage::kWrite, error, path);
  if (::rename(temp.path().c_str(), target.path.c_str()) != 0) {
    Fail(Stage::kCommit, errno, path);
  }
  temp.Committed();
  SyncFolder(folder);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Written in place, with a recovery copy

// The program's folder in the user's cache folder, made when missing; empty, with errno set,
// when there is none.
std::string CacheFolder() {
  std::string base;
  if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
    base = cache;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr) {
    base = std::string(user->pw_dir) + "/.cache";
  } else {
    errno = ENOENT;
    return {};
  }
  std::string folder = base + "/pulsedex";
  for (const std::string& made : {base, folder}) {
    if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) return {};
  }
  return folder;
}

// The old content of the target, until the new one is on the disk. Readable by its maker only:
// it may hold what another user's file holds.
class RecoveryCopy {
 public:
  // Beside the target when its folder takes it, else in the cache folder. Where neither does,
  // the refusal beside the target is what the user can act on.
  RecoveryCopy(int source, const Target& target, const std::string& path) {
    std::string name = NameOf(target.path);
    if (name.size() > kMaxCopiedNameLength) name.resize(kMaxCopiedNameLength);
    if (TryMake(source, FolderOf(target.path) + "/." + name + ".pulsedex-recovery-")) return;
    const Stage stage = failed_stage_;
    const int error = failed_errno_;
    const std::string cache = CacheFolder();
    if (!cache.empty() && TryMake(source, cache + "/" + name + ".pulsedex-recovery-")) return;
    Fail(stage, error, path);
  }
  RecoveryCopy(const RecoveryCopy&) = delete;
  RecoveryCopy& operator=(const RecoveryCopy&) = delete;

  // Puts the old content back; true when it is all there again.
  bool RestoreInto(int target) const {
    char buffer[1 << 16];
    for (off_t at = 0; at < size_;) {
      const ssize_t got = ::pread(fd_.get(), buffer, sizeof buffer, at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      for (ssize_t put = 0; put < got;) {
        const ssize_t n = ::pwrite(target, buffer + put, static_cast<size_t>(got - put), at + put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        put += n;
      }
      at += got;
    }
    return ::ftruncate(target, size_) == 0 && ::fsync(target) == 0;
  }

  void Remove() const { ::unlink(path_.c_str()); }

 private:
  bool TryMake(int source, const std::string& prefix) {
    FileDescriptor fd = CreateUnique(prefix, "", 0600, path_);
    if (fd.get() < 0) {
      path_.clear();  // someone else's name, if any
      return Refused(Stage::kCreate, errno);
    }
    size_ = 0;
    char buffer[1 << 16];
    for (;;) {
      const ssize_t got = ::pread(source, buffer, sizeof buffer, size_);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return Refused(Stage::kWrite, errno);
      if (got == 0) break;
      if (const int error = WriteAll(fd.get(), {buffer, static_cast<size_t>(got)}); error != 0) {
        return Refused(Stage::kWrite, error);
      }
      size_ += got;
    }
    if (::fsync(fd.get()) != 0) return Refused(Stage::kWrite, errno);
    SyncFolder(FolderOf(path_));
    fd_ = std::move(fd);
    return true;
  }

  bool Refused(Stage stage, int error) {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    failed_stage_ = stage;
    failed_errno_ = error;
    return false;
  }

  std::string path_;
  FileDescriptor fd_;
  off_t size_ = 0;
  Stage failed_stage_ = Stage::kCreate;
  int failed_errno_ = 0;
};

void WriteInPlace(const Target& target, const std::string& path,
                  const std::function<void(FileOutput&)>& write) {
  FileDescriptor fd(::open(target.path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
  if (fd.get() < 0) Fail(Stage::kCreate, errno, path);
  const RecoveryCopy copy(fd.get(), target, path);
  try {
    FdOutput output(fd.get(), path);
    write(output);
    // Overwriting first and cutting the rest afterwards needs no new space on the disk until
    // the new content outgrows the old.
    if (::ftruncate(fd.get(), output.written()) != 0) Fail(Stage::kWrite, errno, path);
    if (::fsync(fd.get()) != 0) Fail(Stage::kWrite, errno, path);
  } catch (...) {
    // What cannot be put back stays in the copy.
    if (copy.RestoreInto(fd.get())) copy.Remove();
    throw;
  }
  copy.Remove();
  if (const int error = fd.Close(); error != 0) Fail(Stage::kWrite, error, path);
}

}  // namespace

FileWriteError::FileWriteError(Stage stage, int system_error, const std::string& path)
    : Error(StageText(stage) + path + ": " + std::strerror(system_error)),
      stage_(stage),
      system_error_(system_error) {}

void WriteFileSafely(const std::string& path, const std::function<void(FileOutput&)>& write) {
  const Target target = Resolve(path);
  if (!target.exists) {
    Replace(target, path, write);
    return;
  }
  if (S_ISDIR(target.st.st_mode)) Fail(Stage::kCreate, EISDIR, path);
  if (!S_ISREG(target.st.st_mode)) {
    WriteThrough(target, path, write);
    return;
  }
  if (const int refusal = WriteRefusal(target); refusal != 0) Fail(Stage::kCreate, refusal, path);
  const bool replaceable = target.st.st_nlink == 1 && target.st.st_uid == ::geteuid();
  if (replaceable && Replace(target, path, write)) return;
  WriteInPlace(target, path, write);
}

void WriteFileSafely(const std::string& path, std::string_view bytes) {
  WriteFileSafely(path, [bytes](FileOutput& out) { out.Write(bytes); });
}

std::string StreamWriteMessage(const FileWriteError& error, const std::string& path) {
  if (error.stage() == Stage::kWrite) return "Stream write error";
  return "Cannot create file " + path;
}

InOutError DataWriteError(const FileWriteError& error, const std::string& path) {
  return InOutError(InOutErrorCode(error.system_error(), path, false));
}

void WriteStreamFile(const std::string& path, std::string_view bytes) {
  WriteStreamFile(path, [bytes](FileOutput& out) { out.Write(bytes); });
}

void WriteStreamFile(const std::string& path, const std::function<void(FileOutput&)>& write) {
  try {
    WriteFileSafely(path, write);
  } catch (const FileWriteError& e) {
    throw StreamError(StreamWriteMessage(e, path));
  }
}

}  // namespace pulsedex
