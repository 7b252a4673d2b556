// SPDX-License-Identifier: MIT
// What a save does to the thing standing at its name: FIFOs and devices are written through,
// links are followed to their end, and a file that a rename would change (a second hard link,
// another user's file, a folder that takes no new files) gets its new bytes in place, keeping
// what it is. The cases that need another user run as nobody in a child when we are root and
// as ourselves otherwise; the cases only root can set up are skipped for everyone else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/atomic_file.h"
#include "core/data_file.h"
#include "core/error.h"
#include "file_bytes.h"
#include "support/temp_folder.h"

namespace pulsedex {
namespace {

namespace fs = std::filesystem;
using testing::EntryNames;
using testing::kNobody;
using testing::ReadBytes;
using testing::WriteBytes;

using Names = std::vector<std::string>;

bool IsRoot() { return ::geteuid() == 0; }

DiagramTables ResetDiagram() {
  DiagramTables tables;
  ResetTables(tables);
  return tables;
}

// The bytes every save below writes.
const std::string& NewBytes() {
  static const std::string bytes = WriteDataFile(Parameters{}, ResetDiagram());
  return bytes;
}

// "saved", or the message "Сохранить данные" shows.
std::string SaveData(const fs::path& path) {
  try {
    SaveDataFile(path.string(), Parameters{}, ResetDiagram());
    return "saved";
  } catch (const Error& e) {
    return e.what();
  }
}

struct stat Stat(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

class FileWriter : public testing::TempFolderTest {
 protected:
  void TearDown() override {
    FileWriterTestSeam() = FileWriterSeam{};
    TempFolderTest::TearDown();
  }

  // A folder that nobody may enter, for the cases run as nobody.
  void OpenToNobody() { fs::permissions(folder_, fs::perms::owner_all | fs::perms::others_exec); }
};

TEST_F(FileWriter, FifosAndCharacterDevicesAreWrittenThrough) {
  const fs::path pipe = folder_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The reader is there before the save, so the writer's open does not wait for one.
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(SaveData(pipe), "saved");
  std::string got(64 * 1024, '\0');
  const ssize_t length = ::read(reader, got.data(), got.size());
  ::close(reader);
  got.resize(static_cast<size_t>(std::max<ssize_t>(length, 0)));
  EXPECT_EQ(got, NewBytes());
  EXPECT_TRUE(S_ISFIFO(Stat(pipe).st_mode));

  // Root works on nodes of its own: a save that replaced /dev/null would break the machine.
  struct Device {
    const char* name;
    dev_t number;
    const char* data_message;
    const char* picture_message;
  };
  const Device devices[] = {
      {"null", makedev(1, 3), "saved", "saved"},
      {"full", makedev(1, 7), "I/O error 28", "Stream write error"},
  };
  for (const Device& d : devices) {
    SCOPED_TRACE(d.name);
    fs::path node = fs::path("/dev") / d.name;
    if (IsRoot()) {
      node = folder_ / d.name;
      if (::mknod(node.c_str(), S_IFCHR | 0666, d.number) != 0) {
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
      }
    }
    EXPECT_EQ(SaveData(node), d.data_message);
    std::string picture_message = "saved";
    try {
      WriteStreamFile(node.string(), "BM");
    } catch (const StreamError& e) {
      picture_message = e.what();
    }
    EXPECT_EQ(picture_message, d.picture_message);
    const struct stat st = Stat(node);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, d.number);
  }
  EXPECT_EQ(EntryNames(folder_), IsRoot() ? (Names{"full", "null", "pipe"}) : Names{"pipe"});
}

TEST_F(FileWriter, SymbolicLinksAreFollowedToTheirEnd) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, where it points
    const char* created;  // the file the save makes, from the case's folder
    const char* outcome;
    const char* load_message;  // what loading the same name says, where the save fails
  };
  const std::string absolute = (folder_ / "elsewhere" / "absolute.dtx").string();
  fs::create_directory(folder_ / "elsewhere");
  const Case cases[] = {
      {"a link to a file yet to be made", {{"link", "new.dtx"}}, "new.dtx", "saved", nullptr},
      {"a chain into a subfolder",
       {{"link", "link2"}, {"link2", "sub/../sub/new.dtx"}},
       "sub/new.dtx",
       "saved",
       nullptr},
      {"an absolute link", {{"link", absolute}}, "../elsewhere/absolute.dtx", "saved", nullptr},
      {"a link into a missing folder",
       {{"link", "missing/new.dtx"}},
       nullptr,
       "Invalid filename",
       "File not found"},
      {"a loop", {{"link", "b"}, {"b", "link"}}, nullptr, "I/O error 40", "I/O error 40"},
      {"a link to itself", {{"link", "link"}}, nullptr, "I/O error 40", "I/O error 40"},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path folder = folder_ / std::to_string(number++);
    fs::create_directories(folder / "sub");
    Names expected = {"sub"};
    for (const auto& [name, to] : c.links) {
      fs::create_symlink(to, folder / name);
      expected.push_back(name);
    }
    EXPECT_EQ(SaveData(folder / "link"), c.outcome);
    for (const auto& [name, to] : c.links) {
      EXPECT_TRUE(fs::is_symlink(folder / name)) << name;
    }
    if (c.created != nullptr) {
      EXPECT_EQ(ReadBytes(folder / c.created), NewBytes());
      if (std::string(c.created).find('/') == std::string::npos) expected.push_back(c.created);
    } else {
      Parameters parameters;
      DiagramTables tables = ResetDiagram();
      try {
        LoadDataFile((folder / "link").string(), parameters, tables);
        ADD_FAILURE() << "loaded";
      } catch (const InOutError& e) {
        EXPECT_STREQ(e.what(), c.load_message);
      }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntryNames(folder), expected);
  }
}

TEST_F(FileWriter, HardLinkedFileGetsTheNewBytesUnderEveryName) {
  const fs::path file = folder_ / "diagram.dtx";
  WriteBytes(file, "previous");
  fs::create_hard_link(file, folder_ / "other-name.dtx");
  const ino_t inode = Stat(file).st_ino;
  EXPECT_EQ(SaveData(file), "saved");
  EXPECT_EQ(ReadBytes(folder_ / "other-name.dtx"), NewBytes());
  EXPECT_EQ(Stat(file).st_ino, inode);
  EXPECT_EQ(Stat(file).st_nlink, 2u);
  // The recovery copy is gone again.
  EXPECT_EQ(EntryNames(folder_), (Names{"diagram.dtx", "other-name.dtx"}));
}

// Root saving keeps the owner, group and mode of what it saves over.
TEST_F(FileWriter, OwnerGroupAndModeAreKept) {
  if (!IsRoot()) GTEST_SKIP() << "only root can give a file to another user";
  struct Case {
    uid_t owner;
    gid_t group;
    mode_t mode;
  };
  for (const Case& c : {Case{kNobody, kNobody, 0640}, Case{0, kNobody, 02664}}) {
    SCOPED_TRACE(std::to_string(c.owner) + ":" + std::to_string(c.group));
    const fs::path file = folder_ / "diagram.dtx";
    WriteBytes(file, "previous");
    ASSERT_EQ(::chown(file.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    EXPECT_EQ(SaveData(file), "saved");
    const struct stat st = Stat(file);
    EXPECT_EQ(st.st_uid, c.owner);
    EXPECT_EQ(st.st_gid, c.group);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(ReadBytes(file), NewBytes());
    EXPECT_EQ(EntryNames(folder_), Names{"diagram.dtx"});
    fs::remove(file);
  }
}

// A file we may write in a folder where we may not make files (or may not rename over it) is
// saved in place; the recovery copy goes to the cache folder when the file's own folder refuses
// it, and where both refuse, nothing is touched.
TEST_F(FileWriter, WritableFileInAFolderThatTakesNoNewFiles) {
  struct Case {
    const char* what;
    mode_t folder_mode;
    bool folder_ours;
    bool file_ours;
    bool cache_writable;
    const char* outcome;
  };
  const Case cases[] = {
      {"a folder without write permission", 0555, true, true, true, "saved"},
      {"the same, and a cache folder without", 0555, true, true, false, "File access denied"},
      {"a sticky folder of another user", 01755, false, true, true, "saved"},
      {"another user's file in a shared sticky folder", 01777, false, false, true, "saved"},
  };
  OpenToNobody();
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!IsRoot() && !(c.folder_ours && c.file_ours)) continue;  // needs another user
    const fs::path base = folder_ / std::to_string(number++);
    const fs::path folder = base / "folder";
    const fs::path cache = base / "cache";
    const fs::path file = folder / "diagram.dtx";
    fs::create_directories(folder);
    fs::create_directories(cache);
    WriteBytes(file, "previous");
    ::chmod(file.c_str(), 0666);
    if (IsRoot()) {
      // nobody runs the save: what is "ours" is nobody's.
      std::vector<fs::path> given = {base, cache};
      if (c.folder_ours) given.push_back(folder);
      if (c.file_ours) given.push_back(file);
      for (const fs::path& p : given) ASSERT_EQ(::chown(p.c_str(), kNobody, kNobody), 0) << p;
    }
    ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
    ASSERT_EQ(::chmod(cache.c_str(), c.cache_writable ? 0755 : 0555), 0);

    const std::string line = testing::RunUnprivileged([&] {
      ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
      return SaveData(file);
    });
    if (line.starts_with("SKIP ")) GTEST_SKIP() << line.substr(5);
    EXPECT_EQ(line, c.outcome);
    EXPECT_EQ(ReadBytes(file), std::string(c.outcome) == "saved" ? NewBytes() : "previous");
    EXPECT_EQ(EntryNames(folder), Names{"diagram.dtx"});
    EXPECT_EQ(EntryNames(cache / "pulsedex"), Names{});
    ::chmod(folder.c_str(), 0755);
    ::chmod(cache.c_str(), 0755);
  }
}

// In a sticky folder that everyone may write (as /tmp), what another user put at the name is
// neither followed nor written into, whoever saves: a link there could steer the save onto any
// file the saver may write, a file there is read by the one who planted it, and a FIFO no one
// reads would hold the save for ever. What the saver or the folder's owner put there is used as
// anywhere else. Root saves what nobody planted, and nobody what root planted.
TEST_F(FileWriter, WhatAnotherUserPlantedInASharedStickyFolderIsLeftAlone) {
  if (!IsRoot()) GTEST_SKIP() << "needs files of two users";
  constexpr uid_t kFolderOwner = 4242;
  enum class Planted { kLinkToFile, kLinkToNewName, kWritableFile, kFifo };
  enum class By { kOther, kSaver, kFolderOwner };
  struct Case {
    const char* what;
    Planted planted;
    By by;
    const char* outcome;
  };
  const Case cases[] = {
      {"another's link to a file", Planted::kLinkToFile, By::kOther, "File access denied"},
      {"another's link to a name yet to be made", Planted::kLinkToNewName, By::kOther,
       "File access denied"},
      {"another's file that everyone may write", Planted::kWritableFile, By::kOther,
       "File access denied"},
      {"another's FIFO", Planted::kFifo, By::kOther, "File access denied"},
      {"the saver's own link to a name yet to be made", Planted::kLinkToNewName, By::kSaver,
       "saved"},
      {"the folder owner's link to a file", Planted::kLinkToFile, By::kFolderOwner, "saved"},
      {"the folder owner's file", Planted::kWritableFile, By::kFolderOwner, "saved"},
  };
  OpenToNobody();
  int number = 0;
  for (const bool as_nobody : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(as_nobody ? "nobody saves " : "root saves ") + c.what);
      const uid_t saver = as_nobody ? kNobody : 0;
      const uid_t owner = c.by == By::kSaver         ? saver
                          : c.by == By::kFolderOwner ? kFolderOwner
                                                     : (as_nobody ? 0 : kNobody);
      const fs::path base = folder_ / std::to_string(number++);
      const fs::path shared = base / "shared";
      const fs::path victims = base / "victims";
      fs::create_directories(shared);
      fs::create_directories(victims);
      ASSERT_EQ(::chown(shared.c_str(), kFolderOwner, kFolderOwner), 0);
      ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
      ASSERT_EQ(::chmod(victims.c_str(), 0777), 0);
      WriteBytes(victims / "victim", "victim");
      ASSERT_EQ(::chmod((victims / "victim").c_str(), 0666), 0);

      const fs::path name = shared / "diagram.dtx";
      switch (c.planted) {
        case Planted::kLinkToFile:
          fs::create_symlink(victims / "victim", name);
          break;
        case Planted::kLinkToNewName:
          fs::create_symlink(victims / "new.dtx", name);
          break;
        case Planted::kWritableFile:
          WriteBytes(name, "planted");
          ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
          break;
        case Planted::kFifo:
          ASSERT_EQ(::mkfifo(name.c_str(), 0666), 0);
          break;
      }
      ASSERT_EQ(::lchown(name.c_str(), owner, owner), 0);
      // A reader, so that a save that wrongly opens the FIFO shows its bytes instead of hanging.
      const int reader = c.planted == Planted::kFifo
                             ? ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                             : -1;

      const std::string line =
          as_nobody ? testing::RunUnprivileged([&] { return SaveData(name); }) : SaveData(name);
      if (line.starts_with("SKIP ")) GTEST_SKIP() << line.substr(5);
      EXPECT_EQ(line, c.outcome);
      const bool saved = line == "saved";
      const struct stat st = Stat(name);
      switch (c.planted) {
        case Planted::kLinkToFile:
          EXPECT_TRUE(S_ISLNK(st.st_mode));
          EXPECT_EQ(ReadBytes(victims / "victim"), saved ? NewBytes() : "victim");
          break;
        case Planted::kLinkToNewName:
          EXPECT_TRUE(S_ISLNK(st.st_mode));
          EXPECT_EQ(fs::exists(victims / "new.dtx"), saved);
          break;
        case Planted::kWritableFile:
          EXPECT_EQ(ReadBytes(name), saved ? NewBytes() : "planted");
          EXPECT_EQ(st.st_uid, owner);
          break;
        case Planted::kFifo: {
          char byte = 0;
          EXPECT_LE(::read(reader, &byte, 1), 0) << "the FIFO got bytes";
          ::close(reader);
          EXPECT_TRUE(S_ISFIFO(st.st_mode));
          break;
        }
      }
      EXPECT_EQ(EntryNames(shared), Names{"diagram.dtx"});
      if (!saved) {
        EXPECT_EQ(ReadBytes(victims / "victim"), "victim");
      }
    }
  }
}

// The bytes of a save are readable by no one who may not read the saved file: when the new
// file is made, before anything is written, its permissions give no one but its owner more
// than the target will, and where its owner is not yet the target's (root saving another
// user's file) nothing at all. Unnamed, as it is made where the file system allows, no one can
// open it; named, it exists with those permissions.
TEST_F(FileWriter, TheNewFileGivesNoOneMoreThanTheTargetFromTheStart) {
  struct Case {
    const char* what;
    bool exists;
    uid_t owner;
    mode_t mode;  // of the existing target, or the umask for a new one
  };
  const Case cases[] = {
      {"a new file under umask 077", false, 0, 077},
      {"a new file under umask 022", false, 0, 022},
      {"a private file of the saver", true, ::geteuid(), 0600},
      {"a file that the group may read", true, ::geteuid(), 0640},
      {"another user's private file", true, kNobody, 0600},
  };
  for (const bool named : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (named ? ", named" : ", unnamed"));
      if (c.owner != ::geteuid() && !IsRoot()) continue;  // only root saves another's file
      const fs::path file = folder_ / "diagram.dtx";
      fs::remove(file);
      if (c.exists) {
        WriteBytes(file, "previous");
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
      }
      const mode_t final_mode = c.exists ? c.mode : 0666 & ~c.mode;
      struct stat made {};
      Names names_then;
      FileWriterTestSeam().named_temporary = named;
      FileWriterTestSeam().at = [&](FileWriterSeam::Point point, int fd) {
        if (point != FileWriterSeam::Point::kTemporaryMade) return;
        EXPECT_EQ(::fstat(fd, &made), 0);
        names_then = EntryNames(folder_);
      };
      const mode_t old_umask = ::umask(c.exists ? 022 : c.mode);
      EXPECT_EQ(SaveData(file), "saved");
      ::umask(old_umask);

      const mode_t others = made.st_uid == c.owner || !c.exists ? final_mode & 077 : 0;
      EXPECT_EQ(made.st_mode & 077 & ~others, 0u) << std::oct << (made.st_mode & 07777);
      const std::set<std::string> then(names_then.begin(), names_then.end());
      EXPECT_EQ(then.size(), (c.exists ? 1u : 0u) + (named ? 1u : 0u));
      const struct stat st = Stat(file);
      EXPECT_EQ(st.st_mode & 07777, final_mode);
      EXPECT_EQ(st.st_uid, c.exists ? c.owner : ::geteuid());
      EXPECT_EQ(EntryNames(folder_), Names{"diagram.dtx"});
    }
  }
}

// The names of the temporary file and of the recovery copy are made with O_EXCL and never
// through a link: one that stands already, even a link to a file the saver may write, is passed
// by for another.
TEST_F(FileWriter, APlantedTemporaryOrRecoveryNameIsPassedBy) {
  const fs::path file = folder_ / "diagram.dtx";
  const fs::path victim = folder_ / "victim";
  const std::string pid = std::to_string(::getpid());
  const std::string temporary = ".pulsedex-" + pid + "-7.tmp";
  const std::string recovery = ".diagram.dtx.pulsedex-recovery-" + pid + "-7";
  struct Route {
    const char* what;
    bool named;
    bool hard_linked;
  };
  for (const Route& route :
       {Route{"unnamed, named before the rename", false, false},
        Route{"named from the start", true, false}, Route{"in place", false, true}}) {
    SCOPED_TRACE(route.what);
    WriteBytes(file, "previous");
    if (route.hard_linked) fs::create_hard_link(file, folder_ / "second-name");
    WriteBytes(victim, "victim");
    fs::create_symlink("victim", folder_ / temporary);
    fs::create_symlink("victim", folder_ / recovery);
    uint32_t next = 7;
    FileWriterTestSeam().named_temporary = route.named;
    // 7 is tried first and found taken, then 8.
    FileWriterTestSeam().next_number = [&next] { return next++; };
    EXPECT_EQ(SaveData(file), "saved");
    EXPECT_EQ(ReadBytes(file), NewBytes());
    EXPECT_EQ(ReadBytes(victim), "victim");
    EXPECT_EQ(next, 9u);
    Names expected = {recovery, temporary, "diagram.dtx", "victim"};
    if (route.hard_linked) expected.push_back("second-name");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(EntryNames(folder_), expected);
    for (const std::string& name : EntryNames(folder_)) fs::remove(folder_ / name);
  }
}

// Where the file's folder takes no recovery copy, the copy goes to the cache folder only if that
// is a real folder of the saving user that no one else may enter: it may hold what another
// user's file holds, and a link or someone else's folder there would hand it to them. Anything
// else stops the save before the file is touched.
TEST_F(FileWriter, TheRecoveryCopyGoesOnlyToAPrivateCacheFolder) {
  enum class Cache { kMissing, kPrivate, kOpenToOthers, kLinkToAPrivateFolder, kOfAnotherUser };
  struct Case {
    const char* what;
    Cache cache;
    bool saved;
  };
  const Case cases[] = {
      {"missing: made private", Cache::kMissing, true},
      {"a private folder", Cache::kPrivate, true},
      {"a folder others may enter", Cache::kOpenToOthers, false},
      {"a link to a private folder", Cache::kLinkToAPrivateFolder, false},
      {"a private folder of another user", Cache::kOfAnotherUser, false},
  };
  OpenToNobody();
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.cache == Cache::kOfAnotherUser && !IsRoot()) continue;  // needs another user
    const fs::path base = folder_ / std::to_string(number++);
    const fs::path folder = base / "folder";
    const fs::path cache = base / "cache";
    const fs::path pulsedex = cache / "pulsedex";
    const fs::path elsewhere = base / "elsewhere";
    const fs::path file = folder / "diagram.dtx";
    fs::create_directories(folder);
    fs::create_directories(cache);
    fs::create_directories(elsewhere);
    WriteBytes(file, "previous");
    if (c.cache == Cache::kLinkToAPrivateFolder) {
      fs::create_symlink(elsewhere, pulsedex);
    } else if (c.cache != Cache::kMissing) {
      fs::create_directory(pulsedex);
      ASSERT_EQ(::chmod(pulsedex.c_str(), c.cache == Cache::kOpenToOthers ? 0755 : 0700), 0);
    }
    if (IsRoot()) {
      // nobody saves: what is the saver's is nobody's.
      for (const fs::path& p : {base, folder, cache, elsewhere, file, pulsedex}) {
        if (c.cache == Cache::kMissing && p == pulsedex) continue;
        const uid_t owner = c.cache == Cache::kOfAnotherUser && p == pulsedex ? 0 : kNobody;
        ASSERT_EQ(::lchown(p.c_str(), owner, owner), 0) << p;
      }
    }
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);

    const std::string line = testing::RunUnprivileged([&] {
      ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
      return SaveData(file);
    });
    if (line.starts_with("SKIP ")) GTEST_SKIP() << line.substr(5);
    EXPECT_EQ(line, c.saved
                        ? "saved"
                        : "Нельзя сохранить «" + file.string() +
                              "» на месте: папка для копий восстановления «" + pulsedex.string() +
                              "» должна быть папкой пользователя с правами 0700");
    EXPECT_EQ(ReadBytes(file), c.saved ? NewBytes() : "previous");
    EXPECT_EQ(EntryNames(folder), Names{"diagram.dtx"});
    EXPECT_EQ(EntryNames(elsewhere), Names{});
    if (c.saved) {
      EXPECT_EQ(Stat(pulsedex).st_mode & 07777, 0700u);
      EXPECT_EQ(EntryNames(pulsedex), Names{});
    }
    ::chmod(folder.c_str(), 0755);
  }
}

// Root may write any file, but one that grants writing to nobody was made read-only on purpose.
TEST_F(FileWriter, AFileNobodyMayWriteIsRefusedAlsoToRoot) {
  const fs::path file = folder_ / "diagram.dtx";
  WriteBytes(file, "previous");
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  EXPECT_EQ(SaveData(file), "File access denied");
  try {
    WriteStreamFile(file.string(), "BM");
    ADD_FAILURE() << "saved";
  } catch (const StreamError& e) {
    EXPECT_EQ(e.what(), "Cannot create file " + file.string());
  }
  EXPECT_EQ(ReadBytes(file), "previous");
  EXPECT_EQ(EntryNames(folder_), Names{"diagram.dtx"});
}

// One mapping of the writer's stages to the picture messages, whichever command saves.
TEST(StreamWriteMessage, NamesTheFileUnlessWritingFailed) {
  using Stage = FileWriteError::Stage;
  const std::pair<Stage, const char*> cases[] = {
      {Stage::kCreate, "Cannot create file out.png"},
      {Stage::kWrite, "Stream write error"},
      {Stage::kCommit, "Cannot create file out.png"},
  };
  for (const auto& [stage, message] : cases) {
    EXPECT_EQ(StreamWriteMessage(FileWriteError(stage, EACCES, "out.png"), "out.png"), message);
  }
}

}  // namespace
}  // namespace pulsedex
