# SPDX-License-Identifier: MIT
"""The varnholt command on real files: each verb and its JSON, a whole run,
every trap that check reports, and every failure naming the file and the
reason while it leaves the file byte for byte as it was."""
import errno
import json
import os
import pty
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

import jsonschema

BINARY = EXAMPLE = README = COMMAND_DOC = FAIL_RENAME = None
SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cli", "schema",
                      "varnholt.schema.json")
ALL_REQUIRED = os.environ.get("VARNHOLT_REQUIRE_ALL_TESTS") == "1"


def Printable(text):
    """A text as the command's text output shows it: control characters (C0,
    DEL, C1) and bidirectional controls as \\xNN of their UTF-8 bytes."""
    return re.sub("[\x00-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]",
                  lambda m: "".join("\\x%02x" % b for b in m.group().encode()), text)


class Cli(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="varnholt-cli-")
        self.file = os.path.join(self.dir, "process.ini")
        shutil.copy(EXAMPLE, self.file)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def run_cli(self, *args, env=None, stdout=subprocess.PIPE):
        return subprocess.run([BINARY, *args], stdout=stdout, stderr=subprocess.PIPE,
                              text=True, errors="surrogateescape", env=env, timeout=60)

    def ok(self, *args):
        result = self.run_cli(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def json(self, *args):
        lines = self.json_lines(self.ok(*args, "--json"), args[0])
        return lines[0] if len(lines) == 1 else lines

    def json_lines(self, out, verb):
        """Every line of `out` as JSON, each checked against the verb's shape
        in the repository's schema."""
        self.assertTrue(out.endswith("\n"), out)
        with open(SCHEMA) as f:
            schema = json.load(f)
        shape = dict(schema, **{"$ref": "#/$defs/" + verb})
        lines = [json.loads(line) for line in out.splitlines()]
        for line in lines:
            jsonschema.validate(line, shape, cls=jsonschema.Draft202012Validator)
        return lines

    def write(self, name, content):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(content.encode("latin-1") if isinstance(content, str) else content)
        return path

    def bytes_of(self, path):
        with open(path, "rb") as f:
            return f.read()

    def needs(self, condition, why):
        if not condition:
            if ALL_REQUIRED:
                self.fail("required, but cannot be set up: " + why)
            self.skipTest(why)

    # show

    def test_show_marks_the_current_module(self):
        out = self.ok("show", self.file)
        self.assertIn("> 4 Office suite", out)
        self.assertIn("  9 Clean-up and report", out)
        self.assertNotIn("Run finished", out)
        shown = self.json("show", self.file)
        self.assertEqual(shown["SYSTEM"]["INDEX"], 4)
        self.assertEqual(shown["SYSTEM"]["LOG_FILE"], "C:\\Setup\\Logs\\rollout.log")
        self.assertEqual((shown["current_module"], shown["finished"]), (4, False))
        self.assertEqual([m["index"] for m in shown["modules"]], list(range(10)))
        self.assertEqual([m["index"] for m in shown["modules"] if m["current"]], [4])
        self.assertEqual(shown["modules"][1]["REBOOT_COUNT"], 1)

    def test_show_lists_modules_to_count_and_collapses_missing_sections(self):
        path = self.write("gaps.ini", "[SYSTEM]\nCOUNT=2147483647\nINDEX=7\n[3]\nNAME=x\n"
                                      "[99999999999]\n[-1]\nNAME=minus\n")
        out = self.ok("show", path)  # ends at once, with one line per run
        self.assertEqual(re.findall(r"^(?:  |> )(\S+ .*)$", out, re.M)[-5:],
                         ["0-2 (no sections)", "3" + " " * 10 + "x" + " " * 33 + "0" + " " * 12 +
                          "0" + " " * 18 + "0", "4-6 (no sections)",
                          "7 (no section)", "8-2147483646 (no sections)"])
        self.assertIn("> 7 (no section)", out)
        self.assertNotIn("minus", out)
        modules = self.json("show", path)["modules"]
        self.assertEqual(modules[0], {"from": 0, "to": 2, "section": None})
        self.assertEqual((modules[1]["NAME"], modules[1]["section"]), ("x", "3"))
        # A module without a section has every key, with the defaults it reads as.
        self.assertEqual(set(modules[3]), set(modules[1]))
        self.assertEqual((modules[3]["index"], modules[3]["current"], modules[3]["section"]),
                         (7, True, None))
        self.assertEqual((modules[3]["NAME"], modules[3]["TIMEOUT"]), ("", 0))
        self.assertEqual(modules[-1], {"from": 8, "to": 2147483646, "section": None})

    def test_show_aligns_columns_by_the_characters_shown(self):
        path = self.write("wide.ini", b"[SYSTEM]\nINDEX=0\nCOUNT=3\n[0]\nNAME=B\xc3\xbcro\xe2\x82\xac\n"
                                      b"TYPE=\xc3\xa9\n[1]\nNAME=a\x01\n[2]\nNAME=plain\n")
        rows = [line for line in self.ok("show", path).splitlines() if line[2:3].isdigit()]
        self.assertEqual(len(rows), 3)
        # The three counters start where they do in a row of plain ASCII.
        columns = {tuple(m.start() for m in re.finditer(r"\S+", row))[-3:] for row in rows}
        self.assertEqual(len(columns), 1, rows)
        self.assertEqual(rows[0].index("\u00e9"), 30)  # TYPE: after "> 0 " and NAME's 26
        # A long name and ten-digit indexes widen their columns for every row.
        path = self.write("long.ini", "[SYSTEM]\nINDEX=999999999\nCOUNT=1000000000\n[7]\nNAME=" +
                          "n" * 40 + "\nTYPE=MSI\n[999999999]\nNAME=last\nTYPE=EXE\nREBOOT_COUNT=12\n")
        out = self.ok("show", path)
        rows = [line for line in out.splitlines() if re.match(r"^(  |> )\d+\s+\S", line)
                and "(no section" not in line]
        self.assertEqual(len(rows), 2, out)
        starts = {tuple(m.start() for m in re.finditer(r"\S+", row.replace("> ", "  ")))
                  for row in rows}
        self.assertEqual(len(starts), 1, rows)
        header = next(line for line in out.splitlines() if line.startswith("  #"))
        self.assertEqual(header.index("NAME"), rows[0].index("n" * 40))

    def test_values_escaped_in_text_exact_in_json(self):
        path = self.write("bytes.ini", b"[SYSTEM]\r\nCOUNT=1\r\nINDEX=0\r\nHOTKEY=a\x1b[2Jb\tc\r\n"
                                       b"[0]\r\nNAME=B\xc3\xbcro\r\nTYPE=caf\xe9 \xed\xa0\x80\r\n")
        out = self.ok("show", path)
        self.assertIn("a\\x1b[2Jb\\x09c", out)
        self.assertNotIn("\x1b", out)
        self.assertIn("> 0 B\u00fcro", out)
        shown = self.json("show", path)
        self.assertEqual(shown["SYSTEM"]["HOTKEY"], "a\x1b[2Jb\tc")
        name, kind = shown["modules"][0]["NAME"], shown["modules"][0]["TYPE"]
        self.assertEqual(name, "B\u00fcro")
        self.assertEqual(kind, "caf\udce9 \udced\udca0\udc80")
        self.assertEqual(kind.encode("utf-8", "surrogateescape"), b"caf\xe9 \xed\xa0\x80")
        raw = self.ok("module", path, "0", "--json")
        self.assertIn('"NAME":"B\u00fcro"', raw)
        self.assertIn('"TYPE":"caf\\udce9 \\udced\\udca0\\udc80"', raw)

    def test_c1_and_bidirectional_controls_are_escaped(self):
        # C1 controls start terminal sequences; overrides and isolates
        # reorder the line. Text shows both as \xNN; JSON writes C1 as \u00NN
        # and keeps every other valid character as it is.
        c1, rlo, lri, pdi = b"\xc2\x9b", b"\xe2\x80\xae", b"\xe2\x81\xa6", b"\xe2\x81\xa9"
        name = b"a" + c1 + b"2J\x9bb\xc2\xa0 " + rlo + b"exe." + lri + b"i" + pdi + b"\xe2\x80\xaa"
        key = b"NAME" + c1 + rlo
        path = self.write("c1.ini", b"[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]\nNAME=" + name + b"\n"
                                    + key + b"=1\n[" + rlo + b"x\xc2\x85]\nK=v\n")
        escaped = ("a\\xc2\\x9b2J\\x9bb\u00a0 \\xe2\\x80\\xaeexe.\\xe2\\x81\\xa6i"
                   "\\xe2\\x81\\xa9\\xe2\\x80\\xaa")
        section = rlo + b"x\xc2\x85"
        raw_controls = "[\x80-\x9f\u202a-\u202e\u2066-\u2069]"
        for args, shown, kept in [
                (["get", path, "0", "NAME"], escaped, name), (["show", path], escaped, name),
                (["module", path, "0"], escaped, name),
                (["check", path], "NAME\\xc2\\x9b\\xe2\\x80\\xae", key),
                (["list", path], "[\\xe2\\x80\\xaex\\xc2\\x85]", section),
                (["list", path, "0"], "NAME\\xc2\\x9b\\xe2\\x80\\xae=1", key)]:
            with self.subTest(args=args):
                out = self.run_cli(*args).stdout
                self.assertIn(shown, out)
                self.assertNotRegex(out, raw_controls)
                self.assertNotRegex(out, "[\udc80-\udcff]")  # whole characters escaped
                out = self.run_cli(*args, "--json").stdout
                self.assertNotRegex(out, "[\x80-\x9f]")
                self.assertRegex(out, r"\\u009b|\\u0085")
                text = json.dumps(self.json_lines(out, args[0]), ensure_ascii=False)
                self.assertIn(json.dumps(kept.decode("utf-8", "surrogateescape"),
                                         ensure_ascii=False)[1:-1], text)

    def test_hostile_names_are_data_through_every_verb(self):
        # Names that a shell would expand, glob or split, and names with
        # control characters: every verb takes them as they are, runs
        # nothing, and shows them escaped.
        names = ["$(touch pwned)", "`touch pwned`", "$HOME", "~root", "{a,b}", "$((1+1))", "*",
                 "a b", "a:b", "f(x)", "t\tab", "e\x1b[2J", "c\x9b1", "r\u202eid"]
        raw = re.compile("[\x00-\x09\x0b-\x1f\x7f-\x9f\u202a-\u202e\u2066-\u2069]")
        run = lambda *args: subprocess.run([BINARY, *args], cwd=self.dir, capture_output=True,
                                           text=True, errors="surrogateescape",
                                           timeout=1 if args[0] == "watch" else 60)
        for name in names:
            with self.subTest(name=name):
                path = os.path.join(self.dir, name + ".ini")
                text = "[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]\nNAME=%s\n" % name
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
                outputs = [run("set", "--any-key", path, name, name, name), run("get", path, name, name),
                           run("list", path), run("list", path, name), run("check", path),
                           run("show", path, path), run("module", path), run("status", path, path),
                           run("status", "--set", "3", path),
                           run("progress", path, "--reboot-count", "1"),
                           run("unset", path, name, name), run("unset", path, name, name)]
                self.assertEqual([o.returncode for o in outputs],
                                 [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1], [o.stderr for o in outputs])
                self.assertEqual(outputs[1].stdout.rstrip("\n"), Printable(name))
                for o in outputs:
                    self.assertIsNone(raw.search(o.stdout + o.stderr), o.stdout + o.stderr)
                self.assertIn(Printable(name), outputs[6].stdout)
                self.assertEqual(json.loads(run("module", path, "--json").stdout)["NAME"], name)
                try:  # watch's first line, then it waits for a change
                    run("watch", path)
                    self.fail("watch ended on a run that is not finished")
                except subprocess.TimeoutExpired as waiting:
                    line = waiting.stdout
                line = line.decode("utf-8", "surrogateescape") if isinstance(line, bytes) else line
                self.assertIn(Printable(name), line)
                self.assertIsNone(raw.search(line), line)
                self.assertEqual(sorted(os.listdir(self.dir)), sorted(["process.ini"] + [
                    n + ".ini" for n in names[:names.index(name) + 1]]))

    # module

    def test_module_current_and_by_index(self):
        current = self.json("module", self.file)
        self.assertEqual((current["index"], current["current"]), (4, True))
        self.assertEqual((current["NAME"], current["TIMEOUT"]), ("Office suite", 3600))
        self.assertEqual(self.json("module", self.file, "4"), current)
        self.assertIn("Module 4 (current) of", self.ok("module", self.file, "4"))
        self.assertIn("Module 3 of", self.ok("module", self.file, "3"))
        second = self.json("module", self.file, "2")
        self.assertEqual((second["index"], second["current"], second["section"]), (2, False, "2"))
        self.assertEqual(second["COMMANDLINE"], "/install /quiet /norestart")
        self.assertEqual(second["REDAYINSTALL"], 3)
        self.assertIn("EXEPATH             C:\\Setup\\Packets\\runtime\\install.exe",
                      self.ok("module", self.file, "2"))
        self.assertIn("No section [10]: every value is its default.",
                      self.ok("module", self.file, "10"))
        self.assertIsNone(self.json("module", self.file, "10")["section"])
        self.assertNotIn("No section", self.ok("module", self.file, "--", "-0"))
        # A module no run of 10 reaches says so; the current one is in the run.
        for index in ["99", "10", "-1"]:
            with self.subTest(index=index):
                self.assertIn("  Module %s is outside the run: 0 to COUNT-1 (COUNT is 10).\n"
                              % index, self.ok("module", self.file, "--", index))
        for index in ["0", "9"]:
            self.assertNotIn("outside", self.ok("module", self.file, index))
        self.ok("set", self.file, "SYSTEM", "INDEX", "10")
        self.assertNotIn("outside", self.ok("module", self.file, "10"))

    def test_fields_in_the_order_the_records_declare_them(self):
        system = ["INDEX", "COUNT", "LOG_FILE", "HOTKEY", "DEBUG", "LANGUAGEID",
                  "RUN_BEGINTEST", "RUN_ENDTEST", "INSTALLSTATUS"]
        module = ["GROUP", "NAME", "ID", "HARDID", "DESCRIPTION", "EXEPATH", "PACKETNAME",
                  "PACKETPATH", "TYPE", "TIMEOUT", "FIRST_TIMEOUT", "RESULTVALUE", "LOGFILE",
                  "VERSION", "COMMANDLINE", "SELECTPATH",
                  "REBOOT_COUNT", "FIRST_REBOOT_COUNT", "REDAYINSTALL"]
        self.assertEqual(list(self.json("show", self.file)["SYSTEM"]), system)
        self.assertEqual(list(self.json("module", self.file))[3:], module)
        for args, keys in [(["show", self.file], system), (["module", self.file], module)]:
            shown = re.findall(r"^  ([A-Z_]+) ", self.ok(*args), re.M)
            self.assertEqual(shown, keys)

    def test_outside_the_run_show_and_module_name_the_section_read(self):
        read = "The current-module functions still read and write section [{}].\n"
        lacks = ("The current-module functions read section [{}], which the file lacks: "
                 "every value is its default.\n")
        cases = [
            ("[SYSTEM]\nCOUNT=1\nINDEX=1\n[0]\nNAME=a\n",
             "Run finished: INDEX 1 is past the last module.\n" + lacks.format(1)),
            # progress on a finished run writes the [COUNT] section it reads.
            ("[SYSTEM]\nCOUNT=1\nINDEX=1\n[0]\nNAME=a\n[1]\nREDAYINSTALL=1\n",
             "Run finished: INDEX 1 is past the last module.\n" + read.format(1)),
            ("[SYSTEM]\nCOUNT=1\n[-1]\nNAME=m\n",
             "No INDEX: the current module is section -1.\n" + read.format(-1)),
            ("[SYSTEM]\nCOUNT=1\nINDEX=\n",
             "No INDEX: the current module is section -1.\n" + lacks.format(-1)),
            ("[SYSTEM]\nCOUNT=1\nINDEX=-3\n", "INDEX -3 is before the first module.\n" +
             lacks.format(-3)),
        ]
        for text, said in cases:
            with self.subTest(text=text):
                path = self.write("outside.ini", text)
                self.assertIn(said, self.ok("show", path))
                self.assertIn(said, self.ok("module", path))
                self.assertNotIn(said, self.ok("module", path, "0"))
        self.assertNotIn("current-module functions", self.ok("show", self.file))

    # several files

    def test_show_and_status_take_several_files_as_json_lines(self):
        finished = self.write("done.ini", "[SYSTEM]\nCOUNT=1\nINDEX=1\nINSTALLSTATUS=3\n[0]\nNAME=a\n")
        missing = os.path.join(self.dir, "missing.ini")
        for verb in ["show", "status"]:
            with self.subTest(verb=verb):
                result = self.run_cli(verb, self.file, missing, finished, "--json")
                self.assertEqual(result.returncode, 2, "the worst of the files wins")
                lines = self.json_lines(result.stdout, verb)
                self.assertEqual([line["file"] for line in lines], [self.file, missing, finished])
                self.assertEqual([(line["current_module"], line["finished"])
                                  for line in lines[::2]], [(4, False), (1, True)])
                self.assertEqual(lines[1]["error"],
                                 {"errno": errno.ENOENT, "message": "No such file or directory"})
                self.assertEqual(lines[2]["SYSTEM"]["INSTALLSTATUS"], 3)
                self.assertEqual(result.stderr.splitlines(), [
                    "varnholt: " + missing + ": No such file or directory",
                    self.file + ": at module 4 of 10 (Office suite), INSTALLSTATUS 0",
                    missing + ": not read",
                    finished + ": finished, INDEX 1 of 1, INSTALLSTATUS 3",
                    "3 files: 1 finished, 1 running, 1 not read"])
                one = self.run_cli(verb, self.file, "--json")
                self.assertEqual(len(one.stdout.splitlines()), 1)
                self.assertEqual(one.stderr, "" if verb == "show" else
                                 self.file + ": at module 4 of 10 (Office suite), INSTALLSTATUS 0\n")
        self.assertEqual(self.ok("status", self.file, finished),
                         self.file + ": INSTALLSTATUS=0\n" + finished + ": INSTALLSTATUS=3\n")
        self.assertEqual(self.ok("status", self.file), "INSTALLSTATUS=0\n")
        # Only --set stores: a file named like a number, as a glob brings it
        # in, never turns a read into a write. The form that stored in 1.2.0
        # is refused, naming the one that stores now.
        shutil.copy(finished, os.path.join(self.dir, "5"))
        run = lambda *args: subprocess.run([BINARY, "status", *args], cwd=self.dir, text=True,
                                           capture_output=True, timeout=60)
        before = self.bytes_of(self.file)
        for second in ["5", "-1", "+5", " 5", "", "9x"]:
            with self.subTest(second=second):
                refused = run("process.ini", second)
                self.assertEqual((refused.returncode, refused.stdout), (2, ""))
                self.assertTrue(refused.stderr.startswith(
                    "varnholt: status FILE N no longer stores: status --set N FILE does; a file "
                    "named '%s' is read as ./%s\nusage: " % (second, second)), refused.stderr)
                self.assertEqual(self.bytes_of(self.file), before)
        self.assertEqual(run("process.ini", "./5").stdout,
                         "process.ini: INSTALLSTATUS=0\n./5: INSTALLSTATUS=3\n")
        self.assertEqual(run("process.ini", "5", "5").stdout,
                         "process.ini: INSTALLSTATUS=0\n5: INSTALLSTATUS=3\n5: INSTALLSTATUS=3\n")
        self.assertEqual(run("--set", "5", "process.ini").stdout, "INSTALLSTATUS=5\n")
        self.assertEqual(run("--set=7", "./5").stdout, "INSTALLSTATUS=7\n")
        self.assertEqual(self.ok("status", self.file), "INSTALLSTATUS=5\n")
        shown = self.ok("show", self.file, finished)
        self.assertEqual(shown.count("Process file "), 2)
        self.assertIn("Run finished: INDEX 1 is past the last module.\n", shown)

    def test_with_json_every_file_gets_its_line(self):
        missing = os.path.join(self.dir, "missing.ini")
        plain = self.write("plain.ini", "[Other]\nX=1\n")
        unread = [(missing, errno.ENOENT, "No such file or directory"),
                  (self.dir, errno.EISDIR, "Is a directory"),
                  (plain, None, "not a process file: it has no [SYSTEM] section")]
        for verb, files in [("show", unread), ("status", unread), ("module", unread),
                            ("check", unread[:2])]:
            for path, number, message in files:
                with self.subTest(verb=verb, path=path):
                    result = self.run_cli(verb, "--json", path)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(self.json_lines(result.stdout, verb), [
                        {"file": path, "error": {"errno": number, "message": message}}])
                    self.assertEqual(result.stderr.splitlines()[0],
                                     "varnholt: %s: %s" % (path, message))
        # In the order of the operands, the ones read among them.
        result = self.run_cli("module", "--json", missing, "2")
        self.assertEqual(result.returncode, 2)
        result = self.run_cli("show", "--json", missing, self.file, plain)
        self.assertEqual([(line["file"], "error" in line)
                          for line in self.json_lines(result.stdout, "show")],
                         [(missing, True), (self.file, False), (plain, True)])

    def test_every_json_output_has_the_shape_of_the_schema(self):
        gaps = self.write("gaps.ini", "[SYSTEM]\nCOUNT=5\nINDEX=9\n[1]\nNAME=x\n[9]\nX\n")
        for args in [["show", self.file], ["show", gaps], ["module", self.file],
                     ["module", gaps, "7"], ["status", self.file], ["get", self.file, "0", "NAME"],
                     ["check", self.file], ["list", self.file], ["list", gaps, "9"]]:
            with self.subTest(args=args):
                self.json(*args)  # checked against the schema
        result = self.run_cli("check", gaps, "--json")
        self.json_lines(result.stdout, "check")
        result = self.run_cli("get", gaps, "0", "NAME", "--json")
        self.assertEqual(self.json_lines(result.stdout, "get")[0]["found"], False)
        # Each verb that takes --json has its shape in the schema.
        with open(SCHEMA) as f:
            shapes = json.load(f)["$defs"]
        verbs = re.findall(r"varnholt (\w+) .*\[--json\]", self.ok("--help"))
        self.assertEqual([v for v in verbs if v not in shapes], [])

    # list and unset

    def test_list_shows_sections_and_keys_as_stored(self):
        path = self.write("list.ini", b"[SYSTEM]\r\nCOUNT=1\r\n[0]\r\nNAME=\"a b\"\r\nX\r\n"
                                      b" name = c\r\n[other]\r\nK=\x1b\r\n[0]\r\nNAME=d\r\n[2\r\nY=1\r\n")
        self.assertEqual(self.ok("list", path),
                         "1: [SYSTEM]\n3: [0]\n7: [other]\n9: [0]  (not read: line 3 answers)\n")
        self.assertEqual(self.ok("list", path, " 0 "),
                         "3: [0]\n"
                         "4:   NAME=\"a b\"\n"
                         "5:   X  (reads as missing: no '=')\n"
                         "6:   name=c  (not read: line 4 answers)\n"
                         "9: [0]\n"
                         "10:   NAME=d  (not read: an earlier section of this name answers)\n"
                         "11:   [2  (skipped: a header without ']'; the lines after it stay in "
                         "[0])\n"
                         "12:   Y=1  (not read: an earlier section of this name answers)\n")
        self.assertEqual(self.ok("list", path, "other"), "7: [other]\n8:   K=\\x1b\n")
        keys = self.json("list", path, "0")
        self.assertEqual(keys["keys"][:2], [{"key": "NAME", "line": 4, "stored": "\"a b\"",
                                             "read": True},
                                            {"key": "X", "line": 5, "stored": None,
                                             "read": False}])
        self.assertEqual([k["read"] for k in keys["keys"]], [True, False, False, False, False])
        sections = self.json("list", path)["sections"]
        self.assertEqual([(s["section"], s["line"], s["read"]) for s in sections],
                         [("SYSTEM", 1, True), ("0", 3, True), ("other", 7, True), ("0", 9, False)])
        result = self.run_cli("list", path, "none")
        self.assertEqual((result.returncode, result.stderr),
                         (1, "varnholt: " + path + ": no section [none]\n"))

    def test_list_null_prints_the_names_raw_each_ended_by_nul(self):
        # The shell completion reads these: every name of the text output, as
        # stored, and none that a NUL byte inside would split in two.
        path = self.write("names.ini", b"[SYSTEM]\r\nA=1\r\nK\x00X=2\r\n[$(x) y]\r\nK\x1b=3\r\n"
                                       b"NOEQ\r\n[n\x00ul]\r\n[system]\r\nb=4\r\n")
        for args, out in [((path,), b"SYSTEM\0$(x) y\0system\0"),
                          ((path, "SYSTEM"), b"A\0b\0"),
                          ((path, "$(x) y"), b"K\x1b\0NOEQ\0")]:
            with self.subTest(args=args):
                result = subprocess.run([BINARY, "list", *args, "--null"], capture_output=True)
                self.assertEqual((result.returncode, result.stdout, result.stderr), (0, out, b""))
        result = self.run_cli("list", path, "none", "--null")
        self.assertEqual((result.returncode, result.stdout), (1, ""))
        result = self.run_cli("list", path, "--null", "--json")
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertIn("varnholt: list takes --json or --null, not both\n", result.stderr)

    def test_unset_removes_every_copy_and_keeps_every_other_byte(self):
        text = (b"; roll-out\r\n[SYSTEM]\r\nCOUNT=2\r\n[0]\r\nNAME=a\r\nTIMEOUT=5\r\n timeout = 6\r\n"
                b"TIMEOUT\r\n; kept\r\n[1]\r\nNAME=b\r\n[0]\r\nTIMEOUT=7\r\nNAME=c")
        cases = [
            (["0", "timeout"], "timeout in [0] removed: 4 lines\n",
             b"; roll-out\r\n[SYSTEM]\r\nCOUNT=2\r\n[0]\r\nNAME=a\r\n; kept\r\n[1]\r\nNAME=b\r\n"
             b"[0]\r\nNAME=c"),
            (["0", "NAME"], "NAME in [0] removed: 2 lines\n",
             b"; roll-out\r\n[SYSTEM]\r\nCOUNT=2\r\n[0]\r\nTIMEOUT=5\r\n timeout = 6\r\n"
             b"TIMEOUT\r\n; kept\r\n[1]\r\nNAME=b\r\n[0]\r\nTIMEOUT=7"),
            (["--section", "0"], "[0] removed: 2 sections\n",
             b"; roll-out\r\n[SYSTEM]\r\nCOUNT=2\r\n[1]\r\nNAME=b"),
            ([" 1 ", "--section"], "[1] removed: 1 section\n",
             b"; roll-out\r\n[SYSTEM]\r\nCOUNT=2\r\n[0]\r\nNAME=a\r\nTIMEOUT=5\r\n timeout = 6\r\n"
             b"TIMEOUT\r\n; kept\r\n[0]\r\nTIMEOUT=7\r\nNAME=c"),
        ]
        for args, out, after in cases:
            with self.subTest(args=args):
                path = self.write("unset.ini", text)
                self.assertEqual(self.ok("unset", path, *args), out)
                self.assertEqual(self.bytes_of(path), after)
        path = self.write("unset.ini", text)
        for args, message in [(["0", "ID"], "no key ID in [0]"),
                              (["--section", "2"], "no section [2]")]:
            with self.subTest(args=args):
                result = self.run_cli("unset", path, *args)
                self.assertEqual((result.returncode, result.stderr),
                                 (1, "varnholt: " + path + ": " + message + "\n"))
                self.assertEqual(self.bytes_of(path), text)
        utf16 = self.write("unicode.ini", "[SYSTEM]\r\nK=1\r\n".encode("utf-16"))
        result = self.run_cli("unset", utf16, "SYSTEM", "K")
        self.assertEqual(result.returncode, 2)
        self.assertIn("UTF-16", result.stderr)

    # progress and status

    def counters(self, index):
        m = self.json("module", self.file, str(index))
        return m["REDAYINSTALL"], m["REBOOT_COUNT"], m["FIRST_REBOOT_COUNT"]

    def test_progress_keeps_counters_not_given(self):
        out = self.ok("progress", self.file, "--redayinstall", "3", "--reboot-count=1")
        self.assertEqual(out, "module 4 (Office suite): stored REDAYINSTALL=3 REBOOT_COUNT=1 "
                              "FIRST_REBOOT_COUNT=1\nstays at module 4 (Office suite)\n")
        self.assertEqual(self.counters(4), (3, 1, 1))
        self.ok("progress", self.file, "--first-reboot-count", "0")
        self.assertEqual(self.counters(4), (3, 1, 0))

    def test_progress_runs_to_the_end(self):
        out = self.ok("progress", self.file, "--redayinstall", "4")
        self.assertIn("moved on to module 5 (PDF reader)", out)
        self.assertEqual(self.counters(4), (4, 1, 1))
        for expected in range(6, 11):
            out = self.ok("progress", self.file, "--redayinstall=3")
            self.assertEqual(self.json("show", self.file)["SYSTEM"]["INDEX"], expected)
        self.assertEqual(out, "module 9 (Clean-up and report): stored REDAYINSTALL=3 "
                              "REBOOT_COUNT=0 FIRST_REBOOT_COUNT=0\n"
                              "moved on past the last module: the run is finished\n")
        # A finished run still stores, as the library does, and says it is finished.
        out = self.ok("progress", self.file, "--redayinstall=1")
        self.assertEqual(out, "Run finished: INDEX 10 is past the last module.\n"
                              "module 10: stored REDAYINSTALL=1 REBOOT_COUNT=0 "
                              "FIRST_REBOOT_COUNT=0\nstays at module 10\n")
        shown = self.json("show", self.file)
        self.assertTrue(shown["finished"])
        self.assertEqual([m for m in shown["modules"] if m["current"]], [])
        self.assertIn("Run finished: INDEX 10 is past the last module.",
                      self.ok("show", self.file))

    def test_without_index_the_current_module_is_section_minus_one(self):
        note = "No INDEX: the current module is section -1.\n"
        # A row's expected output: its whole text, or parts of it.
        for verb, text, options, expected in [
                ("show", "[SYSTEM]\nCOUNT=2\n[-1]\nNAME=minus\n[0]\nNAME=zero\n", [],
                 [note, "  0 zero"]),
                ("module", "[SYSTEM]\nCOUNT=1\n[-1]\nNAME=minus\n", [],
                 [note, "Module -1 (current) of", "NAME                minus"]),
                ("progress", "[SYSTEM]\r\nCOUNT=2\r\n[0]\r\nNAME=zero\r\n", ["--redayinstall", "4"],
                 note + "module -1: stored REDAYINSTALL=4 REBOOT_COUNT=0 "
                 "FIRST_REBOOT_COUNT=0\nmoved on to module 0 (zero)\n")]:
            with self.subTest(verb=verb):
                path = self.write("noindex.ini", text)
                out = self.ok(verb, path, *options)
                if isinstance(expected, str):
                    self.assertEqual(out, expected)
                for part in expected if isinstance(expected, list) else []:
                    self.assertIn(part, out)
                if verb != "progress":
                    self.assertNotIn("No INDEX", self.ok(verb, self.file))
        shown = self.json("show", self.write("noindex.ini", "[SYSTEM]\nCOUNT=2\n[-1]\n[0]\n"))
        self.assertEqual((shown["SYSTEM"]["INDEX"], shown["current_module"]), (0, -1))
        self.assertEqual([m for m in shown["modules"] if m["current"]], [])

    def test_failed_progress_puts_back_what_it_changed(self):
        before = self.bytes_of(self.file)
        env = dict(os.environ, LD_PRELOAD=FAIL_RENAME,
                   ASAN_OPTIONS="verify_asan_link_order=0")
        # The second of the three counter writes fails; the first is put back.
        for failing, outcome in [("2", "the file is as it was"),
                                 ("2-", "the file is not as it was; REDAYINSTALL of [4] is '4', "
                                        "was '1'")]:
            with self.subTest(failing=failing):
                env["VARNHOLT_FAIL_RENAMES"] = failing
                result = self.run_cli("progress", self.file, "--redayinstall", "4", env=env)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr,
                                 "varnholt: %s: the counters were not stored: No space left on "
                                 "device; %s\n" % (self.file, outcome))
                if failing == "2":
                    self.assertEqual(self.bytes_of(self.file), before)
        self.assertEqual(self.counters(4), (4, 1, 1))

    def test_progress_at_the_largest_index_stores_and_stays(self):
        path = self.write("last.ini", "[SYSTEM]\r\nINDEX=2147483647\r\nCOUNT=3\r\n")
        result = self.run_cli("progress", path, "--redayinstall", "4", "--reboot-count", "2")
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertEqual(result.stderr,
                         "varnholt: %s: module 2147483647: stored REDAYINSTALL=4 REBOOT_COUNT=2 "
                         "FIRST_REBOOT_COUNT=0, but INDEX 2147483647 is the largest index: the "
                         "run cannot move on\n" % path)
        self.assertEqual(self.bytes_of(path),
                         b"[SYSTEM]\r\nINDEX=2147483647\r\nCOUNT=3\r\n[2147483647]\r\n"
                         b"REDAYINSTALL=4\r\nREBOOT_COUNT=2\r\nFIRST_REBOOT_COUNT=0\r\n")

    def test_status(self):
        self.assertEqual(self.ok("status", "--set", "-1", self.file), "INSTALLSTATUS=-1\n")
        self.assertEqual(self.json("show", self.file)["SYSTEM"]["INSTALLSTATUS"], -1)
        # Where the run stands goes to standard error, as over several files.
        done = self.write("done.ini", "[SYSTEM]\nCOUNT=1\nINDEX=1\n[0]\nNAME=a\n")
        unnamed = self.write("unnamed.ini", "[SYSTEM]\nCOUNT=2\nINDEX=1\n[0]\nNAME=a\n")
        for path, where in [(self.file, "at module 4 of 10 (Office suite)"),
                            (unnamed, "at module 1 of 2"), (done, "finished, INDEX 1 of 1")]:
            with self.subTest(path=path):
                result = self.run_cli("status", path)
                self.assertEqual((result.returncode, result.stderr),
                                 (0, "%s: %s, INSTALLSTATUS %d\n"
                                     % (path, where, -1 if path == self.file else 0)))

    def test_a_decimal_is_the_same_typed_and_in_the_file(self):
        """Digits with an optional '-': leading zeros are decimal, as reads
        take them; '+', a base prefix and what reads cut are not."""
        path = self.write("zeros.ini", "[SYSTEM]\nINDEX=01\nCOUNT=003\n[0]\n[1]\nNAME=one\n"
                                       "REDAYINSTALL=-0004\n[2]\n")
        self.assertEqual(self.ok("check", path), path + ": 0 errors, 0 warnings\n")
        self.assertEqual(self.json("show", path)["SYSTEM"]["COUNT"], 3)
        self.assertEqual(self.json("module", path)["REDAYINSTALL"], -4)
        self.assertEqual(self.json("module", path, "001")["index"], 1)
        self.assertEqual(self.ok("status", "--set", "007", path), "INSTALLSTATUS=7\n")
        self.assertEqual(self.ok("set", path, "1", "TIMEOUT", "0030"), "[1] TIMEOUT=0030\n")
        self.assertEqual(self.ok("get", "--int", path, "1", "TIMEOUT"), "30\n")
        self.assertIn("moved on to module 2",
                      self.ok("progress", path, "--redayinstall", "04"))
        self.assertEqual(self.ok("check", path), path + ": 0 errors, 0 warnings\n")
        for value, reads in [("+7", 7), ("0x7", 7), ("0" * 29 + "7", 0), ("7a", 7)]:
            with self.subTest(value=value):
                result = self.run_cli("set", path, "SYSTEM", "DEBUG", value)
                self.assertEqual(result.returncode, 2)
                self.assertIn("is no decimal: it would read as %d" % reads, result.stderr)
                self.assertEqual(self.run_cli("status", "--set", value, path).returncode, 2)
                self.ok("set", "--any-text", path, "SYSTEM", "DEBUG", value)
                result = self.run_cli("check", path)
                self.assertIn("'DEBUG': '%s' is not a decimal: it reads as %d" % (value, reads),
                              result.stdout)

    def test_only_progress_moves_the_run_on_and_only_by_the_counters_rule(self):
        for counters, moves in [((4, 5, 5), True), ((3, 0, 0), True), ((3, 1, 0), False),
                                ((3, 0, 2), False), ((0, 0, 0), False), ((2, 0, 0), False),
                                ((5, 0, 0), False), ((-4, 0, 0), False)]:
            with self.subTest(counters=counters):
                shutil.copy(EXAMPLE, self.file)
                options = [o + "=" + str(v) for o, v in zip(
                    ["--redayinstall", "--reboot-count", "--first-reboot-count"], counters)]
                self.ok("progress", self.file, *options)
                self.assertEqual(self.json("show", self.file)["current_module"], 5 if moves else 4)
        shutil.copy(EXAMPLE, self.file)
        self.ok("set", self.file, "4", "REDAYINSTALL", "4")
        self.assertEqual(self.json("show", self.file)["current_module"], 4)

    # get and set

    def test_get_reads_as_the_library(self):
        path = self.write("get.ini", "[SYSTEM]\nINDEX = \"3\"\nK\x0b=\x01v\x1a\n"
                                     "LONG=%s\n[s]\nNOVALUE\n" % ("x" * 300))
        self.assertEqual(self.ok("get", path, "system", "index"), "3\n")
        self.assertEqual(self.ok("get", path, " SYSTEM\t", " INDEX "), "3\n")
        self.assertEqual(self.ok("get", path, "SYSTEM", "K"), "\\x01v\n")
        self.assertEqual(self.ok("get", path, "SYSTEM", "LONG"), "x" * 259 + "\n")
        self.assertEqual(self.json("get", path, "SYSTEM", "K"),
                         {"section": "SYSTEM", "key": "K", "found": True, "value": "\x01v"})
        for section, key in [("SYSTEM", "NAME"), ("s", "NOVALUE"), ("T", "INDEX")]:
            with self.subTest(key=key):
                result = self.run_cli("get", path, section, key)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, "")
                self.assertIn("get.ini: no key %s in [%s]" % (key, section), result.stderr)

    def test_set_changes_one_value_and_nothing_else(self):
        before = self.bytes_of(self.file)
        self.assertEqual(self.ok("set", self.file, "SYSTEM", "INDEX", "3"), "[SYSTEM] INDEX=3\n")
        self.assertEqual(self.bytes_of(self.file), before.replace(b"INDEX=4", b"INDEX=3"))
        self.assertEqual(self.json("module", self.file)["NAME"], "Database client")
        self.ok("set", "--any-key", self.file, "7", "NOTE", "--", "-x ; y")
        self.assertEqual(self.ok("get", self.file, "7", "NOTE"), "-x ; y\n")
        self.assertEqual(self.ok("set", "--any-key", self.file, "new", "K", ""), "[new] K=\n")
        self.assertTrue(self.bytes_of(self.file).endswith(b"\r\n[new]\r\nK=\r\n"))

    def test_set_refuses_what_would_not_read_back(self):
        before = self.bytes_of(self.file)
        long = "v" * 260
        for args, reason in [(["SYSTEM", "INDEX", "3\n[0]"], "a value cannot hold a line break"),
                             (["SYSTEM", "A=B", "1"], "a key cannot hold '='"),
                             (["SYSTEM", " ", "1"], "a key cannot be empty"),
                             (["SYSTEM", ";K", "1"], "a key cannot start with ';'"),
                             (["SYSTEM", "[K", "1"], "a key cannot start with '['"),
                             (["S\rT", "K", "1"], "a section name cannot hold a line break"),
                             (["SYSTEM", "LOG_FILE", " v\t"],
                              "' v\\x09' would read back as 'v': reads trim the blanks around "
                              "a value"),
                             (["SYSTEM", "LOG_FILE", "\"a b\""],
                              "'\"a b\"' would read back as 'a b': reads drop one pair of "
                              "matching quotes around a value (--keep-quotes stores it in one "
                              "more pair)"),
                             (["SYSTEM", "LOG_FILE", "'x'"], "''x'' would read back as 'x': reads drop one pair of "
                              "matching quotes around a value (--keep-quotes stores it in one "
                              "more pair)"),
                             (["SYSTEM", "LOG_FILE", long],
                              "a value of 260 bytes would read back cut to 259")]:
            with self.subTest(args=args):
                result = self.run_cli("set", self.file, *args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr,
                                 "varnholt: %s: not stored: %s\n" % (self.file, reason))
                self.assertEqual(self.bytes_of(self.file), before)
        # What does read back as given is stored: inner quotes, 259 characters.
        for value in ["\"a\" b", "'x\"", "v" * 259]:
            self.ok("set", self.file, "SYSTEM", "LOG_FILE", value)
            self.assertEqual(self.ok("get", self.file, "SYSTEM", "LOG_FILE"), value + "\n")

    def test_set_keeps_outer_quotes_in_one_more_pair_on_request(self):
        command = "\"C:\\Program Files\\x.msi\" /qn \"TARGET=C:\\y\""
        for value in [command, "\"a b\"", "'x'", "\"" + "q" * 256 + "\"", "plain"]:
            with self.subTest(value=value):
                stored = "\"%s\"" % value if value != "plain" else value
                self.assertEqual(self.ok("set", "--keep-quotes", self.file, "0", "COMMANDLINE",
                                         value), "[0] COMMANDLINE=%s\n" % stored)
                self.assertIn(b"\r\nCOMMANDLINE=" + stored.encode() + b"\r\n",
                              self.bytes_of(self.file))
                self.assertEqual(self.ok("get", self.file, "0", "COMMANDLINE"), value + "\n")
        # Windows reads a quoted text of 259 bytes a byte short.
        before = self.bytes_of(self.file)
        result = self.run_cli("set", "--keep-quotes", self.file, "0", "NAME",
                              "\"" + "q" * 257 + "\"")
        self.assertEqual((result.returncode, result.stderr),
                         (2, "varnholt: %s: not stored: a value of 259 bytes in one more pair of "
                             "quotes would read back on Windows cut to 258\n" % self.file))
        self.assertEqual(self.bytes_of(self.file), before)

    def test_set_takes_the_value_whatever_it_starts_with(self):
        for args, value in [(["-s -norestart"], "-s -norestart"), (["--json"], "--json"),
                            (["--help"], "--help"), (["-1x"], "-1x"), (["--", "-x"], "-x"),
                            (["--"], "--")]:
            with self.subTest(args=args):
                self.ok("set", self.file, "0", "COMMANDLINE", *args)
                self.assertEqual(self.ok("get", self.file, "0", "COMMANDLINE"), value + "\n")
        before = self.bytes_of(self.file)
        for args, message in [
                (["set", self.file, "0", "COMMANDLINE", "-s", "-norestart"],
                 "set: unexpected operand '-norestart' after VALUE: VALUE is one argument, "
                 "quoted where it holds blanks"),
                (["set", self.file, "-x", "K", "v"],
                 "unknown option '-x'; an operand that starts with '-' goes after '--'"),
                (["get", self.file, "-s", "K"],
                 "unknown option '-s'; an operand that starts with '-' goes after '--'")]:
            with self.subTest(args=args):
                result = self.run_cli(*args)
                self.assertEqual(result.returncode, 2)
                self.assertTrue(result.stderr.startswith("varnholt: %s\nusage: " % message),
                                result.stderr)
        self.assertEqual(self.bytes_of(self.file), before)

    def test_set_refuses_what_an_integer_key_would_not_read_as_written(self):
        before = self.bytes_of(self.file)
        for section, key, value, reads in [("4", "TIMEOUT", "one hour", 0),
                                           ("SYSTEM", "index", "0x10", 16),
                                           (" SYSTEM ", "COUNT", "", 0),
                                           ("4", "REDAYINSTALL", "+3", 3),
                                           ("0", "ID", "0" * 29 + "7", 0),
                                           ("-1", "VERSION", "2147483648", -2147483648)]:
            with self.subTest(key=key, value=value):
                result = self.run_cli("set", self.file, section, key, value)
                self.assertEqual((result.returncode, result.stderr),
                                 (2, "varnholt: %s: not stored: '%s' is an integer key, and '%s' "
                                     "is no decimal: it would read as %d (--any-text "
                                     "stores it as it is)\n" % (self.file, key, value, reads)))
                self.assertEqual(self.bytes_of(self.file), before)
        # Decimals, texts, and keys no integer field reads are stored.
        for any_key, section, key, value in [
                ([], "4", "TIMEOUT", "-5"), ([], "0", "ID", "007"), ([], "4", "NAME", "one hour"),
                ([], "SYSTEM", "LOG_FILE", "0x1"), (["--any-key"], "Notes", "TIMEOUT", "one hour"),
                (["--any-key"], "SYSTEM", "LOGFILE", "0x1")]:
            with self.subTest(section=section, key=key):
                self.ok("set", *any_key, self.file, section, key, value)
        self.ok("set", "--any-text", self.file, "4", "TIMEOUT", "one hour")
        self.assertEqual(self.ok("get", self.file, "4", "TIMEOUT"), "one hour\n")

    def test_set_refuses_a_line_that_check_reports_as_never_read(self):
        # The example runs 10 modules and stands at module 4.
        before = self.bytes_of(self.file)
        reach = "no index reaches section [%s]: module 3 reads [3]"
        for any_key, section, key, reason in [
                ([], "03", "REDAYINSTALL", reach % "03"),
                (["--any-key"], "+3", "REDAYINSTALL", reach % "+3"),
                ([], "3", "REDAYINSTAL", "unknown key 'REDAYINSTAL': did you mean "
                                         "'REDAYINSTALL'? (--any-key stores it)"),
                ([], "33", "REDAYINSTALL", "module 33 is outside 0 to COUNT-1 (COUNT is 10): a "
                                           "run does not reach it (--any-key stores it)"),
                ([], "SYSTEM", "ID", "unknown key 'ID': it is a key of module sections "
                                     "(--any-key stores it)"),
                ([], "Notes", "A", "section [Notes] is neither SYSTEM nor a module's: nothing "
                                   "reads it (--any-key stores it)")]:
            with self.subTest(section=section, key=key):
                result = self.run_cli("set", *any_key, self.file, section, key, "4")
                self.assertEqual((result.returncode, result.stderr),
                                 (2, "varnholt: %s: not stored: %s\n" % (self.file, reason)))
                self.assertEqual(self.bytes_of(self.file), before)
        # --any-key stores what the library reads all the same, and check
        # then reports it as set said; unset removes it without asking.
        for section, key in [("3", "REDAYINSTAL"), ("33", "REDAYINSTALL")]:
            self.ok("set", "--any-key", self.file, section, key, "4")
        _, findings = self.check(self.bytes_of(self.file))
        self.assertIn("did you mean 'REDAYINSTALL'?", str(findings))
        self.assertIn("module 33 is outside 0 to COUNT-1", str(findings))
        self.ok("unset", self.file, "3", "REDAYINSTAL")
        self.ok("unset", self.file, "33", "REDAYINSTALL")
        _, findings = self.check(self.bytes_of(self.file))
        self.assertNotIn("REDAYINSTAL'", str(findings))
        # The current module outside 0 to COUNT-1, a finished run's, is read.
        self.ok("set", self.file, "SYSTEM", "INDEX", "10")
        self.assertEqual(self.ok("set", self.file, "10", "REDAYINSTALL", "0"),
                         "[10] REDAYINSTALL=0\n")

    def test_get_int_prints_what_a_host_reads(self):
        path = self.write("int.ini", "[SYSTEM]\nINDEX=12abc\nCOUNT=0x10\nDEBUG=\n"
                                     "HOTKEY=\"\x0c7\"\n")
        for key, printed in [("INDEX", "12"), ("COUNT", "16"), ("DEBUG", "0"), ("HOTKEY", "7")]:
            with self.subTest(key=key):
                self.assertEqual(self.ok("get", "--int", path, "SYSTEM", key), printed + "\n")
        self.assertEqual(self.ok("get", path, "SYSTEM", "COUNT"), "0x10\n")
        self.assertEqual(self.json("get", path, "SYSTEM", "COUNT", "--int"),
                         {"section": "SYSTEM", "key": "COUNT", "found": True, "value": 16})
        result = self.run_cli("get", "--int", path, "SYSTEM", "NAME")
        self.assertEqual((result.returncode, result.stdout), (1, ""))

    def test_get_notes_a_cut_value_and_a_split_character(self):
        path = self.write("cut.ini", b"[0]\nA=" + b"x" * 300 + b"\nB=" + b"x" * 258 +
                          b"\xc3\xa9\nC=" + b"x" * 257 + b"\xc3\xa9\nD=" + b"x" * 258 + b"\xe9x\n"
                          b"E=" + b"x" * 257 + "\u20ac".encode() + b"\n")
        for key, printed, note in [
                ("A", "x" * 259, "holds 300 bytes: reads get the first 259"),
                ("B", "x" * 258 + "\\xc3", "holds 260 bytes: reads get the first 259, which "
                                           "cut a UTF-8 character in two"),
                ("C", "x" * 257 + "\u00e9", None),
                ("D", "x" * 258 + "\\xe9", "holds 260 bytes: reads get the first 259"),
                ("E", "x" * 257 + "\\xe2\\x82", "holds 260 bytes: reads get the first 259, "
                                                "which cut a UTF-8 character in two")]:
            with self.subTest(key=key):
                result = self.run_cli("get", path, "0", key)
                self.assertEqual((result.returncode, result.stdout), (0, printed + "\n"))
                self.assertEqual(result.stderr, "varnholt: %s: [0] %s %s\n" % (path, key, note)
                                 if note else "")

    def test_set_prints_names_as_stored(self):
        self.assertEqual(self.ok("set", self.file, " 4 ", " NAME\t", "v"), "[4] NAME=v\n")
        self.assertIn(b"\r\nNAME=v\r\n", self.bytes_of(self.file))
        # As the file spells them; a name it lacks as typed.
        for args, out in [(["system", "count", "10"], "[SYSTEM] COUNT=10\n"),
                          (["4", "redayinstall", "1"], "[4] REDAYINSTALL=1\n"),
                          (["--any-key", "4", "Note", "x"], "[4] Note=x\n"),
                          (["--any-key", " Extra ", "Key", "y"], "[Extra] Key=y\n")]:
            with self.subTest(args=args):
                self.assertEqual(self.ok("set", self.file, *args), out)
        self.assertEqual(self.ok("get", self.file, "SYSTEM", "COUNT"), "10\n")

    # check

    def check(self, content):
        path = self.write("check.ini", content)
        result = self.run_cli("check", path)
        findings = re.findall(r"^check\.ini:(\d+): (error|warning): (.*)$",
                              result.stdout.replace(path, "check.ini"), re.M)
        return result, [(int(line), kind, message) for line, kind, message in findings]

    def test_check_reports_each_trap_on_its_line(self):
        system = "[SYSTEM]\nINDEX=0\nCOUNT=1\n"
        cases = [
            ("K=1\n" + system + "[0]\n", [(1, "error", "key 'K' stands before the first section "
                                                       "header: no read reaches it")]),
            (system + "[0]\nNAME\nNAME=x\nTYPE=y\n",
             [(5, "warning", "no '=' on this line: 'NAME' reads as missing, and so does any "
                             "later line of that key here"),
              (6, "error", "key 'NAME' is never read: line 5 names it without '=', and reads "
                           "stop there")]),
            (system + "[0]\nNAME=a\nname=b\n", [(6, "error", "key 'name' repeats line 5: it is "
                                                              "never read")]),
            (system + "[0]\n[0]\nNAME=x\n", [(5, "error", "section [0] repeats the one on line 4:"
                                                           " nothing in it is read")]),
            (system + "[0]\n[1\nNAME=x\n",
             [(5, "error", "a header without ']': reads skip this line, and the lines after "
                           "it stay in section [0]")]),
            (system + "[0]\nLOG_FILE=x\nNAMES=y\nINDEX=1\nFOO=2\n",
             [(5, "warning", "unknown key 'LOG_FILE': did you mean 'LOGFILE'?"),
              (6, "warning", "unknown key 'NAMES': did you mean 'NAME'?"),
              (7, "warning", "unknown key 'INDEX': it is a key of [SYSTEM]"),
              (8, "warning", "unknown key 'FOO'")]),
            (system + "LOGFILE=x\n[0]\n",
             [(4, "warning", "unknown key 'LOGFILE': did you mean 'LOG_FILE'?")]),
            (system + "[0]\nTIMEOUT=12abc\nID=0x10\nVERSION=2147483648\nRESULTVALUE=\"5\"\n"
                      "REDAYINSTALL=\n",
             [(5, "error", "'TIMEOUT': '12abc' is not a decimal: it reads as 12"),
              (6, "error", "'ID': '0x10' is not a decimal: it reads as 16"),
              (7, "error", "'VERSION': '2147483648' is not a decimal: it reads as "
                           "-2147483648"),
              (8, "error", "'RESULTVALUE': '\"5\"' is not a decimal: it reads as 5"),
              (9, "warning", "'REDAYINSTALL' is empty: it reads as 0")]),
            (system + "[0]\nNAME=%s\nTYPE=EXE ; the kind\nGROUP=a\t;b\nEXEPATH=a;b\n"
                      "DESCRIPTION=;x\n" % ("n" * 260),
             [(5, "error", "'NAME' holds 260 bytes: it reads cut to the first 259"),
              (6, "warning", "';' starts no comment in a value: 'TYPE' reads as "
                             "'EXE ; the kind'"),
              (7, "warning", "';' starts no comment in a value: 'GROUP' reads as "
                             "'a\\x09;b'")]),
            ("[SYSTEM]\nINDEX=0\nCOUNT=6\n[0]\n[2]\n[6]\n[03]\n[+3]\n[Notes]\n",
             [(3, "error", "no section for module 1"),
              (3, "error", "no sections for modules 3 to 5"),
              (6, "warning", "module 6 is outside 0 to COUNT-1 (COUNT is 6): only a finished "
                             "run reads it, as its current module"),
              (7, "error", "no index reaches section [03]: module 3 reads [3]"),
              (8, "error", "no index reaches section [+3]: module 3 reads [3]"),
              (9, "warning", "section [Notes] is neither SYSTEM nor a module's: nothing reads "
                             "it")]),
            ("[SYSTEM]\nINDEX=2\nCOUNT=1\n[0]\n",
             [(2, "error", "INDEX 2 is outside 0 to COUNT (1)")]),
            ("[SYSTEM]\nINDEX=0\nCOUNT=-2\n",
             [(2, "error", "INDEX 0 is outside 0 to COUNT (-2)"),
              (3, "error", "COUNT -2 is negative")]),
            ("[SYSTEM]\nCOUNT=0\n", [(1, "error", "no INDEX: the SYSTEM record reads it as 0, "
                                                  "and the current module is section [-1]")]),
            ("[0]\nNAME=x\n", [(1, "error", "no [SYSTEM] section: this is no process file")]),
            ("\xef\xbb\xbf" + system.replace("\n", "\r\n") + "[0]\nNAME=a\x00b\r\n",
             [(1, "warning", "a UTF-8 byte-order mark: Varnholt's engine skips it, but Windows "
                             "converts every text of such a file to the ANSI code page"),
              (1, "warning", "mixed line breaks (4 CRLF, 1 LF, 0 CR alone): line 4 is the "
                             "first to end in LF, where those before it end in CRLF; reads end "
                             "a line at each, editors may not"),
              (5, "error", "a NUL byte: a text reads only up to it")]),
            ("[SYSTEM]\r\nINDEX=0\r\nCOUNT=0\r\n\rA=1\n",
             [(1, "warning", "mixed line breaks (3 CRLF, 1 LF, 1 CR alone): line 4 is the first "
                             "to end in a CR alone, where those before it end in CRLF; reads end "
                             "a line at each, editors may not"),
              (5, "warning", "unknown key 'A'")]),
            # On one line: a NUL byte, then the key's finding, then the run's.
            ("[SYSTEM]\nINDEX=5\x00x\nCOUNT=1\n[0]\n[5\n",
             [(2, "error", "a NUL byte: a text reads only up to it"),
              (2, "error", "'INDEX': '5\\x00x' is not a decimal: it reads as 5"),
              (2, "error", "INDEX 5 is outside 0 to COUNT (1)"),
              (5, "error", "a header without ']': reads skip this line, and the lines after "
                           "it stay in section [0]")]),
        ]
        for content, expected in cases:
            with self.subTest(content=content):
                result, findings = self.check(content)
                self.assertEqual(findings, expected)
                errors = sum(1 for f in findings if f[1] == "error")
                self.assertEqual(result.returncode, 1 if errors else 0, result.stderr)
                warnings = len(findings) - errors
                self.assertTrue(result.stdout.endswith(": %d error%s, %d warning%s\n" % (
                    errors, "s" * (errors != 1), warnings, "s" * (warnings != 1))))
                as_json = self.run_cli("check", os.path.join(self.dir, "check.ini"), "--json")
                self.assertEqual(as_json.returncode, result.returncode)
                report = json.loads(as_json.stdout)
                self.assertEqual((report["errors"], report["warnings"]), (errors, warnings))
                self.assertEqual([(f["line"], f["severity"], f["message"])
                                  for f in report["findings"]], findings)

    def test_check_utf16_and_json(self):
        result, findings = self.check("[SYSTEM]\r\nINDEX=0\r\n".encode("utf-16"))
        self.assertEqual(findings, [(1, "error", "the file is saved as UTF-16: Varnholt reads "
                                                 "nothing from it and writes nothing to it")])
        self.assertEqual(result.returncode, 1)
        report = self.json("check", self.file)
        self.assertEqual(report, {"file": self.file, "errors": 0, "warnings": 0,
                                  "findings": []})
        path = self.write("warn.ini", "[SYSTEM]\nINDEX=0\nCOUNT=0\nX=1\n")
        result = self.run_cli("check", path, "--json")
        self.assertEqual(result.returncode, 0, "warnings alone are no failure")
        self.assertEqual(json.loads(result.stdout)["findings"],
                         [{"line": 4, "severity": "warning", "message": "unknown key 'X'",
                           "section": "SYSTEM", "key": "X", "raw": "1", "value": "1"}])

    def test_readme_sample_is_clean_and_has_no_inline_comments(self):
        with open(README) as f:
            sample = re.search(r"```ini\n(.*?)```", f.read(), re.S).group(1)
        self.assertNotRegex(sample, r"=.*;")
        # A fragment: only the sections of the other modules are missing.
        _, findings = self.check(sample)
        self.assertEqual(findings, [(3, "error", "no sections for modules 0 to 3"),
                                    (3, "error", "no sections for modules 5 to 9")])
        _, findings = self.check(self.bytes_of(EXAMPLE))
        self.assertEqual(findings, [])

    def test_check_reports_quotes_header_tails_names_and_cuts(self):
        system = "[SYSTEM]\nINDEX=0\nCOUNT=1\n"
        command = '"C:\\Program Files\\x.msi" /qn "TARGET=C:\\y"'
        hash_key = "'#' starts no comment, only ';' does: this line is the key "
        tail = "text after ']' is dropped: reads take this line as the header "
        no_index = "the SYSTEM record reads it as 0, and the current module is section [-1]"
        cases = [
            (system + "[0]\nCOMMANDLINE=%s\nTYPE='a'b'\n" % command,
             [(5, "error", "'COMMANDLINE' reads as 'C:\\Program Files\\x.msi\" /qn \"TARGET=C:\\y'"
                           ": reads drop the outer pair of quotes and keep the ones inside, so "
                           "that blanks quoted in the file are not quoted in what is read, and "
                           "the other way round; wrapped in one more pair of quotes, as set "
                           "--keep-quotes stores it, it reads as written"),
              # Quoted in the message otherwise than in the file.
              (6, "error", "'TYPE' reads as \"a'b\": reads drop the outer pair of quotes and keep "
                           "the ones inside; wrapped in one more pair of quotes, as set "
                           "--keep-quotes stores it, it reads as written")]),
            # The ordinary forms, and the command line wrapped once more on purpose.
            (system + "[0]\nNAME=\"x y\"\nTYPE = 'a b' \nGROUP=\"x\" y\nCOMMANDLINE=\"%s\"\n"
             % command, []),
            ("[SYSTEM]INDEX=0\nCOUNT=2\n[0]NAME=x\n[1]x\n",
             [(1, "error", tail + "[SYSTEM] alone, and 'INDEX=0' is not read"),
              (1, "error", "no INDEX: " + no_index),
              (3, "error", tail + "[0] alone, and 'NAME=x' is not read"),
              (4, "error", tail + "[1] alone, and 'x' is not read")]),
            ("[SYSTEM] ; the run\nINDEX=0\nCOUNT=0\n[a]b]\n",
             [(4, "warning", "section [a]b] is neither SYSTEM nor a module's: nothing reads it")]),
            ("# Process file\n" + system + "# NAME=x\n=7\n[0]\n# TIMEOUT=5\n# TIMEOUT=6\n",
             [(1, "warning", hash_key + "'# Process file'"),
              (5, "warning", hash_key + "'# NAME' with the value 'x'"),
              (6, "warning", "the key name is empty: no field is read from this line"),
              (8, "warning", hash_key + "'# TIMEOUT' with the value '5'"),
              (9, "warning", hash_key + "'# TIMEOUT' with the value '6'")]),
            (system + "[0]\nNAME=%s\xc3\xa9\nTYPE=%s\xc3\xa9x\n" % ("n" * 258, "n" * 257),
             [(5, "error", "'NAME' holds 260 bytes: it reads cut to the first 259, which splits "
                           "a UTF-8 character: the text read ends in '\\xc3'"),
              (6, "error", "'TYPE' holds 260 bytes: it reads cut to the first 259")]),
            # Section [-1] is the current module without INDEX: read, so no trap.
            ("[SYSTEM]\nINDEX=\nCOUNT=1\n[-1]\n[0]\n", [(2, "error", "'INDEX' is empty: " + no_index)]),
            ("[SYSTEM]\nCOUNT=1\n[-1]\n[0]\n", [(1, "error", "no INDEX: " + no_index)]),
        ]
        for content, expected in cases:
            with self.subTest(content=content):
                _, findings = self.check(content)
                self.assertEqual(findings, expected)
        # What check says is read is what the readers give.
        path = self.write("read.ini", cases[0][0])
        self.assertEqual(self.ok("get", path, "0", "COMMANDLINE"),
                         "C:\\Program Files\\x.msi\" /qn \"TARGET=C:\\y\n")
        path = self.write("read.ini", cases[1][0])
        self.assertEqual(self.ok("get", path, "0", "COMMANDLINE"), command + "\n")
        path = self.write("read.ini", cases[5][0])
        self.assertTrue(self.ok("get", path, "0", "NAME").endswith("n\\xc3\n"))
        path = self.write("read.ini", cases[6][0])
        shown = self.json("show", path)
        self.assertEqual((shown["SYSTEM"]["INDEX"], shown["current_module"]), (0, -1))

    def test_check_is_quiet_on_the_section_progress_writes_on_a_finished_run(self):
        path = self.write("done.ini", "[SYSTEM]\nINDEX=1\nCOUNT=1\n[0]\nNAME=a\n")
        self.assertIn("finished", self.ok("progress", path, "--redayinstall", "1"))
        self.assertIn(b"\n[1]\nREDAYINSTALL=1\n", self.bytes_of(path))
        self.assertEqual(self.check(self.bytes_of(path))[1], [])
        path = self.write("early.ini", "[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]\n[1]\n")
        self.assertEqual(self.check(self.bytes_of(path))[1],
                         [(5, "warning", "module 1 is outside 0 to COUNT-1 (COUNT is 1): only a "
                                         "finished run reads it, as its current module")])

    def test_check_files_standard_input_werror_and_exit_status(self):
        clean = self.file
        warned = self.write("warned.ini", "[SYSTEM]\nINDEX=0\nCOUNT=0\nX=1\n")
        failed = self.write("failed.ini", "[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]\nTIMEOUT=0x10\n")
        missing = os.path.join(self.dir, "missing.ini")
        for args, status in [([clean], 0), ([warned], 0), ([warned, "--werror"], 1),
                             ([clean, "--werror"], 0), ([failed], 1), ([missing], 2),
                             ([failed, missing], 2), ([missing, failed], 2),
                             ([clean, warned, "--werror"], 1)]:
            for output in [[], ["--json"]]:
                with self.subTest(args=args, output=output):
                    self.assertEqual(self.run_cli("check", *args, *output).returncode, status)
        self.assertEqual(self.run_cli("check", failed, "--json").stdout.count("\n"), 1)
        result = self.run_cli("check", clean, missing, failed, "--json")
        reports = self.json_lines(result.stdout, "check")
        self.assertEqual([r["file"] for r in reports], [clean, missing, failed])
        self.assertEqual(reports[1], {"file": missing, "error": {
            "errno": errno.ENOENT, "message": "No such file or directory"}})
        self.assertEqual(reports[2], {"file": failed, "errors": 1, "warnings": 0, "findings": [
            {"line": 5, "severity": "error", "section": "0", "key": "TIMEOUT", "raw": "0x10",
             "value": 16, "message": "'TIMEOUT': '0x10' is not a decimal: it reads as 16"}]})
        self.assertEqual(result.stderr, "varnholt: %s: No such file or directory\n"
                                        "varnholt: 2 files checked: 1 error, 0 warnings, 1 not "
                                        "read\n" % missing)
        result = self.run_cli("check", warned, failed)
        failed_report = ":5: error: 'TIMEOUT': '0x10' is not a decimal: it reads as 16\n"
        self.assertEqual(result.stdout, "%s:4: warning: unknown key 'X'\n%s: 0 errors, 1 warning\n"
                                        "%s%s%s: 1 error, 0 warnings\n"
                                        % (warned, warned, failed, failed_report, failed))
        self.assertEqual(result.stderr, "varnholt: 2 files checked: 1 error, 1 warning\n")
        with open(failed, "rb") as given:
            piped = subprocess.run([BINARY, "check", "-"], stdin=given, capture_output=True,
                                   text=True, timeout=60)
        self.assertEqual((piped.returncode, piped.stdout, piped.stderr),
                         (1, "(standard input)%s(standard input): 1 error, 0 warnings\n"
                          % failed_report, ""))
        twice = self.run_cli("check", "-", warned, "-")
        self.assertEqual((twice.returncode, twice.stdout), (2, ""))
        self.assertIn("check reads standard input ('-') once", twice.stderr)
        # Typed on a terminal, one end of file (Ctrl-D) ends it.
        master, terminal = pty.openpty()
        typed = subprocess.Popen([BINARY, "check", "-"], stdin=terminal, stdout=subprocess.PIPE,
                                 text=True)
        os.close(terminal)
        os.write(master, b"[SYSTEM]\nINDEX=0\nCOUNT=0\n\x04")
        try:
            self.assertEqual(typed.communicate(timeout=10),
                             ("(standard input): 0 errors, 0 warnings\n", None))
        finally:
            typed.kill()
            os.close(master)

    def test_check_warns_of_a_file_others_may_have_made(self):
        self.needs(os.geteuid() == 0, "the folders and files of other users need root")
        os.chmod(self.dir, 0o755)
        nobody = 65534
        # (folder mode, folder owner and group, file owner, who checks: who else may write, or
        # None for no warning)
        for mode, folder_owner, file_owner, checker, writers in [
                (0o1777, 0, nobody, 0, "all users (sticky)"),
                (0o777, 0, nobody, 0, "all users"),
                (0o1770, 0, nobody, 0, "its group 4343 (sticky)"),
                (0o755, nobody, nobody, 0, "its owner, user 65534"),
                (0o1777, 0, 0, nobody, "all users (sticky)"),
                (0o1777, 0, 0, 0, None),
                (0o1777, 0, nobody, nobody, None),
                (0o755, 0, nobody, 0, None)]:
            with self.subTest(mode=oct(mode), folder_owner=folder_owner, file_owner=file_owner,
                              checker=checker):
                folder = tempfile.mkdtemp(dir=self.dir)
                os.chown(folder, folder_owner, 4343)
                os.chmod(folder, mode)
                path = os.path.join(folder, "p.ini")
                shutil.copy(self.file, path)
                os.chown(path, file_owner, file_owner)
                os.chmod(path, 0o644)
                user = ["setpriv", "--reuid=%d" % checker, "--regid=%d" % checker,
                        "--clear-groups"] if checker else []
                result = subprocess.run(user + [BINARY, "check", path, "--json"],
                                        capture_output=True, text=True, timeout=60)
                found = [f for f in json.loads(result.stdout)["findings"] if f["line"] is None]
                if writers is None:
                    self.assertEqual(found, [])
                    continue
                self.assertEqual(len(found), 1, found)
                self.assertEqual(found[0]["severity"], "warning")
                self.assertEqual(found[0]["message"],
                                 "the file is user %d's, not yours, in a folder that %s may write: "
                                 "whoever made it there chose what it says, EXEPATH and "
                                 "COMMANDLINE included, and reads take it as it is"
                                 % (file_owner, writers))

    def test_long_names_are_cut_in_text_and_whole_in_json(self):
        # A name is quoted once, cut after 512 bytes in text, which says how
        # many were left out; JSON gives it whole. (bench/ holds the memory.)
        key, section = b"\x00k" * 50000, "\u00e9".encode() * 50000
        path = self.write("names.ini", b"[SYSTEM]\nINDEX=0\nCOUNT=0\n" + key + b"=1\n[" + section
                                       + b"]\n")
        shown_key = "'" + "\\x00k" * 256 + "'... (99488 bytes more)"
        shown_section = "[" + "\u00e9" * 256 + "... (99488 bytes more)]"
        for args, lines, kept in [
                (["check", path], [":4: warning: unknown key " + shown_key,
                                   ":5: warning: section " + shown_section + " is neither"],
                 (key, section)),
                (["list", path], ["5: " + shown_section], (section,)),
                (["list", path, "SYSTEM"], ["4:   " + "\\x00k" * 256 + "... (99488 bytes more)=1"],
                 (key,))]:
            with self.subTest(args=args):
                out = self.run_cli(*args).stdout
                for line in lines:
                    self.assertEqual(out.count(line), 1, out[:2000])
                self.assertLess(len(out), 8000)
                whole = self.run_cli(*args, "--json").stdout
                names = json.dumps(self.json_lines(whole, args[0]), ensure_ascii=False)
                for name in kept:
                    self.assertIn(json.dumps(name.decode(), ensure_ascii=False)[1:-1], names)

    def test_check_json_gives_a_long_value_byte_for_byte(self):
        value = b"a" + "\u00e9".encode() * 40000 + b"\xff\xc3" + "\u20ac".encode() * 30000
        path = self.write("long.ini", b"[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]\nNAME=" + value + b"\n")
        result = self.run_cli("check", path, "--json")
        (finding,) = json.loads(result.stdout)["findings"]
        self.assertEqual(finding["raw"].encode("utf-8", "surrogateescape"), value)
        self.assertEqual(finding["value"].encode("utf-8", "surrogateescape"), value[:259])

    def test_check_warns_of_a_path_longer_than_the_library_takes(self):
        folder = os.path.join(self.dir, "d" * 200, "e" * 60)
        os.makedirs(folder)
        path = os.path.join(folder, "process.ini")
        shutil.copy(EXAMPLE, path)
        warning = ("the path is %d bytes long: LoadFile takes at most 256, so no host can load "
                   "the file by it" % len(path))
        result = self.run_cli("check", path)
        self.assertEqual((result.returncode, result.stdout),
                         (0, "%s: warning: %s\n%s: 0 errors, 1 warning\n" % (path, warning, path)))
        self.assertEqual(self.run_cli("check", path, "--werror").returncode, 1)
        self.assertEqual(json.loads(self.run_cli("check", path, "--json").stdout)["findings"],
                         [{"line": None, "severity": "warning", "message": warning,
                           "section": None, "key": None, "raw": None, "value": None}])
        self.assertNotEqual(self.run_cli("show", path).returncode, 0)

    def test_sessions_run_as_shown(self):
        """The README's session, and the longer one of docs/command.md."""
        sessions = [(README, r"^## The command\n.*?^```sh\n(.*?)^```"),
                    (COMMAND_DOC, r"^## A session\n\n```sh\n(.*?)^```")]
        commands = []
        for path, pattern in sessions:
            with open(path) as f:
                session = re.search(pattern, f.read(), re.S | re.M).group(1)
            found = re.findall(r"^\$ (.*)\n((?:[^$].*\n)*)", session, re.M)
            self.assertEqual(found[0][0], "cp examples/process.ini run.ini", path)
            commands += [(path, command, expected) for command, expected in found]
        self.assertIn("varnholt show run.ini --json", [c.split("#")[0].strip()
                                                       for _, c, _ in commands])
        for path, command, expected in commands:
            words = command.split("#")[0].split()
            with self.subTest(file=os.path.basename(path), command=command):
                if words[0] == "cp":
                    shutil.copy(EXAMPLE, os.path.join(self.dir, "run.ini"))
                    continue
                result = subprocess.run([BINARY, *words[1:]], cwd=self.dir, capture_output=True,
                                        text=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                if expected:
                    self.assertEqual(result.stdout, expected)

    # arguments and failures

    def test_usage_errors_change_nothing(self):
        cases = [
            ([], "no command given"),
            (["explode", self.file], "unknown command 'explode'\n"),
            (["sow", self.file], "unknown command 'sow': did you mean 'show'?\n"),
            (["help"], "unknown command 'help': did you mean '--help'?\n"),
            (["--verison"], "unknown option '--verison': did you mean '--version'?\n"),
            (["show", self.file, "--jsno"], "unknown option '--jsno': did you mean '--json'?\n"),
            (["show", self.file, "--frobnicate"], "unknown option '--frobnicate'; an operand "
                                                  "that starts with '-' goes after '--'\n"),
            (["show", self.file, "-x"], "unknown option '-x'"),
            (["status", self.file, "--set", "1", "--json"], "status does not take --json"),
            (["status", "--set", "1", self.file, self.file], "status --set N stores into one FILE"),
            (["show", self.file, "--reboot-count", "0"], "show does not take --reboot-count"),
            (["show", self.file, "--json", "--json"], "--json is given twice"),
            (["progress", self.file, "--redayinstall", "1", "--redayinstall=2"],
             "--redayinstall is given twice"),
            (["show", self.file, "--json=1"], "--json takes no value"),
            (["progress", self.file, "--redayinstall"], "--redayinstall needs a value"),
            (["progress", self.file], "progress needs --redayinstall, --reboot-count or "
                                      "--first-reboot-count"),
            (["show"], "show needs FILE"),
            (["get", self.file, "SYSTEM"], "get needs KEY\n"),
            # Where the cause is another than the message would first say.
            (["get", self.file, "INDEX"], "get needs KEY: 'INDEX' is taken as SECTION; a key "
                                          "goes after its section: varnholt get %s SYSTEM INDEX\n"
                                          % self.file),
            (["get", self.file, "NAME"], "a key goes after its section, a module's index N: "
                                         "varnholt get %s N NAME\n" % self.file),
            (["set", self.file, "SYSTEM", "INDEX=4"],
             "set needs VALUE: 'INDEX=4' is taken as KEY; a value is an argument of its own: "
             "varnholt set %s SYSTEM INDEX 4\n" % self.file),
            (["set", self.file, "0", "COMMANDLINE", "--keep-quotes", "\"a b\""],
             "set: unexpected operand '\"a b\"' after VALUE '--keep-quotes': the argument after "
             "KEY is the VALUE, whatever it starts with, so --keep-quotes goes before the "
             "operands: varnholt set --keep-quotes %s 0 COMMANDLINE \"a b\"\n" % self.file),
            (["set", self.file, "0", "NAME", "a", "b"],
             "set: unexpected operand 'b' after VALUE: VALUE is one argument, quoted where it "
             "holds blanks\n"),
            (["progress", self.file, "2", "--redayinstall", "4", "--first-reboot-count=0"],
             "progress: unexpected operand '2': progress stores the current module's counters; "
             "those of module 2 are set one by one: varnholt set %s 2 REDAYINSTALL 4; varnholt "
             "set %s 2 FIRST_REBOOT_COUNT 0\n" % (self.file, self.file)),
            (["progress", self.file, "x", "--redayinstall", "4"],
             "progress: unexpected operand 'x'\n"),
            (["module", self.file, "1", "extra"], "module: unexpected operand 'extra'"),
            (["status", "--set", "-2147483649", self.file],
             "--set: '-2147483649' is out of range (-2147483648 to 2147483647)"),
            (["status", "--set", "4294967296", self.file], "is out of range"),
            (["status", "--set", "5 ", self.file], "--set: '5 ' is not a decimal (digits with an "
                                                   "optional '-', at most 29 characters)"),
            (["status", "--set", " 5", self.file], "' 5' is not a decimal"),
            (["status", "--set=+5", self.file], "'+5' is not a decimal"),
            (["status", "--set", "abc", self.file], "'abc' is not a decimal"),
            # 30 characters: reads take 29, and so 0 from it.
            (["module", self.file, "0" * 29 + "7"], "INDEX: '" + "0" * 29 + "7' is not a decimal"),
            (["unset", self.file, "SYSTEM"], "unset needs KEY; to remove every section [SYSTEM], "
                                             "give --section: unset --section FILE SECTION"),
            (["unset", self.file, "4", "--section", "NAME"],
             "unset --section removes every section of a name and takes no KEY"),
            (["module", self.file, "1x"], "INDEX: '1x' is not"),
            (["progress", self.file, "--reboot-count", "0x1"], "--reboot-count: '0x1' is not"),
        ]
        before = self.bytes_of(self.file)
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_cli(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertTrue(result.stderr.startswith("varnholt: " + message)
                                or message in result.stderr, result.stderr)
                # The verb's own synopsis and how to ask for its help; every
                # verb's only when none was recognised.
                named = args and "unknown command" not in message and not args[0].startswith("-")
                verb = args[0] if named else None
                usage = result.stderr[result.stderr.index("\nusage: ") + 1:]
                if verb:
                    self.assertEqual(usage, "usage: varnholt %s%s\n       varnholt %s --help\n"
                                     % (verb, self.synopsis(verb), verb))
                else:
                    self.assertEqual(usage, self.ok("--help").split("\n\n")[0] + "\n")
                self.assertEqual(result.stdout, "")
                self.assertEqual(self.bytes_of(self.file), before)
        self.assertEqual(self.ok("status", "--set", "-2147483648", self.file),
                         "INSTALLSTATUS=-2147483648\n")

    def synopsis(self, verb):
        """What follows "varnholt VERB" in the synopsis of --help."""
        return re.search(r"^(?:usage: |       )varnholt %s(.*)$" % verb, self.ok("--help"),
                         re.M).group(1)

    def test_every_verb_refuses_at_once_what_the_library_refuses(self):
        # Files whose bytes never end or are made up as they are read: each
        # verb says what the library's errno says, without reading them, in
        # a process with little memory and time to spare.
        fifo = os.path.join(self.dir, "fifo.ini")
        os.mkfifo(fifo)
        zero = os.path.join(self.dir, "zero.ini")
        os.symlink("/dev/zero", zero)
        refused = [(path, "Operation not supported")
                   for path in ("/proc/self/pagemap", fifo, zero)] + [(self.dir, "Is a directory")]
        # The sanitizers reserve terabytes of address space at start: there
        # the time limit alone holds.
        with open(BINARY, "rb") as binary:
            sanitized = b"libasan" in binary.read()
        limit = None if sanitized else (
            lambda: resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30)))
        for path, reason in refused:
            for args in (["show"], ["check"], ["list"], ["list", "SYSTEM"], ["get", "SYSTEM", "A"],
                         ["module"], ["watch"], ["status"], ["status", "--set", "1"],
                         ["progress", "--redayinstall", "4"], ["set", "SYSTEM", "A", "1"],
                         ["unset", "SYSTEM", "A"]):
                if args == ["watch"] and path == self.dir:
                    continue  # watch takes a folder for the runs in it
                with self.subTest(path=path, args=args):
                    result = subprocess.run([BINARY, args[0], path, *args[1:]],
                                            capture_output=True, text=True, timeout=5,
                                            preexec_fn=limit)
                    self.assertEqual((result.returncode, result.stdout, result.stderr),
                                     (2, "", "varnholt: %s: %s\n" % (path, reason)))
            # The same name behind check's '-', opened by the shell, a FIFO
            # excepted: there it is the pipe that '-' is for.
            if path == fifo:
                continue
            given = os.open(path, os.O_RDONLY)
            with self.subTest(path=path, args=["check", "-"]):
                result = subprocess.run([BINARY, "check", "-"], stdin=given, capture_output=True,
                                        text=True, timeout=5, preexec_fn=limit)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (2, "", "varnholt: standard input: %s\n" % reason))
            os.close(given)
        self.assertEqual(os.readlink(zero), "/dev/zero")

    def test_failures_name_the_file_and_the_reason(self):
        utf16 = self.write("unicode.ini", "[SYSTEM]\r\nINDEX=0\r\n".encode("utf-16"))
        empty = self.write("empty.ini", b"")
        binary = self.write("binary.ini", bytes(range(256)) * 4)
        plain = self.write("plain.ini", "[Settings]\nA=1\n")
        long_dir = os.path.join(self.dir, "d" * 200)
        os.mkdir(long_dir)
        too_long = os.path.join(long_dir, "p" * (257 - len(long_dir) - 1) + ".ini")
        shutil.copy(EXAMPLE, too_long)
        missing = os.path.join(self.dir, "missing.ini")
        under_file = os.path.join(self.file, "x.ini")
        long_name = os.path.join(self.dir, "n" * 300 + ".ini")
        cases = [
            (["show", missing], missing + ": No such file or directory"),
            (["set", missing, "S", "K", "1"], missing + ": No such file or directory"),
            (["progress", missing, "--redayinstall", "4"], "No such file or directory"),
            (["show", under_file], under_file + ": Not a directory"),
            (["get", long_name, "S", "K"], long_name + ": File name too long"),
            (["show", self.dir], self.dir + ": Is a directory"),
            (["show", too_long], "path longer than 256 bytes"),
            (["module", utf16], utf16 + ": not a process file: it is saved as UTF-16, which "
                                        "Varnholt does not read"),
            (["status", "--set", "2", utf16], "not a process file: it is saved as UTF-16"),
            (["progress", utf16, "--redayinstall", "4"], "it is saved as UTF-16"),
            (["show", empty], empty + ": not a process file: it is empty"),
            (["show", binary], "not a process file: it holds binary data and no [SYSTEM] "
                               "section"),
            (["progress", plain, "--redayinstall", "4"], "not a process file: it has no "
                                                         "[SYSTEM] section"),
        ]
        files = (self.file, utf16, empty, binary, plain, too_long)
        before = {p: self.bytes_of(p) for p in files}
        for args, message in cases:
            with self.subTest(args=args):
                result = self.run_cli(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "")
                for path, content in before.items():
                    self.assertEqual(self.bytes_of(path), content, path)
        self.assertFalse(os.path.exists(missing))

    def test_names_and_values_are_escaped_on_standard_error(self):
        name = "a\x1b]0;title\x07\nb\x9b.ini"
        escaped = "a\\x1b]0;title\\x07\\x0ab\\xc2\\x9b.ini"  # U+009B in UTF-8
        path = os.path.join(self.dir, name)
        missing = os.path.join(self.dir, "x\x1b[2J.ini")
        for args, message in [
                (["show", missing], "x\\x1b[2J.ini: No such file or directory"),
                (["get", path, "S\x1bK", "K\x1b"], escaped + ": no key K\\x1b in [S\\x1bK]"),
                (["set", path, "4", "NAME", " \x1b[2J"], escaped + ": not stored: ' \\x1b[2J' "
                                                       "would read back as '\\x1b[2J'"),
                (["set", path, "4", "TIMEOUT", "\x1b"], "'\\x1b' is no decimal")]:
            with self.subTest(args=args):
                shutil.copy(EXAMPLE, path)
                result = self.run_cli(*args)
                self.assertIn(message, result.stderr)
                self.assertNotRegex(result.stderr, "[\x00-\x09\x0b-\x1f\x7f\x9b]")
                self.assertEqual(result.stderr.count("\n"), 1 + result.stderr.count("\n  "))

    def test_an_exception_is_a_failure_that_names_the_file(self):
        huge = os.path.join(self.dir, "huge.ini")
        open(huge, "wb").close()
        try:
            os.truncate(huge, 1 << 42)  # sparse: reading it whole needs 4 TiB
        except OSError:
            self.needs(False, "no sparse file of 4 TiB here")
        with open("/proc/sys/vm/overcommit_memory") as f:
            self.needs(f.read().strip() != "1", "memory is overcommitted without limit")
        with open(BINARY, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("AddressSanitizer ends the program at a failed new itself")
        result = self.run_cli("show", huge)
        self.assertEqual((result.returncode, result.stdout), (2, ""))
        self.assertEqual(result.stderr, "varnholt: %s: Cannot allocate memory\n" % huge)

    def test_relative_paths_go_to_the_library_as_given(self):
        # The longest name a folder holds, from the current folder, and a long
        # relative path with a folder: both within the library's 256 characters.
        sub = os.path.join(self.dir, "s" * 40)
        os.mkdir(sub)
        for folder, name in [(self.dir, "n" * 251 + ".ini"),
                             (self.dir, os.path.join("s" * 40, "r" * 200 + ".ini"))]:
            with self.subTest(name=name):
                shutil.copy(EXAMPLE, os.path.join(folder, name))
                for args in [["module", name], ["set", name, "4", "NAME", "x"],
                             ["get", name, "4", "NAME"]]:
                    result = subprocess.run([BINARY, *args], cwd=folder, capture_output=True,
                                            text=True, timeout=60)
                    self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, "x\n")

    def test_a_utf16_file_is_not_written(self):
        utf16 = self.write("unicode.ini", "[SYSTEM]\r\nINDEX=0\r\n".encode("utf-16"))
        before = self.bytes_of(utf16)
        result = self.run_cli("set", utf16, "SYSTEM", "INDEX", "1")
        self.assertEqual(self.bytes_of(utf16), before)
        self.assertEqual((result.returncode, result.stderr),
                         (2, "varnholt: %s: INDEX not stored: it is saved as UTF-16, which "
                             "Varnholt does not write\n" % utf16))
        result = self.run_cli("get", utf16, "SYSTEM", "INDEX")
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, "", "varnholt: %s: not read: it is saved as UTF-16, which "
                                 "Varnholt does not read\n" % utf16))

    def test_writes_on_a_read_only_file_system_give_the_reason(self):
        disk = os.path.join(self.dir, "disk")
        os.mkdir(disk)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "varnholt-cli", disk],
                                 capture_output=True).returncode == 0
        self.needs(mounted, "cannot mount a tmpfs here; the read-only case needs root")
        try:
            path = os.path.join(disk, "process.ini")
            shutil.copy(EXAMPLE, path)
            subprocess.run(["mount", "-o", "remount,ro", disk], check=True)
            for args in [["status", "--set", "1", path], ["progress", path, "--redayinstall", "4"],
                         ["set", path, "SYSTEM", "INDEX", "1"]]:
                with self.subTest(args=args):
                    result = self.run_cli(*args)
                    self.assertEqual(result.returncode, 2)
                    self.assertRegex(result.stderr, "^varnholt: " + re.escape(path) +
                                     ": .*not stored: Read-only file system")
            self.assertEqual(self.bytes_of(path), self.bytes_of(EXAMPLE))
        finally:
            subprocess.run(["umount", disk])

    def test_a_failed_write_to_standard_output_exits_2(self):
        self.needs(os.path.exists("/dev/full"), "no /dev/full")
        for args in [["show", self.file], ["check", self.file, "--json"], ["--help"]]:
            with self.subTest(args=args):
                with open("/dev/full", "w") as full:
                    result = self.run_cli(*args, stdout=full)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr,
                                 "varnholt: standard output: No space left on device\n")

    def test_a_closed_pipe_ends_a_reading_verb_quietly(self):
        big = self.write("big.ini", "[SYSTEM]\nINDEX=0\nCOUNT=5000\n" +
                         "".join("[%d]\nNAME=module %d\n" % (i, i) for i in range(5000)))
        reader = subprocess.Popen([BINARY, "show", big], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        reader.stdout.read(10)
        reader.stdout.close()  # as `head -c 10` does
        _, err = reader.communicate(timeout=60)
        self.assertEqual((reader.returncode, err), (2, b""))
        # A verb that stored a value still says so.
        closed, write_end = os.pipe()
        os.close(closed)
        try:
            result = self.run_cli("status", "--set", "5", self.file, stdout=write_end)
        finally:
            os.close(write_end)
        self.assertEqual((result.returncode, result.stderr),
                         (2, "varnholt: %s: INSTALLSTATUS=5 stored, but the report could not "
                             "be written: Broken pipe\n" % self.file))

    def test_a_store_whose_report_fails_says_it_was_stored(self):
        self.needs(os.path.exists("/dev/full"), "no /dev/full")
        for args, stored in [(["status", "--set", "5", self.file], "INSTALLSTATUS=5"),
                             (["progress", self.file, "--redayinstall", "1"],
                              "REDAYINSTALL=1 REBOOT_COUNT=1 FIRST_REBOOT_COUNT=1"),
                             (["set", self.file, "SYSTEM", "DEBUG", "7"], "[SYSTEM] DEBUG=7")]:
            with self.subTest(args=args):
                with open("/dev/full", "w") as full:
                    result = self.run_cli(*args, stdout=full)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr,
                                 "varnholt: %s: %s stored, but the report could not be "
                                 "written: No space left on device\n" % (self.file, stored))
        shown = self.json("show", self.file)
        self.assertEqual((shown["SYSTEM"]["INSTALLSTATUS"], shown["SYSTEM"]["DEBUG"]), (5, 7))
        self.assertEqual(self.counters(4), (1, 1, 1))

    def test_help_and_version(self):
        out = self.ok("--help")
        for verb in ["show FILE...", "module FILE [INDEX]", "progress FILE",
                     "status FILE... [--json] [--set N]", "list FILE [SECTION]", "unset FILE SECTION [KEY]",
                     "check FILE", "get FILE SECTION KEY",
                     "set [--keep-quotes] [--any-text] [--any-key] FILE SECTION KEY VALUE"]:
            self.assertIn("varnholt " + verb, out)
        self.assertIn("varnholt progress FILE {--redayinstall N | --reboot-count N | "
                      "--first-reboot-count N}...\n", out)
        self.assertIn("varnholt show FILE... [--json]\n", out)
        self.assertIn("varnholt check FILE... [--json] [--werror]\n", out)
        self.assertEqual(self.ok("explode", "--help"), out)
        self.assertRegex(self.ok("--version"), r"^varnholt \d+\.\d+\.\d+\n$")

    def test_each_verb_has_its_own_help_from_the_same_table(self):
        out = self.ok("--help")
        words = " ".join(out.split())
        synopses = re.findall(r"^(?:usage: |       )varnholt (\w+)(.*)$", out, re.M)
        self.assertLessEqual({"show", "module", "progress", "status", "check", "get", "set"},
                             {verb for verb, _ in synopses})
        for verb, rest in synopses:
            with self.subTest(verb=verb):
                own = self.ok(verb, "--help")
                self.assertTrue(own.startswith("usage: varnholt %s%s\n\n" % (verb, rest)), own)
                body = re.findall(r"^  (?!-)(.*)$", own, re.M)
                self.assertIn(" ".join(" ".join(body).split()), words)
                options = re.findall(r"(--[a-z-]+)", rest)
                self.assertEqual(re.findall(r"^  (--[a-z-]*)", own, re.M), options + ["--"])
                status = " ".join(own[own.index("Exit status:"):].split())
                no = {"get": "1 when the key is missing", "check": "1 when it finds an error",
                      "list": "1 when there is no such section",
                      "unset": "1 when there is no such key or section"}
                if verb in no:
                    self.assertIn(no[verb], status)
                    self.assertIn("%s: %s" % (verb, no[verb][2:]), words)
                else:
                    self.assertNotIn("; 1 ", status)
                self.assertIn("2 trouble: a usage error, a file that cannot be read or written",
                              status)

    def test_command_doc_names_each_verb_that_exits_1(self):
        with open(COMMAND_DOC) as f:
            text = " ".join(f.read().split())
        no = re.search(r"The exit status is the same for every verb.*?; 1 no(.*?); 2 trouble",
                       text).group(1)
        verbs = re.findall(r"^(?:usage: |       )varnholt (\w+)", self.ok("--help"), re.M)
        exits_1 = {verb for verb in verbs
                   if "; 1 " in self.ok(verb, "--help").split("Exit status:")[1]}
        self.assertIn("get", exits_1)
        self.assertEqual(set(re.findall(r"`(\w+)`", no)), exits_1)


if __name__ == "__main__":
    BINARY, EXAMPLE, README, COMMAND_DOC, FAIL_RENAME = map(os.path.abspath, sys.argv[1:6])
    unittest.main(argv=sys.argv[:1], verbosity=2)
