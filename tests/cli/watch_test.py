# SPDX-License-Identifier: MIT
"""varnholt watch while another process advances the run: through a pipe, as
JSON Lines, polling, and in a real terminal under tmux. Every wait is for the
expected output, with a deadline, never a fixed sleep."""
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import jsonschema

BINARY = EXAMPLE = COMMAND_DOC = REFUSE_WATCHES = TMUX = None
SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cli", "schema",
                      "varnholt.schema.json")


def watch_json(line):
    """One line of watch --json, checked against its shape in the schema."""
    with open(SCHEMA) as f:
        schema = json.load(f)
    value = json.loads(line)
    jsonschema.validate(value, dict(schema, **{"$ref": "#/$defs/watch"}),
                        cls=jsonschema.Draft202012Validator)
    return value
DEADLINE = 20  # seconds for any one expected change to show

START = ("module 4 of 10 [########------------] 0:00  Office suite  "
         "REDAYINSTALL=1 REBOOT_COUNT=1 FIRST_REBOOT_COUNT=1")
FINISHED = re.compile(r"^Run finished: module 10 of 10 \[#{20}\] \d+:\d\d$")


class Watcher:
    """A watch whose standard output is a pipe, read line by line."""

    def __init__(self, *args, env=None, command=None):
        self.process = subprocess.Popen([*(command or [BINARY]), "watch", *args],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=env)
        self.pending = b""

    def line(self):
        end = time.monotonic() + DEADLINE
        while b"\n" not in self.pending:
            ready, _, _ = select.select([self.process.stdout], [], [], end - time.monotonic())
            if not ready:
                raise AssertionError("no line within %d s; so far %r" % (DEADLINE, self.pending))
            chunk = os.read(self.process.stdout.fileno(), 65536)
            if not chunk:
                raise AssertionError("watch ended; so far %r" % self.pending)
            self.pending += chunk
        line, self.pending = self.pending.split(b"\n", 1)
        return line.decode().rstrip("\r")  # Windows ends its lines with CRLF

    def until(self, matches):
        """The lines up to and with the first for which matches() holds."""
        lines = [self.line()]
        while not matches(lines[-1]):
            lines.append(self.line())
        return lines

    def ended(self):
        out, err = self.process.communicate(timeout=DEADLINE)
        return self.process.returncode, self.pending + out, err

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.communicate()


class Watch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnholt-watch-")
        self.file = os.path.join(self.dir, "process.ini")
        shutil.copy(EXAMPLE, self.file)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def cli(self, *args):
        result = subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def advance(self):
        self.cli("progress", self.file, "--redayinstall", "4")

    def watch(self, *args):
        watcher = Watcher(*args)
        self.addCleanup(watcher.stop)
        return watcher

    def test_a_pipe_gets_a_line_per_change_and_the_end_of_the_run(self):
        # By rename (the engine's usual write) and in place (a file with a
        # second link, which a rename would split off).
        for linked in [False, True]:
            with self.subTest(in_place=linked):
                shutil.copy(EXAMPLE, self.file)
                other = os.path.join(self.dir, "other.ini")
                if linked:
                    os.link(self.file, other)
                watcher = self.watch(self.file)
                self.assertEqual(watcher.line(), START)
                lines = []
                for index in range(5, 10):
                    self.advance()
                    lines += watcher.until(lambda l, i=index: l.startswith("module %d of" % i))
                self.advance()
                lines += watcher.until(FINISHED.match)
                code, rest, err = watcher.ended()
                self.assertEqual((code, rest, err), (0, b"", b""))
                if linked:
                    self.assertTrue(os.path.samefile(self.file, other), "written in place")
                    os.unlink(other)
                self.assertRegex(lines[-2], r"^module 9 of 10 \[#{18}--\] \d+:\d\d  "
                                            r"Clean-up and report  REDAYINSTALL=\d")
                # Only changes print: no line repeats the one before it.
                shown = [re.sub(r"\] \d+:\d\d", "]", l) for l in [START] + lines]
                self.assertTrue(all(a != b for a, b in zip(shown, shown[1:])), shown)

    def test_json_lines(self):
        watcher = self.watch(self.file, "--json")
        first = watch_json(watcher.line())
        self.assertEqual(first, {"current_module": 4, "COUNT": 10, "finished": False,
                                 "index_missing": False, "NAME": "Office suite",
                                 "REDAYINSTALL": 1, "REBOOT_COUNT": 1, "FIRST_REBOOT_COUNT": 1,
                                 "elapsed_seconds": 0})
        self.cli("set", self.file, "SYSTEM", "INDEX", "10")
        last = watch_json(watcher.until(lambda l: json.loads(l)["finished"])[-1])
        self.assertEqual((last["current_module"], last["COUNT"]), (10, 10))
        self.assertEqual(last.keys(), first.keys(), "one shape for every state of the run")
        self.assertEqual(watcher.ended()[0], 0)

    def test_the_bar_is_full_only_for_a_finished_run(self):
        # A negative COUNT is no reason for a full bar: INDEX -5 of -3 is
        # still running.
        for index, count, line in [
                (-5, -3, "module -5 of -3 [--------------------]"),
                (-1, 10, "module -1 of 10 [--------------------]"),
                (5, 10, "module 5 of 10 [##########----------]"),
                (0, 0, "Run finished: module 0 of 0 [####################]"),
                (3, -3, "Run finished: module 3 of -3 [####################]")]:
            with self.subTest(index=index, count=count):
                with open(self.file, "w") as f:
                    f.write("[SYSTEM]\nINDEX=%d\nCOUNT=%d\n" % (index, count))
                watcher = self.watch(self.file)
                self.assertTrue(watcher.line().startswith(line + " "))
                watcher.stop()

    def test_follow_watches_on_past_the_end(self):
        watcher = self.watch(self.file, "--json", "--follow")
        watcher.line()
        self.cli("set", self.file, "SYSTEM", "INDEX", "10")
        self.assertTrue(json.loads(watcher.line())["finished"])
        self.cli("set", self.file, "SYSTEM", "INDEX", "3")
        self.assertEqual(watch_json(watcher.line())["current_module"], 3)

    def test_a_file_that_cannot_be_read_shows_why_until_it_can(self):
        watcher = self.watch(self.file, "--json")
        watcher.line()
        with open(os.path.join(self.dir, "new.ini"), "w") as f:
            f.write("not a process file\n")
        os.replace(os.path.join(self.dir, "new.ini"), self.file)
        error = watch_json(watcher.line())
        self.assertEqual(error["error"], self.file + ": not a process file: it has no [SYSTEM] "
                                                     "section")
        shutil.copy(EXAMPLE, self.file)
        self.assertEqual(json.loads(watcher.line())["current_module"], 4)

    def test_a_folder_made_again_is_watched_again(self):
        folder = os.path.join(self.dir, "share")
        os.mkdir(folder)
        path = os.path.join(folder, "process.ini")
        shutil.copy(EXAMPLE, path)
        watcher = self.watch(path, "--json")
        watcher.line()
        shutil.rmtree(folder)
        self.assertIn("No such file or directory", json.loads(watcher.line())["error"])
        os.mkdir(folder)
        shutil.copy(EXAMPLE, path)
        self.assertEqual(json.loads(watcher.line())["current_module"], 4)

    def test_polling_sees_a_change_no_notice_reports(self):
        # Written in place through a link in another folder: the folder of
        # the watched name hears nothing, as with a change made on another
        # machine of a network file system.
        elsewhere = tempfile.mkdtemp(prefix="varnholt-watch-")
        self.addCleanup(shutil.rmtree, elsewhere)
        link = os.path.join(elsewhere, "link.ini")
        os.link(self.file, link)
        watcher = self.watch(self.file, "--poll")
        self.assertEqual(watcher.line(), START)
        with open(link, "r+b") as f:
            text = f.read()
            f.seek(0)
            f.write(text.replace(b"NAME=Office suite", b"NAME=Office SUITE"))
        self.assertIn("Office SUITE", watcher.line())

    def test_refuses_what_it_cannot_watch(self):
        missing = os.path.join(self.dir, "missing.ini")
        empty = os.path.join(self.dir, "empty.ini")
        open(empty, "w").close()
        for args, message in [([missing], missing + ": No such file or directory"),
                              ([empty], empty + ": not a process file: it is empty")]:
            with self.subTest(args=args):
                result = subprocess.run([BINARY, "watch", *args], capture_output=True,
                                        text=True, timeout=60)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (2, "", "varnholt: " + message + "\n"))

    def test_help_names_it(self):
        result = subprocess.run([BINARY, "--help"], capture_output=True, text=True, timeout=60)
        self.assertIn("varnholt watch FILE... [--json] [--poll] [--stalled N] [--follow]\n", result.stdout)
        self.assertRegex(result.stdout, r"\n  watch FILE\.\.\. +a live view of the run")

    def test_command_doc_sample(self):
        with open(COMMAND_DOC) as f:
            command, shown = re.search(r"\$ varnholt watch (\S+) \| cat\n *(.*)\n",
                                       f.read()).groups()
        self.assertEqual(command, "examples/process.ini")
        watcher = self.watch(EXAMPLE)
        self.assertEqual(watcher.line(), shown)


def row(name, index, state, rest="", count=10):
    """A row of the many-runs view, its time since the last change as \d+s."""
    filled = 10 if index >= count else index * 10 // count
    status = re.match(r"  status \d+", rest)
    status, rest = (status.group(0), rest[status.end():]) if status else ("", rest)
    return re.compile(r"^%s  %d of %d \[%s%s\] %s%s  \d+[smhd] ago%s$" % (
        re.escape(name), index, count, "#" * filled, "-" * (10 - filled), state,
        re.escape(status), re.escape(rest)))


def make_fleet(top, layout):
    """Files under `top` from {relative path: (INDEX, INSTALLSTATUS, minutes old)}, None for
    one that is no process file."""
    for relative, state in layout.items():
        path = os.path.join(top, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if state is None:
            with open(path, "w") as f:
                f.write("no process file\n")
            continue
        index, status, age = state
        with open(EXAMPLE, "rb") as f:
            text = f.read().replace(b"INDEX=4", b"INDEX=%d" % index)
            text = text.replace(b"INSTALLSTATUS=0", b"INSTALLSTATUS=%d" % status)
        with open(path, "wb") as f:
            f.write(text)
        if age:
            old = time.time() - age * 60
            os.utime(path, (old, old))


class Fleet(unittest.TestCase):
    """watch over many runs, through a pipe and as JSON Lines."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnholt-fleet-")
        self.share = os.path.join(self.dir, "share")
        os.mkdir(self.share)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, relative):
        return os.path.join(self.share, relative)

    def cli(self, *args):
        result = subprocess.run([BINARY, *args], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def advance(self, relative):
        self.cli("progress", self.path(relative), "--redayinstall", "4")

    def finish(self, relative):
        self.cli("set", self.path(relative), "SYSTEM", "INDEX", "10")

    def watch(self, *args, env=None):
        watcher = Watcher(*args, env=env)
        self.addCleanup(watcher.stop)
        return watcher

    def test_a_folder_is_its_runs_and_a_pipe_gets_a_line_per_change_of_one(self):
        # The folder's *.ini files and its direct subfolders', each named by
        # as much of its path as tells it apart; no link, no other name, nothing
        # deeper.
        make_fleet(self.share, {"top.ini": (9, 0, 0), "pc1/process.ini": (4, 0, 0),
                                "pc2/process.ini": (7, 3, 0), "pc2/notes.txt": (1, 0, 0),
                                "pc3/deep/process.ini": (1, 0, 0), "pc4/RUN.INI": None})
        os.symlink(self.path("top.ini"), self.path("pc1/link.ini"))
        watcher = self.watch(self.share)
        first = [watcher.line() for _ in range(4)]
        for line, expected in zip(first, [row("top.ini", 9, "running", "  Clean-up and report"),
                                          row("pc1/process.ini", 4, "running", "  Office suite"),
                                          row("pc2/process.ini", 7, "running",
                                              "  status 3  Disk encryption"),
                                          re.compile(r"^RUN\.INI  unreadable: not a process file: "
                                                     r"it has no \[SYSTEM\] section$")]):
            self.assertRegex(line, expected)
        self.advance("pc1/process.ini")
        lines = watcher.until(lambda l: "  5 of 10" in l)
        self.assertTrue(all(l.startswith("pc1/process.ini  ") for l in lines), lines)
        for relative in ["top.ini", "pc1/process.ini", "pc2/process.ini"]:
            self.finish(relative)
            self.assertRegex(watcher.line(), row(relative, 10, "finished",
                                                 "  status 3" if "pc2" in relative else ""))
        make_fleet(self.share, {"pc4/RUN.INI": (10, 0, 0)})
        self.assertRegex(watcher.line(), row("RUN.INI", 10, "finished"))
        self.assertEqual(watcher.ended(), (0, b"", b""), "ends once every run has finished")

    def test_json_lines_stalled_and_follow(self):
        # A run unchanged for --stalled minutes is stalled until it changes;
        # --follow watches on past the end; the same file given twice is one
        # run.
        make_fleet(self.share, {"a/process.ini": (4, 0, 2), "b/process.ini": (4, 2, 0)})
        watcher = self.watch(self.path("a/process.ini"), self.path("b/process.ini"),
                             self.share, "--json", "--stalled", "1", "--follow")
        a, b = watch_json(watcher.line()), watch_json(watcher.line())
        self.assertEqual(a, {"file": self.path("a/process.ini"), "current_module": 4,
                             "COUNT": 10, "finished": False, "index_missing": False,
                             "NAME": "Office suite", "REDAYINSTALL": 1, "REBOOT_COUNT": 1,
                             "FIRST_REBOOT_COUNT": 1, "INSTALLSTATUS": 0, "stalled": True,
                             "changed_seconds_ago": a["changed_seconds_ago"]})
        self.assertGreaterEqual(a["changed_seconds_ago"], 120)
        self.assertEqual((b["stalled"], b["INSTALLSTATUS"]), (False, 2))
        self.advance("a/process.ini")
        a = watch_json(watcher.until(lambda l: json.loads(l)["current_module"] == 5)[0])
        self.assertEqual((a["file"], a["stalled"]), (self.path("a/process.ini"), False))
        self.finish("a/process.ini")
        self.finish("b/process.ini")
        self.assertTrue(all(watch_json(l)["finished"]
                            for l in watcher.until(lambda l: json.loads(l)["finished"] and
                                                   "b/process" in l)))
        with open(self.path("a/process.ini"), "w") as f:
            f.write("")
        self.assertEqual(watch_json(watcher.line()),
                         {"file": self.path("a/process.ini"),
                          "error": self.path("a/process.ini") + ": not a process file: it is "
                                                                "empty"})

    def test_one_file_with_stalled_is_a_row(self):
        make_fleet(self.share, {"one.ini": (4, 0, 0)})
        watcher = self.watch(self.path("one.ini"), "--stalled", "5")
        self.assertRegex(watcher.line(), row("one.ini", 4, "running", "  Office suite"))

    def test_folders_whose_watch_is_refused_are_polled(self):
        # A kernel past its inotify watches refuses the second folder on:
        # those are polled, and their changes still show.
        make_fleet(self.share, {"pc%d/process.ini" % i: (4, 0, 0) for i in range(3)})
        watcher = self.watch(self.share, "--json",
                             env=dict(os.environ, LD_PRELOAD=REFUSE_WATCHES,
                                      VARNHOLT_INOTIFY_WATCHES="1",
                                      ASAN_OPTIONS="verify_asan_link_order=0"))
        self.assertEqual(len([watcher.line() for _ in range(3)]), 3)
        for i in range(3):
            self.finish("pc%d/process.ini" % i)
            self.assertEqual(json.loads(watcher.line())["file"], self.path("pc%d/process.ini" % i))
        self.assertEqual(watcher.ended()[0], 0)

    def test_a_lost_event_queue_reads_every_run_again(self):
        # While watch is stopped, more events than the kernel queues: the
        # change of a run is past the overflow and sends no event of its own.
        make_fleet(self.share, {"process.ini": (4, 0, 0), "other.ini": (4, 0, 0)})
        with open("/proc/sys/fs/inotify/max_queued_events") as f:
            queued = int(f.read())
        watcher = self.watch(self.path("process.ini"), self.path("other.ini"))
        watcher.line(), watcher.line()
        os.kill(watcher.process.pid, signal.SIGSTOP)
        try:
            # Two names in turn, since the kernel folds an event into the
            # one before it when they are the same.
            noise = [self.path("noise0"), self.path("noise1")]
            for i in range(queued + 10):
                open(noise[i % 2], "w").close()
            self.finish("process.ini")
        finally:
            os.kill(watcher.process.pid, signal.SIGCONT)
        self.assertRegex(watcher.line(), row("process.ini", 10, "finished"))

    def test_refuses_what_it_cannot_watch(self):
        missing = os.path.join(self.dir, "missing")
        for args, message in [([self.share], "watch: no *.ini file in " + self.share),
                              ([self.share, missing], missing + ": No such file or directory"),
                              ([self.share, "--stalled", "0"],
                               "--stalled takes a number of minutes from 1")]:
            with self.subTest(args=args):
                result = subprocess.run([BINARY, "watch", *args], capture_output=True,
                                        text=True, timeout=60)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith("varnholt: " + message + "\n"),
                                result.stderr)


class Terminal(unittest.TestCase):
    """watch in a tmux pane of 60 columns: two rows redrawn in place."""

    COLUMNS = 60

    def setUp(self):
        if TMUX is None:
            if os.environ.get("VARNHOLT_REQUIRE_ALL_TESTS") == "1":
                self.fail("required, but cannot be set up: no tmux")
            self.skipTest("no tmux")
        self.dir = tempfile.mkdtemp(prefix="varnholt-watch-")
        self.file = os.path.join(self.dir, "process.ini")
        shutil.copy(EXAMPLE, self.file)
        self.socket = os.path.join(self.dir, "tmux")
        self.tmux("-u", "new-session", "-d", "-x", str(self.COLUMNS), "-y", "8",
                  "%s watch %s; echo EXIT=$?; sleep 600" % (BINARY, self.file))

    def tearDown(self):
        subprocess.run([TMUX, "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir)

    def tmux(self, *args):
        return subprocess.run([TMUX, "-S", self.socket, *args], check=True, capture_output=True,
                              text=True, timeout=60).stdout

    def screen_with(self, pattern):
        end = time.monotonic() + DEADLINE
        while True:
            screen = self.tmux("capture-pane", "-p")
            if re.search(pattern, screen, re.M):
                return screen
            if time.monotonic() > end:
                raise AssertionError("%r not on the screen:\n%s" % (pattern, screen))
            time.sleep(0.05)

    def test_redraws_in_place_as_the_run_advances(self):
        screen = self.screen_with(r"^Office suite")
        self.assertEqual(screen.splitlines()[:2],
                         ["module 4 of 10 [########------------] 0:00",
                          "Office suite  REDAYINSTALL=1 REBOOT_COUNT=1 FIRST_REBOOT_CO"])
        # The clock ticks without a change of the file.
        self.screen_with(r"^module 4 of 10 \[#{8}-{12}\] 0:0[1-9]$")
        for index in range(5, 10):
            subprocess.run([BINARY, "progress", self.file, "--redayinstall", "4"], check=True,
                           capture_output=True, timeout=60)
            screen = self.screen_with(r"^module %d of 10 \[#{%d}-*\] \d+:\d\d$"
                                      % (index, index * 2))
            rows = screen.rstrip("\n").split("\n")
            self.assertEqual(len([r for r in rows if r.startswith("module ")]), 1, screen)
            self.assertTrue(all(len(r) < self.COLUMNS for r in rows), screen)
        subprocess.run([BINARY, "progress", self.file, "--redayinstall", "4"], check=True,
                       capture_output=True, timeout=60)
        screen = self.screen_with(r"^EXIT=")
        rows = [r for r in screen.split("\n") if r]
        self.assertRegex(rows[0], FINISHED)
        self.assertEqual(rows[1:], ["EXIT=0"])

    def test_names_are_cut_to_the_columns_and_never_wrap(self):
        # Double-width characters take two columns and combining marks none:
        # a row cut by characters would wrap, leave a stale row at each
        # redraw, and let the file's author paint rows of their own; nor
        # may a NAME move the cursor or reorder its row.
        self.screen_with(r"^Office suite")
        wide, combining = "\u6f22" * 80, "e\u0301" * 80
        painter = "\x1b[1A\x1b[2Kmodule 9 of 10\u202e"
        for index, name, row in [(4, wide, "\u6f22" * 29), (5, combining, "e\u0301" * 59),
                                 (6, painter, "\\x1b[1A\\x1b[2Kmodule 9 of 10\\xe2\\x80\\xae  "
                                              "REDAYINSTALL=0 RE")]:
            with self.subTest(name=name[:2]):
                subprocess.run([BINARY, "set", self.file, str(index), "NAME", name], check=True,
                               capture_output=True, timeout=60)
                screen = self.screen_with("^" + re.escape(row[:2]))
                rows = screen.split("\n")
                self.assertRegex(rows[0], r"^module %d of 10 " % index)
                self.assertEqual(rows[1], row)
                self.assertEqual([r for r in rows[2:] if r], [], screen)
                subprocess.run([BINARY, "progress", self.file, "--redayinstall", "4"], check=True,
                               capture_output=True, timeout=60)
                screen = self.screen_with(r"^module %d of 10 " % (index + 1))
                self.assertEqual(len([r for r in screen.split("\n") if r]), 2, screen)


class FleetTerminal(unittest.TestCase):
    """watch over 20 runs in a tmux pane, advanced by other processes: one
    stalled, one with a status not 0, one unreadable."""

    COLUMNS, ROWS = 100, 24
    LOOK = ["pc03/process.ini", "pc07/process.ini", "pc12/process.ini"]

    def setUp(self):
        if TMUX is None:
            if os.environ.get("VARNHOLT_REQUIRE_ALL_TESTS") == "1":
                self.fail("required, but cannot be set up: no tmux")
            self.skipTest("no tmux")
        self.dir = tempfile.mkdtemp(prefix="varnholt-fleet-")
        self.share = os.path.join(self.dir, "share")
        layout = {"pc%02d/process.ini" % i: (4, 0, 0) for i in range(1, 21)}
        layout.update({self.LOOK[0]: (4, 0, 10), self.LOOK[1]: (6, 3, 0), self.LOOK[2]: None})
        make_fleet(self.share, layout)
        self.socket = os.path.join(self.dir, "tmux")
        subprocess.run([TMUX, "-S", self.socket, "-u", "new-session", "-d", "-x",
                        str(self.COLUMNS), "-y", str(self.ROWS),
                        "%s watch %s --stalled 5; printf EXIT=$?; sleep 600" % (BINARY, self.share)],
                       check=True, timeout=60)

    def tearDown(self):
        subprocess.run([TMUX, "-S", self.socket, "kill-server"], capture_output=True)
        shutil.rmtree(self.dir)

    def screen_with(self, pattern):
        end = time.monotonic() + DEADLINE
        while True:
            screen = subprocess.run([TMUX, "-S", self.socket, "capture-pane", "-p"], check=True,
                                    capture_output=True, text=True, timeout=60).stdout
            if re.search(pattern, screen, re.M):
                return screen.rstrip("\n").split("\n")
            if time.monotonic() > end:
                raise AssertionError("%r not on the screen:\n%s" % (pattern, screen))
            time.sleep(0.05)

    def run_all(self, *commands):
        """Runs the commands at once, each in a process of its own."""
        processes = [subprocess.Popen([BINARY, *c], stdout=subprocess.DEVNULL) for c in commands]
        self.assertEqual([p.wait(timeout=60) for p in processes], [0] * len(processes))

    def test_rows_that_fit_those_to_look_at_first_and_the_end(self):
        shown = min(20, self.ROWS - 2)  # the summary, and a row for the prompt
        if shown < 20:
            shown -= 1
        # The last line drawn, then the whole screen.
        rows = self.screen_with(r"^\+%d more$" % (20 - shown) if shown < 20 else r"^pc20/")
        self.assertEqual(rows[0], "0 finished, 19 running, 1 stalled, 1 status\u22600, "
                                  "1 unreadable")
        self.assertTrue(all(len(r) < self.COLUMNS for r in rows), rows)
        self.assertEqual(len(rows), shown + 1 + (shown < 20))
        names = [r.split("  ")[0] for r in rows[1:shown + 1]]
        others = ["pc%02d/process.ini" % i for i in range(1, 21)
                  if "pc%02d/process.ini" % i not in self.LOOK]
        self.assertEqual(names, (self.LOOK + others)[:shown])
        # Each row cut to the columns, never wrapped.
        self.assertEqual(rows[1], "pc03/process.ini  4 of 10 [####------] stalled  "
                                  "10m ago  Office suite"[:self.COLUMNS - 1].rstrip())
        self.assertRegex(rows[2], r"^pc07/process\.ini  6 of 10 \[######----\] running  status 3")
        self.assertRegex(rows[3], r"^pc12/process\.ini  unreadable: not a process file: it")
        # Runs advanced by other processes at once, the stalled one among them.
        self.run_all(*[["progress", os.path.join(self.share, "pc%02d/process.ini" % i),
                        "--redayinstall", "4"] for i in (1, 2, 3)])
        rows = self.screen_with(r"^pc02/process\.ini  5 of 10 ")
        self.screen_with(r"^0 finished, 19 running, 0 stalled, 1 status\u22600, 1 unreadable$")
        make_fleet(self.share, {self.LOOK[2]: (4, 0, 0)})
        self.run_all(*[["set", os.path.join(self.share, "pc%02d/process.ini" % i), "SYSTEM",
                        "INDEX", "10"] for i in range(1, 21)])
        rows = [r for r in self.screen_with(r"^EXIT=") if r]
        self.assertEqual(rows[0], "20 finished, 0 running, 0 stalled, 1 status\u22600, "
                                  "0 unreadable")
        self.assertEqual(rows[-1], "EXIT=0")
        self.assertTrue(all(re.search(r"\] finished  ", r) for r in rows[1:-1]
                            if not r.startswith("+")), rows)


class NarrowFleetTerminal(FleetTerminal):
    """The same in 60 columns and 10 rows, where not every run has a row."""

    COLUMNS, ROWS = 60, 10


if __name__ == "__main__":
    BINARY, EXAMPLE, COMMAND_DOC, REFUSE_WATCHES = map(os.path.abspath, sys.argv[1:5])
    TMUX = shutil.which("tmux")
    unittest.main(argv=sys.argv[:1], verbosity=2)
