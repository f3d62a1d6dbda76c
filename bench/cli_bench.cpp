// The command's show on large process files, beside one parse of the same
// file by Python's configparser, the INI reader an operator would reach for.
// Both are timed as whole child processes, start-up included. (A child's
// peak memory is not taken here: after a spawn the kernel counts the
// parent's too. /usr/bin/time -f %M gives it.)
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "fixture.h"

extern char** environ;

namespace varnholt::bench {
namespace {

// Runs `args` with standard output to /dev/null.
void RunChild(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
}

void Time(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state) RunChild(args);
}

void CliShow(benchmark::State& state) {
  const Fixture& file = ProcessFile(static_cast<int>(state.range(0)), 0);
  Time(state, {VARNHOLT_CLI, "show", file.path});
}

void ConfigParser(benchmark::State& state) {
  const Fixture& file = ProcessFile(static_cast<int>(state.range(0)), 0);
  Time(state, {"python3", "-c",
               "import configparser, sys\n"
               "configparser.ConfigParser(interpolation=None).read(sys.argv[1])",
               file.path});
}

BENCHMARK(CliShow)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(ConfigParser)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace varnholt::bench
