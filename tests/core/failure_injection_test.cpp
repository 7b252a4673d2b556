// SPDX-License-Identifier: MIT
// Every file the program writes, made to fail the way folders and disks fail: the save either
// happens as a whole or leaves the previous file byte for byte, tells the user why, and leaves no
// temporary file behind. The two writers are the data file and a picture file (written as the
// window and the tool write every picture, with their messages).
//
// A read-only folder and a full disk are real ones: a bind mount made read-only and a 64 KiB
// tmpfs, mounted in a private mount namespace of a child process so that nothing is seen outside
// the test. Root gets the namespace directly, anyone else through a user namespace; where neither
// is allowed those tests are skipped and say so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "core/atomic_file.h"
#include "core/data_file.h"
#include "core/error.h"
#include "core/text.h"
#include "file_bytes.h"
#include "support/temp_folder.h"

namespace pulsedex {
namespace {

namespace fs = std::filesystem;

using testing::ReadBytes;
using testing::WriteBytes;

std::string Entries(const fs::path& folder) {
  std::string joined;
  for (const std::string& name : testing::EntryNames(folder)) {
    joined += (joined.empty() ? "" : " ") + name;
  }
  return joined;
}

// A diagram whose file is some 150 KB, larger than the small disk below.
const DiagramTables& BigDiagram() {
  static const DiagramTables tables = [] {
    DiagramTables t;
    ResetTables(t);
    t.Signals.SetRowCount(150);
    t.Signals.SetColCount(1000);
    for (int32_t c = 3; c <= 998; ++c) t.Signals.SetCell(c, 1, IntToStr(10 * (c - 3)));
    for (int32_t r = 2; r <= 148; ++r) {
      t.Signals.SetCell(1, r, "s" + IntToStr(r));
      t.Signals.SetCell(2, r, "S");
      for (int32_t c = 3; c <= 998; ++c) t.Signals.SetCell(c, r, (c + r) % 2 ? "1" : "0");
    }
    return t;
  }();
  return tables;
}

// A picture of 192 KB.
std::string Picture() {
  std::string piece(4096, '\xFF');
  piece.replace(0, 2, "BM");
  std::string picture;
  for (int i = 0; i < 48; ++i) picture += piece;
  return picture;
}

// One file the program writes: its name, what an older save left there, how the command saves
// it, and the messages it shows when the file cannot be made and when writing fails.
struct Writer {
  const char* what;
  const char* name;
  std::string previous;
  std::function<void(const std::string& path)> save;
  std::function<std::string(const std::string& path)> not_found;
  std::function<std::string(const std::string& path)> access_denied;
  std::function<std::string(int system_error)> write_failed;
  size_t new_size;  // of the file a save that succeeds writes
};

std::vector<Writer> Writers() {
  const auto picture_cannot_create = [](const std::string& path) {
    return "Cannot create file " + path;
  };
  return {
      {"data file", "diagram.dtx", ReadBytes(std::string(PULSEDEX_TEST_DATA) + "/example2.dtx"),
       [](const std::string& path) { SaveDataFile(path, Parameters{}, BigDiagram()); },
       [](const std::string&) { return "Invalid filename"; },
       [](const std::string&) { return "File access denied"; },
       [](int error) { return "I/O error " + std::to_string(error); },
       WriteDataFile(Parameters{}, BigDiagram()).size()},
      {"picture file", "diagram.bmp", std::string("BM") + std::string(1000, '\0'),
       [](const std::string& path) { WriteStreamFile(path, Picture()); }, picture_cannot_create,
       picture_cannot_create, [](int) { return std::string("Stream write error"); },
       Picture().size()},
  };
}

// Saves over the previous file and tells what the user would see and what the folder then
// holds, in one line, so that a child process can hand it back.
std::string SaveAndLook(const Writer& writer, const fs::path& folder) {
  const fs::path path = folder / writer.name;
  std::string message = "saved";
  try {
    writer.save(path.string());
  } catch (const Error& e) {
    message = e.what();
  }
  const std::string now = ReadBytes(path);
  const std::string file = now == writer.previous
                               ? "previous file intact"
                               : "file changed to " + std::to_string(now.size()) + " bytes";
  return message + " | " + file + " | " + Entries(folder);
}

// How a save reaches the file: replacing it by a new file (unnamed until the rename, or named
// from the start as where the file system has no unnamed files), or writing in place after a
// recovery copy because a second hard link must see the new bytes too.
struct Route {
  const char* what;
  const char* second_name;
  bool named_temporary;
};
constexpr Route kRoutes[] = {{"replaced", nullptr, false},
                             {"replaced by a named temporary file", nullptr, true},
                             {"in place", "second-name", false}};

// Takes the route's way for the rest of the process (a child's).
void Take(const Route& route) { FileWriterTestSeam().named_temporary = route.named_temporary; }

// What the folder holds when the save left nothing behind.
std::string SavedNames(const Writer& writer, const Route& route) {
  return writer.name + (route.second_name ? std::string(" ") + route.second_name : "");
}

std::string Expected(const std::string& message, const Writer& writer,
                     const Route& route = kRoutes[0]) {
  return message + " | previous file intact | " + SavedNames(writer, route);
}

void PutPrevious(const Writer& writer, const fs::path& folder, const Route& route) {
  WriteBytes(folder / writer.name, writer.previous);
  if (route.second_name) fs::create_hard_link(folder / writer.name, folder / route.second_name);
}

bool WriteFileText(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// A mount namespace of our own, as root or, failing that, as root of a new user namespace.
// Returns why not when neither is allowed.
std::optional<std::string> EnterPrivateMountNamespace() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    const std::string refused = std::strerror(errno);
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return "no private mount namespace here (unshare: " + refused +
             "; with a user namespace: " + std::strerror(errno) + ")";
    }
    if (!WriteFileText("/proc/self/setgroups", "deny") ||
        !WriteFileText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteFileText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return std::string("cannot map the user into the user namespace");
    }
  }
  // Mounts made from here on stay in this namespace and go with it.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  }
  return std::nullopt;
}

// Runs `body` in a child process inside a private mount namespace and returns its line; a line
// starting with "SKIP " says why the namespace or the mount was refused.
std::string InPrivateMounts(const std::function<std::string()>& body) {
  return testing::RunInChild([&] {
           if (const auto refused = EnterPrivateMountNamespace()) return "SKIP " + *refused;
           return body();
         })
      .text;
}

// The flags that a remount of a mount must keep (a user namespace may not drop them).
unsigned long LockedFlags(const fs::path& path) {
  struct statvfs st {};
  if (::statvfs(path.c_str(), &st) != 0) return 0;
  unsigned long flags = 0;
  if (st.f_flag & ST_NOSUID) flags |= MS_NOSUID;
  if (st.f_flag & ST_NODEV) flags |= MS_NODEV;
  if (st.f_flag & ST_NOEXEC) flags |= MS_NOEXEC;
  if (st.f_flag & ST_NOATIME) flags |= MS_NOATIME;
  if (st.f_flag & ST_NODIRATIME) flags |= MS_NODIRATIME;
  if (st.f_flag & ST_RELATIME) flags |= MS_RELATIME;
  return flags;
}

std::string Saved(const Writer& writer, const Route& route) {
  return "saved | file changed to " + std::to_string(writer.new_size) + " bytes | " +
         SavedNames(writer, route);
}

class SaveFailure : public testing::TempFolderTest {
 protected:
  void TearDown() override {
    FileWriterTestSeam() = FileWriterSeam{};
    TempFolderTest::TearDown();
  }
};

TEST_F(SaveFailure, OutputFolderMissing) {
  WriteBytes(folder_ / "a-file", "x");
  for (const Writer& w : Writers()) {
    for (const char* folder : {"missing", "a-file"}) {  // no such folder; a file in its place
      SCOPED_TRACE(std::string(w.what) + " in " + folder);
      const std::string path = (folder_ / folder / w.name).string();
      try {
        w.save(path);
        ADD_FAILURE() << "saved";
      } catch (const Error& e) {
        EXPECT_EQ(e.what(), w.not_found(path));
      }
      EXPECT_EQ(Entries(folder_), "a-file");
    }
  }
}

TEST_F(SaveFailure, ReadOnlyFolder) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    WriteBytes(folder_ / w.name, w.previous);
    const std::string line = InPrivateMounts([&]() -> std::string {
      if (::mount(folder_.c_str(), folder_.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          ::mount(nullptr, folder_.c_str(), nullptr,
                  MS_BIND | MS_REMOUNT | MS_RDONLY | LockedFlags(folder_), nullptr) != 0) {
        return std::string("SKIP cannot mount the folder read-only: ") + std::strerror(errno);
      }
      return SaveAndLook(w, folder_);
    });
    if (line.starts_with("SKIP ")) GTEST_SKIP() << line.substr(5);
    EXPECT_EQ(line, Expected(w.access_denied((folder_ / w.name).string()), w));
    fs::remove(folder_ / w.name);
  }
}

TEST_F(SaveFailure, DiskFullPartWay) {
  const fs::path disk = folder_ / "disk";
  fs::create_directory(disk);
  for (const Writer& w : Writers()) {
    for (const Route& route : kRoutes) {
      SCOPED_TRACE(std::string(w.what) + ", " + route.what);
      const std::string line = InPrivateMounts([&]() -> std::string {
        if (::mount("pulsedex-test", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") !=
            0) {
          return std::string("SKIP cannot mount a small tmpfs: ") + std::strerror(errno);
        }
        PutPrevious(w, disk, route);
        Take(route);
        return SaveAndLook(w, disk);
      });
      // A process size limit shows a write failure part-way without mounting (see the data file
      // tests); a full disk needs the mount.
      if (line.starts_with("SKIP ")) GTEST_SKIP() << line.substr(5);
      EXPECT_EQ(line, Expected(w.write_failed(ENOSPC), w, route));
    }
  }
}

// The process dies with SIGKILL in the middle of writing: the data file's child is stopped by
// the system at a file size limit, the picture's kills itself after half of its pieces. Nothing
// runs to clean up. A replaced file is intact; its new file had no name, or, where it had one,
// the part-written temporary file stays until the next save beside it removes it. A file written
// in place is part-written, and its recovery copy holds the previous bytes.
TEST_F(SaveFailure, KilledInTheMiddleOfTheSave) {
  struct Case {
    Writer writer;
    std::function<void(const std::string& path)> save_and_die;
  };
  const std::vector<Writer> writers = Writers();
  const Case cases[] = {
      {writers[0],
       [&](const std::string& path) {
         std::signal(SIGXFSZ, [](int) { std::raise(SIGKILL); });
         const rlimit limit{64 * 1024, 64 * 1024};
         ::setrlimit(RLIMIT_FSIZE, &limit);
         writers[0].save(path);
       }},
      {writers[1],
       [](const std::string& path) {
         WriteFileSafely(path, [](FileOutput& out) {
           std::string piece(4096, '\xFF');
           for (int i = 0; i < 24; ++i) out.Write(piece);
           std::raise(SIGKILL);
         });
       }},
  };
  for (const Case& c : cases) {
    for (const Route& route : kRoutes) {
      SCOPED_TRACE(std::string(c.writer.what) + ", " + route.what);
      const fs::path path = folder_ / c.writer.name;
      PutPrevious(c.writer, folder_, route);
      const pid_t child = ::fork();
      if (child == 0) {
        Take(route);
        c.save_and_die(path.string());
        ::_exit(0);  // not reached when the kill came
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "the save finished, status " << status;
      EXPECT_EQ(WTERMSIG(status), SIGKILL);

      // What the killed save left: the file (and its second name) and at most one more file.
      std::string leftover;
      for (const std::string& name : testing::EntryNames(folder_)) {
        if (name != c.writer.name && (!route.second_name || name != route.second_name)) {
          leftover = name;
        }
      }
      const std::string pid = std::to_string(child);
      if (route.second_name) {
        ASSERT_FALSE(leftover.empty());
        EXPECT_EQ(Entries(folder_), leftover + " " + SavedNames(c.writer, route));
        EXPECT_TRUE(leftover.starts_with("." + std::string(c.writer.name) + ".pulsedex-recovery-" +
                                         pid + "-"))
            << leftover;
        EXPECT_TRUE(ReadBytes(folder_ / leftover) == c.writer.previous) << "the copy differs";
        EXPECT_FALSE(ReadBytes(path) == c.writer.previous) << "the kill came before the write";
      } else if (route.named_temporary) {
        ASSERT_FALSE(leftover.empty());
        EXPECT_EQ(Entries(folder_), leftover + " " + SavedNames(c.writer, route));
        EXPECT_TRUE(leftover.starts_with(".pulsedex-" + pid + "-")) << leftover;
        EXPECT_TRUE(ReadBytes(path) == c.writer.previous) << "the previous file changed";
        EXPECT_GT(fs::file_size(folder_ / leftover), 0u);
        EXPECT_LT(fs::file_size(folder_ / leftover), 150u * 1024);
        // The next save sees that its process is gone.
        EXPECT_EQ(SaveAndLook(c.writer, folder_), Saved(c.writer, route));
      } else {
        EXPECT_EQ(Entries(folder_), SavedNames(c.writer, route));
        EXPECT_TRUE(ReadBytes(path) == c.writer.previous) << "the previous file changed";
      }
      for (const std::string& name : testing::EntryNames(folder_)) fs::remove(folder_ / name);
    }
  }
}

// SIGTERM, SIGINT or SIGHUP in the middle of a save: the save ends first, whole, leaving nothing
// behind, and then the signal ends the process. Each is sent at the moment a name of the save
// exists or the target is part-written: to the saving thread, and to the process while another
// thread runs, which the system may choose to take it. A new file that has no name yet simply
// goes with the process: the previous file stays and nothing else was made.
TEST_F(SaveFailure, TerminatingSignalsWaitForTheSaveToEnd) {
  for (const Writer& w : Writers()) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
      for (const Route& route : kRoutes) {
        for (const bool to_process : {false, true}) {
          SCOPED_TRACE(std::string(w.what) + ", " + route.what + ", " + strsignal(signal) +
                       (to_process ? " to the process" : " to the saving thread"));
          PutPrevious(w, folder_, route);
          const pid_t child = ::fork();
          if (child == 0) {
            Take(route);
            if (to_process) {
              int never[2];
              if (::pipe(never) != 0) ::_exit(2);
              std::thread([fd = never[0]] {
                char byte;
                (void)!::read(fd, &byte, 1);
              }).detach();
            }
            FileWriterTestSeam().at = [&](FileWriterSeam::Point point, int) {
              if (point == FileWriterSeam::Point::kLockBusy) return;
              to_process ? ::kill(::getpid(), signal) : ::raise(signal);
            };
            w.save((folder_ / w.name).string());
            // A program goes on after its save: a signal another thread was already taking when
            // the save ended must still end it.
            ::sleep(5);
            ::_exit(0);
          }
          int status = 0;
          ASSERT_EQ(::waitpid(child, &status, 0), child);
          ASSERT_TRUE(WIFSIGNALED(status)) << "the signal was lost, status " << status;
          EXPECT_EQ(WTERMSIG(status), signal);
          const bool unnamed = !route.second_name && !route.named_temporary;
          const std::string now = ReadBytes(folder_ / w.name);
          if (unnamed) {
            EXPECT_TRUE(now == w.previous) << "the previous file changed";
          } else {
            EXPECT_EQ(now.size(), w.new_size);
          }
          EXPECT_EQ(Entries(folder_), SavedNames(w, route));
          for (const std::string& name : testing::EntryNames(folder_)) fs::remove(folder_ / name);
        }
      }
    }
  }
}

// A file size limit (ulimit -f) stops the write part-way. By default the system then kills the
// process with SIGXFSZ; the writer ignores it, so the write fails with EFBIG, which is reported
// as the write error it is and undone like any other.
TEST_F(SaveFailure, AFileSizeLimitIsAWriteError) {
  for (const Writer& w : Writers()) {
    for (const Route& route : kRoutes) {
      SCOPED_TRACE(std::string(w.what) + ", " + route.what);
      PutPrevious(w, folder_, route);
      const testing::ChildAnswer answer = testing::RunInChild([&] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        Take(route);
        return SaveAndLook(w, folder_);
      });
      ASSERT_TRUE(answer.answered) << answer.text;
      EXPECT_EQ(answer.text, Expected(w.write_failed(EFBIG), w, route));
      for (const std::string& name : testing::EntryNames(folder_)) fs::remove(folder_ / name);
    }
  }
}

// Two saves of one file written in place (it has a second name) overlap: the second waits for
// the first's lock, then writes its own bytes whole. The first is held, its recovery copy made,
// until the second says that it waits.
TEST_F(SaveFailure, OverlappingSavesInPlaceTakeTurns) {
  const fs::path file = folder_ / "diagram.dtx";
  WriteBytes(file, "previous");
  fs::create_hard_link(file, folder_ / "second-name");
  const std::string first(200 * 1024, 'A');
  const std::string second(100 * 1024, 'B');
  int go[2];
  int waiting[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(waiting), 0);
  const pid_t second_saver = ::fork();
  if (second_saver == 0) {
    ::close(go[1]);
    ::close(waiting[0]);
    char byte;
    if (::read(go[0], &byte, 1) != 1) ::_exit(2);
    FileWriterTestSeam().at = [&](FileWriterSeam::Point point, int) {
      if (point == FileWriterSeam::Point::kLockBusy && waiting[1] >= 0) {
        (void)!::write(waiting[1], "w", 1);
        ::close(std::exchange(waiting[1], -1));
      }
    };
    WriteFileSafely(file.string(), second);
    ::_exit(0);
  }
  const pid_t first_saver = ::fork();
  if (first_saver == 0) {
    ::close(go[0]);
    ::close(waiting[1]);
    FileWriterTestSeam().at = [&](FileWriterSeam::Point point, int) {
      if (point != FileWriterSeam::Point::kRecoveryCopyMade) return;
      (void)!::write(go[1], "g", 1);
      // The second saver waits for the lock, or, were there none, has finished.
      char byte;
      (void)!::read(waiting[0], &byte, 1);
    };
    WriteFileSafely(file.string(), first);
    ::_exit(0);
  }
  for (const int fd : {go[0], go[1], waiting[0], waiting[1]}) ::close(fd);
  for (const pid_t saver : {first_saver, second_saver}) {
    int status = 0;
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_TRUE(ReadBytes(file) == second) << "the saves mixed or came in the wrong order";
  EXPECT_EQ(Entries(folder_), "diagram.dtx second-name");
}

// A save that another process's lock keeps waiting gives up with a message saying so, before
// anything is touched.
TEST_F(SaveFailure, ASaveThatWaitsTooLongForTheLockSaysSo) {
  const std::vector<Writer> writers = Writers();
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    const Route& in_place = kRoutes[2];
    PutPrevious(w, folder_, in_place);
    const int holder = ::open((folder_ / w.name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    FileWriterTestSeam().lock_wait = std::chrono::milliseconds(0);
    const std::string path = (folder_ / w.name).string();
    EXPECT_EQ(SaveAndLook(w, folder_),
              Expected("Нельзя сохранить «" + path +
                           "»: его сохраняет другая программа, и за 0 с она не закончила",
                       w, in_place));
    ::close(holder);
    for (const std::string& name : testing::EntryNames(folder_)) fs::remove(folder_ / name);
  }
}

// A single file mounted over the name, as containers bind files into place, cannot be renamed
// over (EBUSY): it gets the new bytes in place, and the mount stays.
TEST_F(SaveFailure, AFileMountedOverItsNameIsWrittenInPlace) {
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    const fs::path outside = folder_ / "outside";
    WriteBytes(outside, w.previous);
    WriteBytes(folder_ / w.name, "under the mount");
    const std::string line = InPrivateMounts([&]() -> std::string {
      if (::mount(outside.c_str(), (folder_ / w.name).c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return std::string("SKIP cannot bind a file: ") + std::strerror(errno);
      }
      const std::string saved = SaveAndLook(w, folder_);
      const bool same = ReadBytes(outside) == ReadBytes(folder_ / w.name);
      return saved + (same ? " | the mount stays" : " | the mount is gone");
    });
    if (line.starts_with("SKIP ")) GTEST_SKIP() << line.substr(5);
    EXPECT_EQ(line, "saved | file changed to " + std::to_string(w.new_size) + " bytes | " +
                        std::string(w.name) + " outside | the mount stays");
    for (const std::string& name : testing::EntryNames(folder_)) fs::remove(folder_ / name);
  }
}

}  // namespace
}  // namespace pulsedex
