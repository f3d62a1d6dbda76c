# SPDX-License-Identifier: MIT
"""varnholt.exe watch under Wine while the Linux command advances the same
file through Z:: through a pipe, as JSON Lines, polled, while another
Windows program replaces the file by rename, and in a console under tmux.
The output is the Linux command's, held against the same expectations as
the Linux test's. Every wait is for the expected output, with a deadline,
never a fixed sleep."""
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cli"))
import watch_test as linux  # noqa: E402

BINARY = STANDINS = REPLACE = NATIVE = EXAMPLE = TMUX = None
EMULATOR = []
DEADLINE = 30  # seconds for any one expected change to show; Wine starts slowly


def windows(path):
    """The path under which Wine sees a Linux file."""
    return "Z:" + path.replace("/", "\\")


class Watcher(linux.Watcher):
    """A watch under Wine whose standard output is a pipe, read line by line."""

    def __init__(self, binary, *args, env=None):
        super().__init__(*args, command=[*EMULATOR, binary], env=dict(os.environ, **(env or {})))


class Base(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnholt-watch-")
        self.file = os.path.join(self.dir, "process.ini")
        shutil.copy(EXAMPLE, self.file)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def native(self, *args):
        result = subprocess.run([NATIVE, *args], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def advance(self):
        self.native("progress", self.file, "--redayinstall", "4")


class Pipe(Base):
    def watch(self, *args, binary=None, env=None):
        watcher = Watcher(binary or BINARY, *args, env=env)
        self.addCleanup(watcher.stop)
        return watcher

    def test_a_pipe_gets_the_linux_lines_noticed_or_polled(self):
        # A write in place through a link in another folder sends the
        # watched folder no notice, as with a change made on another machine:
        # where watch polls (--poll, a remote drive, a path from \\), it shows.
        elsewhere = tempfile.mkdtemp(prefix="varnholt-watch-")
        self.addCleanup(shutil.rmtree, elsewhere)
        cases = [("notice", [windows(self.file)], None, False),
                 ("--poll", [windows(self.file), "--poll"], None, True),
                 ("remote drive", [windows(self.file)], {"VARNHOLT_REMOTE_DRIVES": "Z"}, True),
                 ("from \\\\", ["\\\\?\\" + windows(self.file)], None, True)]
        for case, args, env, polled in cases:
            with self.subTest(case):
                shutil.copy(EXAMPLE, self.file)
                watcher = self.watch(*args, binary=STANDINS if env else BINARY, env=env)
                self.assertEqual(watcher.line(), linux.START)
                lines = []
                for index in range(5, 10):
                    self.advance()
                    lines += watcher.until(lambda l, i=index: l.startswith("module %d of" % i))
                self.assertRegex(lines[-1], r"^module 9 of 10 \[#{18}--\] \d+:\d\d  "
                                            r"Clean-up and report  REDAYINSTALL=\d")
                if polled:
                    link = os.path.join(elsewhere, "link.ini")
                    os.link(self.file, link)
                    with open(link, "r+b") as f:
                        text = f.read()
                        f.seek(0)
                        f.write(text.replace(b"NAME=Clean-up and report", b"NAME=Clean-up AND report"))
                    os.unlink(link)
                    self.assertIn("Clean-up AND report", watcher.line())
                self.advance()
                self.assertRegex(watcher.until(linux.FINISHED.match)[-1], linux.FINISHED)
                self.assertEqual(watcher.ended(), (0, b"", b""))

    def test_json_lines(self):
        watcher = self.watch(windows(self.file), "--json")
        first = linux.watch_json(watcher.line())
        self.assertEqual(first, {"current_module": 4, "COUNT": 10, "finished": False,
                                 "index_missing": False, "NAME": "Office suite",
                                 "REDAYINSTALL": 1, "REBOOT_COUNT": 1, "FIRST_REBOOT_COUNT": 1,
                                 "elapsed_seconds": 0})
        self.advance()
        watcher.until(lambda l: linux.watch_json(l)["current_module"] == 5)
        self.native("set", self.file, "SYSTEM", "INDEX", "10")
        last = linux.watch_json(watcher.until(lambda l: json.loads(l)["finished"])[-1])
        self.assertEqual((last["current_module"], last["COUNT"]), (10, 10))
        self.assertEqual(watcher.ended()[0], 0)

    def test_many_runs_as_json_lines(self):
        other = os.path.join(self.dir, "pc2", "process.ini")
        os.mkdir(os.path.dirname(other))
        shutil.copy(EXAMPLE, other)
        watcher = self.watch(windows(self.dir), "--json")
        runs = [linux.watch_json(watcher.line()) for _ in range(2)]
        self.assertEqual([r["file"] for r in runs], [windows(self.file), windows(other)])
        self.native("set", other, "SYSTEM", "INDEX", "10")
        run = linux.watch_json(watcher.line())
        self.assertEqual((run["file"], run["finished"]), (windows(other), True))
        self.native("set", self.file, "SYSTEM", "INDEX", "10")
        self.assertEqual(linux.watch_json(watcher.line())["file"], windows(self.file))
        self.assertEqual(watcher.ended()[0], 0)

    def test_folders_past_the_64_a_wait_takes_are_polled(self):
        # One wait takes at most 64 notifications: the folders past them are
        # polled, so a change in any of them still shows.
        os.unlink(self.file)
        runs = []
        for n in range(70):
            runs.append(os.path.join(self.dir, "pc%02d" % n, "process.ini"))
            os.mkdir(os.path.dirname(runs[-1]))
            shutil.copy(EXAMPLE, runs[-1])
        watcher = self.watch(windows(self.dir), "--json")
        self.assertEqual([linux.watch_json(watcher.line())["file"] for _ in runs],
                         [windows(r) for r in runs])
        for run in runs:
            self.native("set", run, "SYSTEM", "INDEX", "10")
            line = linux.watch_json(watcher.line())
            self.assertEqual((line["file"], line["finished"]), (windows(run), True))
        self.assertEqual(watcher.ended()[0], 0)

    def test_a_host_replaces_the_file_while_it_is_watched(self):
        # Wine refuses to replace a file that any process holds open, in
        # whatever share mode: watch holds it only while it looks at it.
        for args in [[], ["--poll"]]:
            with self.subTest(args=args):
                shutil.copy(EXAMPLE, self.file)
                watcher = self.watch(windows(self.file), *args)
                self.assertEqual(watcher.line(), linux.START)
                for index in range(5, 9):
                    new = os.path.join(self.dir, "new.ini")
                    with open(EXAMPLE, "rb") as f:
                        text = f.read().replace(b"INDEX=4", b"INDEX=%d" % index)
                    with open(new, "wb") as f:
                        f.write(text)
                    replace = subprocess.run([*EMULATOR, REPLACE, windows(new), windows(self.file)],
                                             capture_output=True, text=True, timeout=60)
                    self.assertEqual((replace.returncode, replace.stderr), (0, ""))
                    watcher.until(lambda l, i=index: l.startswith("module %d of 10 " % i))
                watcher.stop()

    def test_refuses_what_it_cannot_watch(self):
        missing = windows(os.path.join(self.dir, "missing.ini"))
        result = subprocess.run([*EMULATOR, BINARY, "watch", missing], capture_output=True,
                                text=True, timeout=60)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, "", "varnholt: " + missing + ": No such file or directory\n"))


class Console(Base):
    """watch in a Wine console in a tmux pane. Wine 8's console passes a
    line that reaches the last columns on to the terminal out of place, so
    the pane is wider than the rows; their cut to the columns is the Linux
    test's."""

    COLUMNS = 100

    def start(self, binary, env=""):
        self.socket = os.path.join(self.dir, "tmux")
        command = "%s %s %s watch %s; echo EXIT=$?; sleep 600" % (
            env, " ".join(shlex.quote(a) for a in EMULATOR), shlex.quote(binary),
            shlex.quote(windows(self.file)))
        self.tmux("-u", "new-session", "-d", "-x", str(self.COLUMNS), "-y", "8", command)
        self.addCleanup(subprocess.run, [TMUX, "-S", self.socket, "kill-server"],
                        capture_output=True)

    def tmux(self, *args):
        return subprocess.run([TMUX, "-S", self.socket, *args], check=True, capture_output=True,
                              text=True, timeout=60).stdout

    def screen_with(self, pattern):
        end = time.monotonic() + DEADLINE
        while True:
            screen = self.tmux("capture-pane", "-p")
            if re.search(pattern, screen, re.M):
                return [r for r in screen.split("\n") if r]
            if time.monotonic() > end:
                raise AssertionError("%r not on the screen:\n%s" % (pattern, screen))
            time.sleep(0.05)

    def cursor_shown(self):
        return self.tmux("display-message", "-p", "#{cursor_flag}").strip() == "1"

    def test_redrawn_in_place_with_the_cursor_hidden_to_the_end(self):
        self.start(BINARY)
        # Wine's console passes a redraw on in pieces.
        rows = self.screen_with(r"^Office suite .*FIRST_REBOOT_COUNT=1$")
        self.assertEqual(rows[:2], ["module 4 of 10 [########------------] 0:00",
                                    "Office suite  REDAYINSTALL=1 REBOOT_COUNT=1 "
                                    "FIRST_REBOOT_COUNT=1"])
        self.assertFalse(self.cursor_shown())
        self.screen_with(r"^module 4 of 10 \[#{8}-{12}\] 0:0[1-9]$")
        for index in range(5, 11):
            self.advance()
        rows = self.screen_with(r"^EXIT=")
        self.assertRegex(rows[0], linux.FINISHED, rows)
        self.assertEqual(rows[1:], ["EXIT=0"])
        self.assertTrue(self.cursor_shown())

    def test_ctrl_c_ends_it_as_sigint_with_the_cursor_shown(self):
        self.start(BINARY)
        self.screen_with(r"^Office suite")
        self.assertFalse(self.cursor_shown())
        self.tmux("send-keys", "C-c")
        # The terminal echoes ^C before the shell's line.
        rows = self.screen_with(r"EXIT=")
        self.assertEqual(rows[-1][-8:], "EXIT=130")
        self.assertTrue(self.cursor_shown())

    def test_a_console_without_vt_sequences_gets_a_line_per_change(self):
        self.start(STANDINS, "VARNHOLT_NO_VT=1")
        self.screen_with(r"_COUNT=1$")
        self.advance()
        rows = self.screen_with(r"^module 5 of 10 ")
        # A line a change, as through a pipe, each wrapped by the pane: the
        # first is still there.
        self.assertEqual(rows[0] + rows[1], linux.START)


if __name__ == "__main__":
    (BINARY, STANDINS, REPLACE, NATIVE, EXAMPLE, _schema, TMUX) = sys.argv[1:8]
    EMULATOR = sys.argv[8:]
    linux.DEADLINE = DEADLINE
    unittest.main(argv=sys.argv[:1], verbosity=2)
