// SPDX-License-Identifier: MIT
// Tests that change process-wide state (mounts, memory peaks, the user) do it in a forked child,
// which answers with one line through a pipe.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The user and group "nobody", who own nothing the tests did not give them.
constexpr uid_t kNobody = 65534;

// Runs `body` in a child as nobody when we are root, as ourselves otherwise; a line starting
// with "SKIP " says why the user could not be changed.
inline std::string RunUnprivileged(const std::function<std::string()>& body) {
  return RunInChild([&]() -> std::string {
           if (::geteuid() == 0 &&
               (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
             return std::string("SKIP cannot become nobody: ") + std::strerror(errno);
           }
           return body();
         })
      .text;
}

}  // namespace pulsedex::testing
