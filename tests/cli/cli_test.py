"""The varnholt command on real files: each verb, its JSON, a whole run, and
every error leaving the file byte for byte as it was."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BINARY = None
EXAMPLE = None


class Cli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnholt-cli-")
        self.file = os.path.join(self.dir, "process.ini")
        shutil.copy(EXAMPLE, self.file)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_cli(self, *args):
        return subprocess.run([BINARY, *args], capture_output=True, text=True)

    def ok(self, *args):
        result = self.run_cli(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def json(self, *args):
        return json.loads(self.ok(*args, "--json"))

    def test_show_marks_the_current_module(self):
        out = self.ok("show", self.file)
        self.assertIn("> 4 Office suite", out)
        self.assertIn("  9 Clean-up and report", out)
        self.assertNotIn("Run finished", out)

    def test_show_json(self):
        shown = self.json("show", self.file)
        self.assertEqual(shown["SYSTEM"]["INDEX"], 4)
        self.assertEqual(shown["SYSTEM"]["LOG_FILE"], "C:\\Setup\\Logs\\rollout.log")
        self.assertFalse(shown["finished"])
        self.assertEqual(len(shown["modules"]), 10)
        self.assertEqual([m["index"] for m in shown["modules"] if m["current"]], [4])
        self.assertEqual(shown["modules"][1]["REBOOT_COUNT"], 1)

    def test_module_current_and_by_index(self):
        current = self.json("module", self.file)
        self.assertEqual(current["NAME"], "Office suite")
        self.assertEqual(current["TIMEOUT"], 3600)
        second = self.json("module", self.file, "2")
        self.assertEqual(second["index"], 2)
        self.assertEqual(second["COMMANDLINE"], "/install /quiet /norestart")
        self.assertEqual(second["REDAYINSTALL"], 3)
        self.assertIn("EXEPATH             C:\\Setup\\Packets\\runtime\\install.exe",
                      self.ok("module", self.file, "2"))

    def test_progress_runs_to_the_end(self):
        out = self.ok("progress", self.file, "--redayinstall", "3", "--reboot-count", "1")
        self.assertIn("stays at module 4 (Office suite)", out)
        out = self.ok("progress", self.file, "--redayinstall", "4", "--reboot-count", "1",
                      "--first-reboot-count", "2")
        self.assertIn("moved on to module 5 (PDF reader)", out)
        office = self.json("module", self.file, "4")
        self.assertEqual((office["REDAYINSTALL"], office["REBOOT_COUNT"],
                          office["FIRST_REBOOT_COUNT"]), (4, 1, 2))
        for expected in range(6, 11):
            self.ok("progress", self.file, "--redayinstall", "3")
            self.assertEqual(self.json("show", self.file)["SYSTEM"]["INDEX"], expected)
        shown = self.json("show", self.file)
        self.assertTrue(shown["finished"])
        self.assertEqual([m for m in shown["modules"] if m["current"]], [])
        self.assertIn("Run finished: INDEX 10 is past the last module.",
                      self.ok("show", self.file))

    def test_status(self):
        self.assertEqual(self.ok("status", self.file, "-1"), "INSTALLSTATUS=-1\n")
        self.assertEqual(self.json("show", self.file)["SYSTEM"]["INSTALLSTATUS"], -1)

    def test_help_and_version(self):
        self.assertIn("usage: varnholt show FILE", self.ok("--help"))
        self.assertRegex(self.ok("--version"), r"^varnholt \d+\.\d+\.\d+\n$")

    def test_errors_change_nothing(self):
        utf16 = os.path.join(self.dir, "unicode.ini")
        with open(utf16, "wb") as f:
            f.write("[SYSTEM]\r\nINDEX=0\r\n".encode("utf-16"))
        long_dir = os.path.join(self.dir, "d" * 200)
        os.mkdir(long_dir)
        too_long = os.path.join(long_dir, "p" * (257 - len(long_dir) - 1) + ".ini")
        self.assertGreater(len(too_long), 256)
        shutil.copy(EXAMPLE, too_long)
        missing = os.path.join(self.dir, "missing.ini")
        cases = [
            (["show", missing], 1, "missing.ini: No such file or directory"),
            (["progress", missing, "--redayinstall", "4"], 1, "No such file"),
            (["show", too_long], 1, "path longer than 256 characters"),
            (["status", utf16, "2"], 1, "unicode.ini: could not store the status"),
            (["progress", utf16, "--redayinstall", "4"], 1, "could not store the counters"),
            (["status", self.file, "abc"], 2, "'abc' is not a 32-bit integer"),
            (["status", self.file, "4294967296"], 2, "not a 32-bit integer"),
            (["module", self.file, "1x"], 2, "'1x' is not"),
            (["progress", self.file, "--redayinstall"], 2, "needs a value"),
            (["progress", self.file, "--reboot-count", "1"], 2, "needs --redayinstall"),
            (["status", self.file, "1", "--json"], 2, "--json goes with"),
            (["show", self.file, "--frobnicate"], 2, "unknown option"),
            (["show", self.file, "--reboot-count", "0"], 2, "counter options go with progress"),
            (["explode", self.file], 2, "usage:"),
            ([], 2, "usage:"),
        ]
        before = {p: open(p, "rb").read() for p in (self.file, utf16, too_long)}
        for args, code, message in cases:
            with self.subTest(args=args):
                result = self.run_cli(*args)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")
                for path, content in before.items():
                    self.assertEqual(open(path, "rb").read(), content, path)
        self.assertFalse(os.path.exists(missing))


if __name__ == "__main__":
    BINARY, EXAMPLE = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
