// SPDX-License-Identifier: MIT
// The tool itself, run under strace, gets SIGTERM at the exact system call of its save that
// strace is told to stop it at: the file is then the previous or the new one whole, nothing else
// is left in the folder, and the signal still ends the tool. Skipped where strace is missing or
// may not trace.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace pulsedex {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The wait status of `arguments` run in `folder`, with standard output and error closed.
int RunIn(const fs::path& folder, const std::vector<std::string>& arguments) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.data()));
    argv.push_back(nullptr);
    ::freopen("/dev/null", "w", stdout);
    ::freopen("/dev/null", "w", stderr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

class SignalDuringSave : public testing::TempFolderTest {};

TEST_F(SignalDuringSave, TheFileIsOldOrNewWholeAndNothingIsLeft) {
  const int probe = RunIn(folder_, {"strace", "-o", "/dev/null", "true"});
  if (!WIFEXITED(probe) || WEXITSTATUS(probe) != 0) {
    GTEST_SKIP() << "strace is missing or may not trace here (status " << probe << ")";
  }
  fs::copy_file(std::string(PULSEDEX_EXAMPLES) + "/spi-transfer.dtx", folder_ / "in.dtx");
  ASSERT_EQ(RunIn(folder_, {PULSEDEX_CLI, "convert", "in.dtx", "new.dtx"}), 0);
  const std::string converted = ReadBytes(folder_ / "new.dtx");
  fs::remove(folder_ / "new.dtx");

  struct Case {
    const char* call;  // the first of these system calls gets the signal
    bool hard_linked;  // written in place
    bool becomes_new;
  };
  const Case cases[] = {
      // The new file has no name yet and goes with the tool.
      {"fsync", false, false},
      // Named just before the rename: the rename still comes.
      {"linkat", false, true},
      // The recovery copy is being flushed: the save goes on to the end.
      {"fsync", true, true},
      {"ftruncate", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + (c.hard_linked ? ", in place" : ", replaced"));
    {
      std::ofstream previous(folder_ / "out.dtx", std::ios::binary);
      previous << "previous";
    }
    std::vector<std::string> names = {"in.dtx", "out.dtx"};
    if (c.hard_linked) {
      fs::create_hard_link(folder_ / "out.dtx", folder_ / "second-name");
      names.push_back("second-name");
    }
    const int status =
        RunIn(folder_, {"strace", "-f", "-o", "/dev/null", "-e", std::string("trace=") + c.call,
                        "-e", std::string("inject=") + c.call + ":signal=SIGTERM:when=1",
                        PULSEDEX_CLI, "convert", "in.dtx", "out.dtx"});
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_TRUE(ReadBytes(folder_ / "out.dtx") == (c.becomes_new ? converted : "previous"));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(left, names);
    fs::remove(folder_ / "out.dtx");
    fs::remove(folder_ / "second-name");
  }
}

}  // namespace
}  // namespace pulsedex
