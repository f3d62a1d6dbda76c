# SPDX-License-Identifier: MIT
"""The README's section on hosts in other languages, run as written: its
shell blocks in a fresh folder that holds `bindings`, `examples` and a copy
of the example as run.ini, its Python block with the virtual environment
that the first block makes. Each host must print the expected text.

    readme_test.py README SOURCE_DIR LIBRARY_DIR RUNTIME_DIR EXPECTED EXAMPLE

LIBRARY_DIR holds the development link that Free Pascal links with, as the
README says for a build tree; RUNTIME_DIR the library under its run-time
name alone, which the hosts load."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

readme, source, library_dir, runtime_dir, expected, example = sys.argv[1:7]
text = Path(readme).read_text()
section = re.search(r"^## Hosts in other languages\n(.*?)^## ", text, re.S | re.M).group(1)
blocks = re.findall(r"^```(sh|python)\n(.*?)^```", section, re.S | re.M)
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
    failures = 0
    for kind, block in blocks:
        shutil.copyfile(example, work / "run.ini")
        if kind == "python":
            command = [str(work / "venv" / "bin" / "python"), "-c", block]
        else:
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
