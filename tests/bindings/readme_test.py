# SPDX-License-Identifier: MIT
"""The hosts in other languages as docs/bindings.md shows them, run as
written, in the order a reader meets them: first the README's command
session, which leaves run.ini, in a fresh folder that holds `bindings` and
`examples`; then the shell blocks of docs/bindings.md, and its Python block,
with the virtual environment that the first block makes, on the run.ini the
session left. The C# and Pascal hosts run on a fresh copy of the example and
must print the expected text.

    readme_test.py README BINDINGS_DOC VARNHOLT SOURCE_DIR LIBRARY_DIR RUNTIME_DIR EXPECTED EXAMPLE

LIBRARY_DIR holds the development link that Free Pascal links with, as
docs/bindings.md says for a build tree; RUNTIME_DIR the library under its
run-time name alone, which the hosts load."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

readme, bindings_doc, varnholt, source, library_dir, runtime_dir, expected, example = sys.argv[1:9]
session = re.search(r"^## The command\n.*?^```sh\n(.*?)^```", Path(readme).read_text(),
                    re.S | re.M).group(1)
commands = re.findall(r"^\$ (.*)$", session, re.M)
assert commands[0] == "cp examples/process.ini run.ini", commands
blocks = re.findall(r"^```(sh|python)\n(.*?)^```", Path(bindings_doc).read_text(), re.S | re.M)
assert [kind for kind, _ in blocks] == ["sh", "python", "sh", "sh"], blocks
host_output = Path(expected).read_text()

with tempfile.TemporaryDirectory() as work:
    work = Path(work)
    # pip builds in the package's folder, so the bindings are a copy.
    shutil.copytree(Path(source) / "bindings", work / "bindings", ignore=shutil.ignore_patterns("__pycache__"))
    (work / "examples").symlink_to(Path(source) / "examples")
    # "python3" is this interpreter, which has Debian's pip and setuptools.
    (work / "bin").mkdir()
    (work / "bin" / "python3").symlink_to(sys.executable)
    env = {
        **os.environ,
        "PATH": f"{work / 'bin'}:{os.environ['PATH']}",
        "LD_LIBRARY_PATH": runtime_dir,
        "PIP_NO_INDEX": "1",
    }
    env.pop("PYTHONPATH", None)
    env.pop("VARNHOLT_LIBRARY", None)
    shutil.copyfile(example, work / "run.ini")
    for command in commands[1:]:
        words = command.split("#")[0].split()
        assert words[0] == "varnholt", command
        subprocess.run([varnholt, *words[1:]], cwd=work, capture_output=True, check=True)
    failures = 0
    for kind, block in blocks:
        if kind == "python":
            command = [str(work / "venv" / "bin" / "python"), "-c", block]
        else:
            if "run.ini" in block:
                shutil.copyfile(example, work / "run.ini")
            block = re.sub(r"^fpc ", f"fpc -Fl{library_dir} ", block, flags=re.M)
            command = ["sh", "-euc", block]
        result = subprocess.run(command, cwd=work, env=env, capture_output=True, text=True)
        ok = result.returncode == 0
        if "Host.exe run.ini" in block or "./host run.ini" in block:
            ok = ok and result.stdout.endswith(host_output)
        if not ok:
            failures += 1
            print(f"FAILED: {block}\nexit {result.returncode}\n{result.stdout}\n{result.stderr}")
sys.exit(1 if failures else 0)
