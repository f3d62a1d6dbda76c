/* SPDX-License-Identifier: MIT */
// A test's work done in a child process, as another user or in another
// folder, with its answer sent back through a pipe (Linux).
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <initializer_list>
#include <optional>
#include <type_traits>

namespace varnholt::testing {

// Makes this process `user`, with `groups` as its only supplementary
// groups; root (0) stays root. False when the system refuses.
inline bool BecomeUser(uid_t user, std::initializer_list<gid_t> groups) {
  return user == 0 || (setgroups(groups.size(), groups.begin()) == 0 &&
                       setresgid(user, user, user) == 0 && setresuid(user, user, user) == 0);
}

// Runs `body` in a child process and gives back what it returns. `body`
// may end the child with _exit(code) instead of answering: then, or when
// the child is killed, nothing comes back, and a test failure says how the
// child ended.
template <typename Answer>
std::optional<Answer> InChild(const std::function<Answer()>& body) {
  static_assert(std::is_trivially_copyable_v<Answer>, "the answer is sent as its bytes");
  int channel[2];
  if (pipe(channel) != 0) {
    ADD_FAILURE() << "no pipe to a child";
    return std::nullopt;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const Answer answer = body();
    _exit(write(channel[1], &answer, sizeof answer) == sizeof answer ? 0 : 125);
  }
  close(channel[1]);
  Answer answer;
  const bool received = read(channel[0], &answer, sizeof answer) == sizeof answer;
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!received || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "the child "
                  << (WIFSIGNALED(status) ? "was killed (blocked?) by signal " : "exited with ")
                  << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
    return std::nullopt;
  }
  return answer;
}

}  // namespace varnholt::testing
