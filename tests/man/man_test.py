#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""man_test.py VARNHOLT MAN_DIR HEADER SCHEMA: the manual pages are lint-clean,
and say what the command's --help, the header and the JSON schema say: every
verb in a section of its own naming each option the verb takes, every option
of --help, the keys of each verb's JSON, and the header's functions, records,
fields and errno values. Under groff as under mandoc they are headed with the
project's name and version, and varnholt(1) says whether the command loads
the shared library as its binary does."""
import json
import re
import subprocess
import sys
import unittest

VARNHOLT, MAN_DIR, HEADER, SCHEMA = sys.argv[1:5]


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def options_in(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", text))


def schema_keys(schema, shape):
    """The property names of a shape of the schema: (the keys of the object
    itself, over all its alternatives; those of the objects anywhere in it)."""
    top, nested = set(), set()

    def walk(node, depth, seen):
        if isinstance(node, list):
            for item in node:
                walk(item, depth, seen)
            return
        if not isinstance(node, dict):
            return
        ref = node.get("$ref", "")
        if ref.startswith("#/$defs/") and ref not in seen:
            walk(schema["$defs"][ref[len("#/$defs/"):]], depth, seen | {ref})
        for name, value in node.get("properties", {}).items():
            (top if depth == 0 else nested).add(name)
            walk(value, depth + 1, seen)
        for branch in ("oneOf", "anyOf", "allOf"):
            walk(node.get(branch, []), depth, seen)
        if "items" in node:
            walk(node["items"], depth + 1, seen)

    walk(schema["$defs"][shape], 0, set())
    return top, nested | top


def man_options(source):
    """The options an mdoc source names with Fl (written \\- or -)."""
    return {"--" + o.replace("\\-", "-") for o in re.findall(r"Fl \\?-((?:\\?-|[a-z])+)", source)}


class ManualPages(unittest.TestCase):
    def test_lint_clean(self):
        # STYLE notes are left out: "referenced manual not found" for the
        # pages' references to each other, which are not installed here.
        run = subprocess.run(["mandoc", "-Tlint", "-W", "warning",
                              f"{MAN_DIR}/varnholt.1", f"{MAN_DIR}/varnholt.3"],
                             capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout + run.stderr), (0, ""))

    def test_every_verb_and_option_of_help_is_in_varnholt_1(self):
        help_text = subprocess.run([VARNHOLT, "--help"], capture_output=True, text=True,
                                   check=True).stdout
        page = read(f"{MAN_DIR}/varnholt.1")
        sections = dict(re.findall(r"^\.Ss (\S+)\n(.*?)(?=^\.S[sh] )", page, re.M | re.S))
        verbs = re.findall(r"^(?:usage:)? +varnholt ([a-z]\S*)(.*)$", help_text, re.M)
        self.assertGreater(len(verbs), 5)
        for verb, rest in verbs:
            with self.subTest(verb=verb):
                self.assertTrue(verb in sections, f"varnholt(1) has no section '.Ss {verb}'")
                missing = options_in(rest) - man_options(sections[verb])
                self.assertFalse(missing, f"the section of {verb} does not name {missing}")
        missing = options_in(help_text) - man_options(page)
        self.assertFalse(missing, f"varnholt(1) does not name {missing}")

    def test_each_verbs_json_keys_in_varnholt_1_are_the_schemas(self):
        # module's --json is described as a module of show --json, whose item
        # names the keys of a module that are not the records' fields.
        schema = json.loads(read(SCHEMA))
        page = read(f"{MAN_DIR}/varnholt.1")
        sections = dict(re.findall(r"^\.Ss (\S+)\n(.*?)(?=^\.S[sh] )", page, re.M | re.S))
        items = {verb: re.search(r"^\.It Fl \\-json\n(.*?)(?=^\.(?:It|El)\b)", body, re.M | re.S)
                 for verb, body in sections.items()}
        items = {verb: item.group(1) for verb, item in items.items() if item}
        self.assertGreater(len(items), 5)
        for verb, item in items.items():
            with self.subTest(verb=verb):
                named = set(re.findall(r"\bLi (\w+)", item)) - {"null"}
                top, every = schema_keys(schema, verb)
                self.assertFalse(named - every, "named in varnholt(1), but not in the schema")
                if verb != "module":
                    self.assertFalse(top - named, "in the schema, but not named in varnholt(1)")

    def test_pages_are_headed_with_the_name_and_version_under_groff_and_mandoc(self):
        version = ".".join(re.search(rf"#define VARNHOLT_VERSION_{part} (\d+)", read(HEADER)).group(1)
                           for part in ("MAJOR", "MINOR", "PATCH"))
        for page in ("varnholt.1", "varnholt.3"):
            for formatter in (["groff", "-mandoc", "-Tutf8", "-P-c"], ["mandoc", "-Tutf8"]):
                with self.subTest(page=page, formatter=formatter[0]):
                    lines = subprocess.run([*formatter, f"{MAN_DIR}/{page}"], capture_output=True,
                                           text=True, check=True).stdout.strip().splitlines()
                    self.assertNotIn("BSD", lines[0] + lines[-1])
                    self.assertRegex(lines[-1], rf"^Varnholt {re.escape(version)} .* Varnholt {re.escape(version)}$")

    def test_varnholt_1_says_whether_the_command_loads_the_shared_library(self):
        dynamic = subprocess.run(["readelf", "-d", VARNHOLT], capture_output=True, text=True,
                                 check=True).stdout
        loads = "[libvarnholt.so.1]" in dynamic
        page = read(f"{MAN_DIR}/varnholt.1")
        self.assertEqual(bool(re.search(r"loads no\n\.Pa libvarnholt\.so\.1\n", page)), not loads)
        self.assertNotRegex(page, r"library that hosts link")

    def test_the_header_is_in_varnholt_3(self):
        header = read(HEADER)
        page = read(f"{MAN_DIR}/varnholt.3")
        functions = re.findall(r"VARNHOLT_API \w+ VARNHOLT_CALL (\w+)\(", header)
        self.assertEqual(len(functions), 9)
        wanted = [rf"\.Nm {name}\b" for name in functions]
        wanted += [rf"\.Fn {name} " for name in functions]
        for record, body in re.findall(r"typedef struct (\w+) \{(.*?)\}", header, re.S):
            wanted.append(rf"\.It Vt {record}\b")
            wanted += [rf"\.Va {field}\b" for field in re.findall(r"(\w+)(?:\[\w+\])?;", body)]
        errors = set(re.findall(r"^ \*   (E[A-Z]+)", header, re.M))
        self.assertGreater(len(errors), 5)
        # The header's table is the one list of errno values; varnholt(3)
        # gives the same values, no more.
        self.assertEqual(set(re.findall(r"^\.It Bq Er (E[A-Z]+)", page, re.M)), errors)
        wanted += [rf"\.It Bq Er {name}\b" for name in sorted(errors)]
        missing = [w for w in wanted if not re.search(w, page)]
        self.assertFalse(missing, "varnholt(3) lacks these")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
