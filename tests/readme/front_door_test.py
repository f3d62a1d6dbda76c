#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""front_door_test.py README SOURCE_DIR CC INCLUDE_DIR LIBRARY_DIR EXAMPLE [TEST...]: the
README's folder map names every tracked top folder and every folder of src/,
one line each, and nothing else; its host in C compiles without warnings and
runs as shown."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

README, SOURCE, CC, INCLUDE, LIBRARY, EXAMPLE = sys.argv[1:7]


def readme():
    with open(README, encoding="utf-8") as f:
        return f.read()


def tracked_files():
    return subprocess.run(["git", "-C", SOURCE, "ls-files"], capture_output=True, text=True,
                          check=True).stdout.splitlines()


class FolderMap(unittest.TestCase):
    def test_the_map_is_the_tree(self):
        block = re.search(r"^<!-- folder map -->\n(.*?)^<!-- end of folder map -->$", readme(),
                          re.S | re.M).group(1)
        lines = block.splitlines()
        names = [re.match(r"- `([^`]+)/`: \S", line) for line in lines]
        self.assertTrue(all(names), [l for l, n in zip(lines, names) if not n])
        mapped = [n.group(1) for n in names]
        self.assertEqual(len(mapped), len(set(mapped)), "a folder named twice")
        folders = set()
        for path in tracked_files():
            parts = path.split("/")
            if len(parts) > 1:
                folders.add(parts[0])
            if len(parts) > 2 and parts[0] == "src":
                folders.add("src/" + parts[1])
        self.assertEqual(set(mapped) - folders, set(), "in the map, but not a tracked folder")
        self.assertEqual(folders - set(mapped), set(), "tracked, but not in the map")
        for name in mapped:
            self.assertTrue(os.path.isdir(os.path.join(SOURCE, name)), name)


class HostInC(unittest.TestCase):
    def test_runs_as_shown(self):
        text = re.search(r"^## A host in C\n(.*?)^## ", readme(), re.S | re.M).group(1)
        (source,) = re.findall(r"^```c\n(.*?)^```", text, re.S | re.M)
        (session,) = re.findall(r"^```sh\n(.*?)^```", text, re.S | re.M)
        commands = re.findall(r"^\$ (.*)\n((?:[^$].*\n)*)", session, re.M)
        self.assertEqual([c for c, _ in commands][0], "cp examples/process.ini run.ini")
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "host.c"), "w") as f:
                f.write(source)
            shutil.copyfile(EXAMPLE, os.path.join(work, "run.ini"))
            # The build tree in place of the installed package that
            # pkg-config names.
            flags = f"-I{INCLUDE} -L{LIBRARY} -lvarnholt -Wl,-rpath,{LIBRARY}"
            for command, expected in commands[1:]:
                command = command.replace("$(pkg-config --cflags --libs varnholt)", flags)
                command = re.sub(r"^cc ", f"{CC} -std=c89 -Wall -Wextra -pedantic -Werror ",
                                 command)
                with self.subTest(command=command):
                    result = subprocess.run(["sh", "-euc", command], cwd=work,
                                            capture_output=True, text=True)
                    self.assertEqual((result.returncode, result.stderr), (0, ""))
                    self.assertEqual(result.stdout, expected)
            with open(os.path.join(work, "run.ini")) as f:
                self.assertRegex(f.read(), r"(?m)^INDEX=5$", "the run moved on")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[7:], verbosity=2)
