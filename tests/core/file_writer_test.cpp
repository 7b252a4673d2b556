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
