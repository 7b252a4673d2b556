// SPDX-License-Identifier: MIT
// Tests that change process-wide state (mounts, memory peaks) do it in a forked child, which
// answers with one line through a pipe.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace pulsedex::testing {

struct ChildAnswer {
  bool answered = false;
  std::string text;  // the child's line, or why there is none
};

inline ChildAnswer RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {false, "pipe failed"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    const std::string line = body();
    (void)!::write(fds[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(got));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return {false, "the child died: status " + std::to_string(status)};
  return {true, text};
}

}  // namespace pulsedex::testing
