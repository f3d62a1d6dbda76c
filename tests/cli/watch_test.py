# SPDX-License-Identifier: MIT
"""varnholt watch while another process advances the run: through a pipe, as
JSON Lines, polling, and in a real terminal under tmux. Every wait is for the
expected output, with a deadline, never a fixed sleep."""
import json
import os
import re
import select
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import jsonschema

BINARY = EXAMPLE = COMMAND_DOC = TMUX = None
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

    def __init__(self, *args):
        self.process = subprocess.Popen([BINARY, "watch", *args], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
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
        return line.decode()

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
        self.assertIn("varnholt watch FILE [--json] [--poll]\n", result.stdout)
        self.assertRegex(result.stdout, r"\n  watch FILE +a live view of the run")

    def test_command_doc_sample(self):
        with open(COMMAND_DOC) as f:
            command, shown = re.search(r"\$ varnholt watch (\S+) \| cat\n *(.*)\n",
                                       f.read()).groups()
        self.assertEqual(command, "examples/process.ini")
        watcher = self.watch(EXAMPLE)
        self.assertEqual(watcher.line(), shown)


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


if __name__ == "__main__":
    BINARY, EXAMPLE, COMMAND_DOC = map(os.path.abspath, sys.argv[1:4])
    TMUX = shutil.which("tmux")
    unittest.main(argv=sys.argv[:1], verbosity=2)
