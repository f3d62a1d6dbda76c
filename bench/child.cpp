// SPDX-License-Identifier: MIT
#include "child.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "fixture.h"

// Starts commands as child processes, waits for them, and turns a failed start or an unexpected
// exit into an exception. Both runners share one spawn helper: one discards the output, the other
// wraps the command in /usr/bin/time and reads two files back once the child has ended. Those file
// names are fixed, so each measurement overwrites the last and two must not overlap in one
// process.
extern char** environ;

namespace varnholt::bench {
namespace {

void Spawn(const std::vector<std::string>& args, const std::string& out, int expected) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // The list must end in a null pointer. The entries point into the strings of `args`, which
  // outlive the spawn.
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status, so it throws whatever `expected` is.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != expected) {
    throw std::runtime_error(args[0] + " exited otherwise than with " + std::to_string(expected));
  }
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

void RunChild(const std::vector<std::string>& args, int status) {
  Spawn(args, "/dev/null", status);
}

ChildRun MeasureChild(const std::vector<std::string>& args, int status) {
  const std::string out = BenchFolder() + "/child-output";
  const std::string memory = BenchFolder() + "/child-memory";
  std::vector<std::string> timed = {"/usr/bin/time", "-f", "%M", "-o", memory};
  timed.insert(timed.end(), args.begin(), args.end());
  // time exits with the child's status.
  Spawn(timed, out, status);
  ChildRun run;
  run.output = Contents(out);
  // time puts "Command exited with non-zero status N" before the figure.
  const std::string figures = Contents(memory);
  // Starting at size - 2 skips the final line break. "...status 1\n20480\n" finds the break before
  // 20480, which gives 20 MB; "20480\n" finds none and is parsed from 0. An empty file makes stod
  // throw.
  const std::size_t last = figures.find_last_of('\n', figures.size() - 2);
  run.peak_mb = std::stod(figures.substr(last == std::string::npos ? 0 : last + 1)) / 1024.0;
  return run;
}

std::size_t Occurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  // Resumes after the whole match, so overlapping matches count once: "nn" is found twice in
  // "nnnnn".
  for (std::size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}

}  // namespace varnholt::bench
