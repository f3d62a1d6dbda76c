# SPDX-License-Identifier: MIT
"""What `varnholt watch --json --follow` costs over many runs, a folder each,
with inotify and polled: CPU time a minute while nothing changes, stat calls
a second (counted by strace), CPU time and the time from a write to its line
for each change, and the peak resident set. A process for each row; prints
a Markdown table.

    python3 bench/watch_bench.py build/bench/bin/varnholt [RUNS...]
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

IDLE_SECONDS = 10
CHANGES = 40
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def peak_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0.0


class Lines:
    def __init__(self, stream):
        self.stream, self.pending = stream, b""

    def line(self, deadline=60):
        end = time.monotonic() + deadline
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.stream], [], [], end - time.monotonic())
            if not ready:
                raise RuntimeError("no line from watch")
            self.pending += os.read(self.stream.fileno(), 1 << 20)
        line, self.pending = self.pending.split(b"\n", 1)
        return line


def stat_calls(pid, seconds):
    """stat-like calls of `pid` over `seconds`, as strace counts them."""
    trace = subprocess.run(["timeout", "-s", "INT", str(seconds), "strace", "-f", "-c", "-e",
                            "trace=stat,lstat,newfstatat,statx", "-p", str(pid)], capture_output=True, text=True)
    calls = 0
    for line in trace.stderr.splitlines():
        parts = line.split()
        if len(parts) >= 5 and parts[-1] in ("stat", "newfstatat", "statx", "fstatat64", "lstat"):
            calls += int(parts[3])
    return calls / seconds


def row(binary, example, runs, polled):
    top = tempfile.mkdtemp(prefix="varnholt-watch-bench-")
    try:
        with open(example, "rb") as f:
            text = f.read()
        paths = []
        for i in range(runs):
            os.mkdir(os.path.join(top, "pc%05d" % i))
            path = os.path.join(top, "pc%05d" % i, "process.ini")
            with open(path, "wb") as f:
                f.write(text)
            paths.append(path)
        watch = subprocess.Popen([binary, "watch", top, "--json", "--follow"] +
                                 (["--poll"] if polled else []), stdout=subprocess.PIPE)
        out = Lines(watch.stdout)
        for _ in range(runs):
            out.line()
        time.sleep(1)
        before = cpu_seconds(watch.pid)
        time.sleep(IDLE_SECONDS)
        idle = (cpu_seconds(watch.pid) - before) * 60 / IDLE_SECONDS
        stats = stat_calls(watch.pid, 5) if polled else 0.0
        # Each change a write by rename of one run, as the engine writes.
        before = cpu_seconds(watch.pid)
        latencies = []
        for n in range(CHANGES):
            path = paths[(n * 7919) % runs]
            with open(path + ".new", "wb") as f:
                f.write(text.replace(b"INDEX=4", b"INDEX=%d" % (5 + n % 4)))
            start = time.monotonic()
            os.replace(path + ".new", path)
            wanted = ('"file":"%s"' % path).encode()
            while wanted not in out.line():
                pass
            latencies.append(time.monotonic() - start)
            with open(path, "wb") as f:  # back, in place, for the next
                f.write(text)
            while wanted not in out.line():
                pass
        per_change = (cpu_seconds(watch.pid) - before) / (2 * CHANGES)
        peak = peak_mb(watch.pid)
        watch.kill()
        watch.wait()
        latencies.sort()
        return ("| %s | %s | %.2f | %s | %.2f | %.1f | %.1f | %.1f |" % (
            format(runs, ","), "polled" if polled else "inotify", idle,
            format(round(stats), ",") if polled else "0", per_change * 1000,
            latencies[len(latencies) // 2] * 1000, latencies[-1] * 1000, peak))
    finally:
        shutil.rmtree(top)


def main():
    binary = os.path.abspath(sys.argv[1])
    example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples",
                           "process.ini")
    counts = [int(n) for n in sys.argv[2:]] or [1000, 10000]
    print("| runs | watched by | CPU s a minute, idle | stat calls a second | CPU ms a change "
          "| write to line, median ms | slowest ms | peak MB |")
    print("|---:|---|---:|---:|---:|---:|---:|---:|")
    for runs in counts:
        for polled in (False, True):
            print(row(binary, example, runs, polled), flush=True)


if __name__ == "__main__":
    main()
