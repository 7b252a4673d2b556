// SPDX-License-Identifier: MIT
#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "core/file_io.h"

namespace pulsedex {
namespace {

using Stage = FileWriteError::Stage;
using Point = FileWriterSeam::Point;

// As many links as the system follows in one name before it says ELOOP.
constexpr int kMaxLinks = 40;
// Room in a file name for what the recovery copy adds to it.
constexpr size_t kMaxCopiedNameLength = 200;
// Tries at a free name before the folder's refusal is believed.
constexpr int kNameAttempts = 100;
constexpr const char* kTemporaryPrefix = ".pulsedex-";
constexpr const char* kTemporarySuffix = ".tmp";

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

void AtSeam(Point point, int fd) {
  if (const auto& at = FileWriterTestSeam().at) at(point, fd);
}

// Names that another user cannot guess ahead, so that planting them is no use.
uint32_t NextNumber() {
  if (const auto& next = FileWriterTestSeam().next_number) return next();
  static uint32_t counter = 0;
  uint32_t number = 0;
  if (::getrandom(&number, sizeof number, GRND_NONBLOCK) != sizeof number) {
    number = static_cast<uint32_t>(::getpid()) * 2654435761u + ++counter;
  }
  return number;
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

// Writes what `source` holds from its start to `output`.
void CopyFrom(int source, FileOutput& output, const std::string& path) {
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(source, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(Stage::kWrite, errno, path);
    if (got == 0) return;
    output.Write({buffer, static_cast<size_t>(got)});
    at += got;
  }
}

void SyncFolder(int folder) {
  // Best effort: what the folder holds is already right; a folder that cannot be synced changes
  // nothing for the user.
  const FileDescriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) ::fsync(fd.get());
}

// ---------------------------------------------------------------------------------------------
// Signals

// SIGTERM, SIGINT and SIGHUP held back while a save has names or part-written bytes to undo,
// then let through. Blocking them in this thread is not enough where other threads would take
// them, so their default action (the end of the process) waits too, by a handler that notes
// them; they are raised again when the last guard goes. A handler another thread has already
// begun when the last guard goes notes too late to be seen: it ends the process itself.
class SignalGuard {
 public:
  SignalGuard() {
    sigset_t set = Signals();
    const std::lock_guard lock(mutex_);
    if (depth_++ == 0) {
      for (size_t i = 0; i < kCount; ++i) {
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        replaced_[i] = current.sa_handler == SIG_DFL && (current.sa_flags & SA_SIGINFO) == 0;
        if (!replaced_[i]) continue;
        struct sigaction noting {};
        noting.sa_handler = Note;
        noting.sa_flags = SA_RESTART;
        sigemptyset(&noting.sa_mask);
        noted_[i] = 0;
        holding_[i] = true;
        ::sigaction(kSignals[i], &noting, nullptr);
      }
    }
    ::pthread_sigmask(SIG_BLOCK, &set, &old_mask_);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;
  ~SignalGuard() {
    const int saved = errno;
    bool raise[kCount] = {};
    {
      const std::lock_guard lock(mutex_);
      if (--depth_ == 0) {
        for (size_t i = 0; i < kCount; ++i) {
          if (!replaced_[i]) continue;
          struct sigaction original {};
          original.sa_handler = SIG_DFL;
          sigemptyset(&original.sa_mask);
          ::sigaction(kSignals[i], &original, nullptr);
          holding_[i] = false;
          raise[i] = noted_[i] != 0;
        }
      }
    }
    // One held back in this thread arrives here, with its default action again.
    ::pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
    for (size_t i = 0; i < kCount; ++i) {
      if (raise[i]) ::kill(::getpid(), kSignals[i]);
    }
    errno = saved;
  }

 private:
  static constexpr size_t kCount = 3;
  static constexpr int kSignals[kCount] = {SIGTERM, SIGINT, SIGHUP};

  static sigset_t Signals() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kSignals) sigaddset(&set, signal);
    return set;
  }
  static void Note(int signal) {
    const int saved = errno;
    for (size_t i = 0; i < kCount; ++i) {
      if (kSignals[i] != signal) continue;
      noted_[i] = 1;
      // The default action is back by now: raised again, it waits until this handler returns.
      if (!holding_[i]) ::kill(::getpid(), signal);
    }
    errno = saved;
  }

  static inline std::mutex mutex_;
  static inline int depth_ = 0;
  static inline bool replaced_[kCount] = {};
  // Read and written across threads, the handler's included: lock-free atomics.
  static inline std::atomic<int> noted_[kCount] = {};
  static inline std::atomic<bool> holding_[kCount] = {};
  static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
  sigset_t old_mask_{};
};

// A file size limit kills the process by default in the middle of a write; ignored, it makes
// the write fail with EFBIG, which the save reports and undoes like any other. A handler the
// program set itself is left alone.
void IgnoreFileSizeSignal() {
  struct sigaction current {};
  if (::sigaction(SIGXFSZ, nullptr, &current) != 0) return;
  if (current.sa_handler != SIG_DFL || (current.sa_flags & SA_SIGINFO) != 0) return;
  ::signal(SIGXFSZ, SIG_IGN);
}

// ---------------------------------------------------------------------------------------------
// Where the bytes go

// The rule of fs.protected_symlinks, protected_regular and protected_fifos: in a sticky folder
// that everyone may write, what another user put there is neither followed nor written into,
// unless that user owns the folder. Applied here too, as the system may not be set to.
bool PlantedByAnother(const struct stat& folder, const struct stat& entry) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return shared && entry.st_uid != ::geteuid() && entry.st_uid != folder.st_uid;
}

// The folder the bytes go to, held open so that nothing renamed on the way can redirect the
// save, and the name in it, which is no symbolic link.
struct Target {
  FileDescriptor folder;
  struct stat folder_st {};
  std::string name;
  bool exists = false;
  struct stat st {};
};

std::deque<std::string> Components(const std::string& text) {
  std::deque<std::string> parts;
  for (size_t at = 0; at <= text.size();) {
    size_t slash = text.find('/', at);
    if (slash == std::string::npos) slash = text.size();
    if (slash > at) parts.push_back(text.substr(at, slash - at));
    at = slash + 1;
  }
  // A trailing slash names a folder.
  if (!text.empty() && text.back() == '/') parts.push_back(".");
  return parts;
}

FileDescriptor OpenFolder(int at, const char* name, struct stat& st, const std::string& path) {
  FileDescriptor fd(::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) Fail(Stage::kCreate, errno, path);
  return fd;
}

// Walks `path` one name at a time, as the system would, following each symbolic link only
// where the rule above lets it. The system's own rules, where set, apply as well: every name
// is opened with the rights of the saving user.
Target Locate(const std::string& path) {
  if (path.empty()) Fail(Stage::kCreate, ENOENT, path);
  Target target;
  target.folder = OpenFolder(AT_FDCWD, path.front() == '/' ? "/" : ".", target.folder_st, path);
  std::deque<std::string> rest = Components(path);
  for (int links = 0; !rest.empty();) {
    const std::string name = std::move(rest.front());
    rest.pop_front();
    const bool last = rest.empty();
    FileDescriptor entry(
        ::openat(target.folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (entry.get() < 0) {
      // A new file; whether its folder takes it shows when the file is made.
      if (last && errno == ENOENT && name != "." && name != "..") {
        target.name = name;
        return target;
      }
      Fail(Stage::kCreate, errno, path);
    }
    if (::fstat(entry.get(), &st) != 0) Fail(Stage::kCreate, errno, path);
    if (S_ISLNK(st.st_mode)) {
      if (PlantedByAnother(target.folder_st, st)) Fail(Stage::kCreate, EACCES, path);
      if (++links > kMaxLinks) Fail(Stage::kCreate, ELOOP, path);
      std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
      const ssize_t length = ::readlinkat(entry.get(), "", link.data(), link.size());
      if (length < 0) Fail(Stage::kCreate, errno, path);
      link.resize(static_cast<size_t>(length));
      if (link.empty()) Fail(Stage::kCreate, ENOENT, path);
      std::deque<std::string> parts = Components(link);
      rest.insert(rest.begin(), parts.begin(), parts.end());
      if (link.front() == '/') target.folder = OpenFolder(AT_FDCWD, "/", target.folder_st, path);
      continue;
    }
    if (last) {
      if (S_ISDIR(st.st_mode)) Fail(Stage::kCreate, EISDIR, path);
      target.name = name;
      target.exists = true;
      target.st = st;
      return target;
    }
    if (!S_ISDIR(st.st_mode)) Fail(Stage::kCreate, ENOTDIR, path);
    target.folder = OpenFolder(entry.get(), ".", target.folder_st, path);
  }
  Fail(Stage::kCreate, EISDIR, path);  // only folders were named, as in "/"
}

// 0, or the errno an ordinary user would get opening the file for writing. Root may write any
// file, but a file that grants writing to nobody was made read-only on purpose.
int WriteRefusal(const Target& target) {
  if (PlantedByAnother(target.folder_st, target.st)) return EACCES;
  if (::faccessat(target.folder.get(), target.name.c_str(), W_OK, AT_EACCESS) != 0) return errno;
  if ((target.st.st_mode & 0222) == 0) return EACCES;
  return 0;
}

// Opens the existing target as it was found: O_CREAT lets the system apply its rules for files
// in shared folders, O_NOFOLLOW refuses a link put there since, and the file must still be the
// one that was looked at.
FileDescriptor OpenFound(const Target& target, int flags, const std::string& path) {
  FileDescriptor fd(::openat(target.folder.get(), target.name.c_str(),
                             flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.get() < 0) Fail(Stage::kCreate, errno, path);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail(Stage::kCreate, errno, path);
  if (st.st_dev != target.st.st_dev || st.st_ino != target.st.st_ino) {
    Fail(Stage::kCreate, EAGAIN, path);
  }
  return fd;
}

// `.pulsedex-PID-N.tmp` files of ours whose process is gone: a save that was killed. Removing
// them is best effort; another user's are left alone.
void RemoveStaleTemporaries(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  const std::string_view prefix = kTemporaryPrefix;
  const std::string_view suffix = kTemporarySuffix;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    const std::string_view middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    const size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9) continue;
    const std::string_view pid = middle.substr(0, dash);
    const std::string_view number = middle.substr(dash + 1);
    const auto digits = [](std::string_view text) {
      return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(pid) || !digits(number) || number.size() > 10) continue;
    const pid_t owner = static_cast<pid_t>(std::strtol(std::string(pid).c_str(), nullptr, 10));
    if (owner <= 0 || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
    ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

// Made with a name no one else uses: `prefix` followed by the process id and a number. Never
// through a link: O_EXCL refuses any name that stands, and another is tried.
FileDescriptor CreateUnique(int folder, const std::string& prefix, const std::string& suffix,
                            mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    name = prefix + std::to_string(::getpid()) + "-" + std::to_string(NextNumber()) + suffix;
    FileDescriptor fd(
        ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd.get() >= 0 || errno != EEXIST) return fd;
  }
  return FileDescriptor();
}

// ---------------------------------------------------------------------------------------------
// Written through: FIFOs and devices

void WriteThrough(const Target& target, const std::string& path,
                  const std::function<void(FileOutput&)>& write) {
  if (S_ISFIFO(target.st.st_mode) && PlantedByAnother(target.folder_st, target.st)) {
    Fail(Stage::kCreate, EACCES, path);
  }
  FileDescriptor fd = OpenFound(target, O_WRONLY, path);
  FdOutput output(fd.get(), path);
  write(output);
  if (const int error = fd.Close(); error != 0) Fail(Stage::kWrite, error, path);
}

// ---------------------------------------------------------------------------------------------
// Written in place, with a recovery copy

// The program's folder in the user's cache folder, made when missing, or why there is none:
// a system error, or a text where the folder exists but is not the user's alone (the copy may
// hold what another user's file holds).
struct CacheFolder {
  FileDescriptor fd;
  int error = 0;
  std::string refusal;
};

CacheFolder OpenCacheFolder() {
  CacheFolder cache;
  std::string base;
  if (const char* env = std::getenv("XDG_CACHE_HOME"); env != nullptr && env[0] == '/') {
    base = env;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    base = std::string(home) + "/.cache";
  } else if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr) {
    base = std::string(user->pw_dir) + "/.cache";
  } else {
    cache.error = ENOENT;
    return cache;
  }
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) {
    cache.error = errno;
    return cache;
  }
  const FileDescriptor parent(::open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) {
    cache.error = errno;
    return cache;
  }
  const bool made = ::mkdirat(parent.get(), "pulsedex", 0700) == 0;
  if (!made && errno != EEXIST) {
    cache.error = errno;
    return cache;
  }
  const std::string folder = base + "/pulsedex";
  FileDescriptor fd(
      ::openat(parent.get(), "pulsedex", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (fd.get() >= 0 && ::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid()) {
    // A umask that takes the owner's rights would leave the new folder unusable.
    if (made) ::fchmod(fd.get(), 0700);
    if (made || (st.st_mode & 07777) == 0700) {
      cache.fd = std::move(fd);
      return cache;
    }
  }
  cache.refusal = "папка для копий восстановления «" + folder +
                  "» должна быть папкой пользователя с правами 0700";
  return cache;
}

// The old content of the target, until the new one is on the disk. Readable by its maker only:
// it may hold what another user's file holds.
class RecoveryCopy {
 public:
  // Beside the target when its folder takes it, else in the cache folder. Where neither does,
  // the refusal beside the target is what the user can act on, or what is wrong with the cache
  // folder.
  RecoveryCopy(int source, const Target& target, const std::string& path) {
    std::string name = target.name;
    if (name.size() > kMaxCopiedNameLength) name.resize(kMaxCopiedNameLength);
    if (TryMake(source, target.folder.get(), "." + name + ".pulsedex-recovery-")) return;
    const Stage stage = failed_stage_;
    const int error = failed_errno_;
    CacheFolder cache = OpenCacheFolder();
    if (cache.fd.get() >= 0) {
      if (TryMake(source, cache.fd.get(), name + ".pulsedex-recovery-")) {
        folder_ = std::move(cache.fd);
        return;
      }
    } else if (!cache.refusal.empty()) {
      throw FileWriteError::Explained(stage, error,
                                      "Нельзя сохранить «" + path + "» на месте: " + cache.refusal);
    }
    Fail(stage, error, path);
  }
  RecoveryCopy(const RecoveryCopy&) = delete;
  RecoveryCopy& operator=(const RecoveryCopy&) = delete;

  int fd() const { return fd_.get(); }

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

  void Remove() const { ::unlinkat(Folder(), name_.c_str(), 0); }

 private:
  int Folder() const { return folder_.get() >= 0 ? folder_.get() : folder_beside_; }

  bool TryMake(int source, int folder, const std::string& prefix) {
    folder_beside_ = folder;
    FileDescriptor fd = CreateUnique(folder, prefix, "", 0600, name_);
    if (fd.get() < 0) {
      name_.clear();  // someone else's name, if any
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
    SyncFolder(folder);
    fd_ = std::move(fd);
    return true;
  }

  bool Refused(Stage stage, int error) {
    if (!name_.empty()) ::unlinkat(folder_beside_, name_.c_str(), 0);
    name_.clear();
    failed_stage_ = stage;
    failed_errno_ = error;
    return false;
  }

  FileDescriptor folder_;  // the cache folder, where the copy went there
  int folder_beside_ = -1;
  std::string name_;
  FileDescriptor fd_;
  off_t size_ = 0;
  Stage failed_stage_ = Stage::kCreate;
  int failed_errno_ = 0;
};

// Two savers writing one file in place would mix their bytes: the second waits for the first,
// for a while.
void Lock(int fd, const std::string& path) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + FileWriterTestSeam().lock_wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return;
    if (errno == EINTR) continue;
    // A file system without locks cannot have this overlap settled; the save goes on as before.
    if (errno != EWOULDBLOCK) return;
    if (Clock::now() >= deadline) {
      const auto seconds =
          std::chrono::duration_cast<std::chrono::seconds>(FileWriterTestSeam().lock_wait);
      throw FileWriteError::Explained(Stage::kCreate, EWOULDBLOCK,
                                      "Нельзя сохранить «" + path +
                                          "»: его сохраняет другая программа, и за " +
                                          std::to_string(seconds.count()) + " с она не закончила");
    }
    AtSeam(Point::kLockBusy, fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// `write` gives the new content, or `source` holds it.
void WriteInPlace(const Target& target, const std::string& path,
                  const std::function<void(FileOutput&)>& write, int source = -1) {
  FileDescriptor fd = OpenFound(target, O_RDWR, path);
  Lock(fd.get(), path);
  const SignalGuard guard;
  const RecoveryCopy copy(fd.get(), target, path);
  AtSeam(Point::kRecoveryCopyMade, fd.get());
  try {
    FdOutput output(fd.get(), path);
    if (source >= 0) {
      CopyFrom(source, output, path);
    } else {
      write(output);
    }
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

// ---------------------------------------------------------------------------------------------
// Replaced: a new file renamed over the target

// The new file until the rename. It is made without a name where the file system allows, so
// that a kill leaves nothing and no one can open it; it gets a name just before the rename.
// Whatever happens before the rename removes the name again.
class NewFile {
 public:
  NewFile(int folder, mode_t mode) : folder_(folder) {
    if (!FileWriterTestSeam().named_temporary) {
      fd_ = FileDescriptor(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
      if (fd_.get() >= 0 || !Unsupported(errno)) return;
    }
    // Held from the moment there is a name to remove.
    guard_ = std::make_unique<SignalGuard>();
    fd_ = CreateUnique(folder, kTemporaryPrefix, kTemporarySuffix, mode, name_);
    if (fd_.get() < 0) name_.clear();
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    const int saved = errno;
    if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    errno = saved;
  }

  FileDescriptor& fd() { return fd_; }

  // Gives the file a name in its folder; 0 or the errno.
  int Name() {
    if (!name_.empty()) return 0;
    guard_ = std::make_unique<SignalGuard>();
    const std::string proc = "/proc/self/fd/" + std::to_string(fd_.get());
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
      const std::string name = kTemporaryPrefix + std::to_string(::getpid()) + "-" +
                               std::to_string(NextNumber()) + kTemporarySuffix;
      // Without /proc, only a process that may read any file may link a descriptor.
      if (::linkat(AT_FDCWD, proc.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          (errno == ENOENT && ::linkat(fd_.get(), "", folder_, name.c_str(), AT_EMPTY_PATH) == 0)) {
        name_ = name;
        return 0;
      }
      if (errno != EEXIST) return errno;
    }
    return EEXIST;
  }

  // Renames it over `name`; 0 or the errno. The name is no longer ours to remove.
  int RenameOver(const std::string& name) {
    if (::renameat(folder_, name_.c_str(), folder_, name.c_str()) != 0) return errno;
    name_.clear();
    return 0;
  }

 private:
  static bool Unsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
  }

  int folder_;
  FileDescriptor fd_;
  std::string name_;  // empty while the file has none
  std::unique_ptr<SignalGuard> guard_;
};

// False, before anything is written, when the folder does not let us make the new file beside
// an existing target or the target has an owner or group we cannot give it: the caller writes
// in place then.
bool Replace(const Target& target, const std::string& path,
             const std::function<void(FileOutput&)>& write) {
  // A new file gets the mode the umask leaves of 0666. An existing one's mode is given with
  // the owner's rights alone until the owner and group are the target's, so that no one who
  // may not read the target can open the new file on the way.
  const mode_t mode =
      target.exists ? target.st.st_mode & (target.st.st_uid == ::geteuid() ? 0777 : 0700) : 0666;
  NewFile file(target.folder.get(), mode);
  if (file.fd().get() < 0) {
    if (target.exists && (errno == EACCES || errno == EPERM)) return false;
    Fail(Stage::kCreate, errno, path);
  }
  const int fd = file.fd().get();
  AtSeam(Point::kTemporaryMade, fd);
  if (target.exists) {
    struct stat made {};
    if (::fstat(fd, &made) != 0) Fail(Stage::kCreate, errno, path);
    const uid_t owner = made.st_uid == target.st.st_uid ? static_cast<uid_t>(-1) : target.st.st_uid;
    const gid_t group = made.st_gid == target.st.st_gid ? static_cast<gid_t>(-1) : target.st.st_gid;
    if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) &&
        ::fchown(fd, owner, group) != 0) {
      return false;
    }
    // After the owner: a change of owner or group clears the set-user and set-group-ID bits.
    if (::fchmod(fd, target.st.st_mode & 07777) != 0) Fail(Stage::kCreate, errno, path);
  }

  FdOutput output(fd, path);
  write(output);
  if (::fsync(fd) != 0) Fail(Stage::kWrite, errno, path);
  if (const int error = file.Name(); error != 0) Fail(Stage::kCommit, error, path);
  if (const int error = file.RenameOver(target.name); error != 0) {
    // A file mounted over the name (as containers bind single files) cannot be renamed over;
    // it takes the new bytes in place, from the file just written.
    if (error != EBUSY || !target.exists) Fail(Stage::kCommit, error, path);
    WriteInPlace(target, path, write, fd);
    return true;
  }
  if (const int error = file.fd().Close(); error != 0) Fail(Stage::kWrite, error, path);
  SyncFolder(target.folder.get());
  return true;
}

}  // namespace

FileWriteError::FileWriteError(Stage stage, int system_error, const std::string& path)
    : FileWriteError(stage, system_error,
                     StageText(stage) + path + ": " + std::strerror(system_error), "") {}

FileWriteError::FileWriteError(Stage stage, int system_error, std::string message,
                               std::string explanation)
    : Error(message),
      stage_(stage),
      system_error_(system_error),
      explanation_(std::move(explanation)) {}

FileWriteError FileWriteError::Explained(Stage stage, int system_error, std::string explanation) {
  std::string message = explanation;
  return FileWriteError(stage, system_error, std::move(message), std::move(explanation));
}

FileWriterSeam& FileWriterTestSeam() {
  static FileWriterSeam seam;
  return seam;
}

void WriteFileSafely(const std::string& path, const std::function<void(FileOutput&)>& write) {
  IgnoreFileSizeSignal();
  const Target target = Locate(path);
  RemoveStaleTemporaries(target.folder.get());
  if (!target.exists) {
    Replace(target, path, write);
    return;
  }
  if (!S_ISREG(target.st.st_mode)) {
    WriteThrough(target, path, write);
    return;
  }
  if (const int refusal = WriteRefusal(target); refusal != 0) Fail(Stage::kCreate, refusal, path);
  if (target.st.st_nlink == 1 && Replace(target, path, write)) return;
  WriteInPlace(target, path, write);
}

void WriteFileSafely(const std::string& path, std::string_view bytes) {
  WriteFileSafely(path, [bytes](FileOutput& out) { out.Write(bytes); });
}

std::string StreamWriteMessage(const FileWriteError& error, const std::string& path) {
  if (!error.explanation().empty()) return error.explanation();
  if (error.stage() == Stage::kWrite) return "Stream write error";
  return "Cannot create file " + path;
}

InOutError DataWriteError(const FileWriteError& error, const std::string& path) {
  const int code = InOutErrorCode(error.system_error(), path, false);
  if (!error.explanation().empty()) return InOutError(code, error.explanation());
  return InOutError(code);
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
