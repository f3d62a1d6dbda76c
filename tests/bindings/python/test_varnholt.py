# SPDX-License-Identifier: MIT
"""The Python binding against the built library: its layout against the C
compiler's table, the nine raw functions, the ProcessFile layer, finding
the library, and an offline install into a virtual environment.

CTest sets VARNHOLT_LAYOUT (the C table), VARNHOLT_RUNTIME_DIR (a folder
holding the library under its run-time name alone), VARNHOLT_LIBRARY (the
library in it), VARNHOLT_PACKAGE (bindings/python) and VARNHOLT_EXAMPLE
(examples/process.ini)."""

import ctypes
import dataclasses
import errno
import os
import re
import shutil
import subprocess
import sys
import threading
import tomllib
from pathlib import Path

import pytest

import varnholt
from varnholt import Changes, Module, ProcessFile, System, raw

RUNTIME_DIR = Path(os.environ["VARNHOLT_RUNTIME_DIR"])
PACKAGE = Path(os.environ["VARNHOLT_PACKAGE"])


@pytest.fixture
def run_file(tmp_path):
    path = tmp_path / "run.ini"
    shutil.copyfile(os.environ["VARNHOLT_EXAMPLE"], path)
    return path


def c_layout():
    """{record: (size, [(field, offset, size), ...])} from the C table."""
    records = {}
    for line in Path(os.environ["VARNHOLT_LAYOUT"]).read_text().splitlines():
        name, *numbers = line.split()
        if "." in name:
            record, field = name.split(".")
            records[record][1].append((field, int(numbers[0]), int(numbers[1])))
        else:
            records[name] = (int(numbers[0]), [])
    return records


def test_records_match_the_c_layout_field_by_field():
    table = c_layout()
    assert sorted(table) == sorted(["ModuleInvariableInfo", "ModuleChangeInfo", "SystemModuleInfo"])
    for record_name, (size, fields) in table.items():
        record = getattr(raw, record_name)
        assert ctypes.sizeof(record) == size, record_name
        assert [name for name, _ in record._fields_] == [name for name, _, _ in fields]
        for name, offset, field_size in fields:
            assert (getattr(record, name).offset, getattr(record, name).size) == (
                offset,
                field_size,
            ), f"{record_name}.{name}"


def test_each_value_class_mirrors_its_record():
    for kind, record in varnholt.process_file.RECORDS.items():
        assert [f.name for f in dataclasses.fields(kind)] == [
            name.lower() for name, _ in record._fields_
        ]


def test_the_nine_raw_functions(run_file):
    assert raw.FileIsUse() == 1
    assert raw.LoadFile(bytes(run_file)) == 1

    system = raw.SystemModuleInfo()
    assert raw.GetCurrentSystemModuleInfo(system) == 1
    assert (system.INDEX, system.COUNT, system.LOG_FILE) == (4, 10, rb"C:\Setup\Logs\rollout.log")

    module = raw.ModuleInvariableInfo()
    assert raw.GetModuleInvariableInfo(3, module) == 1
    assert (module.NAME, module.TYPE, module.ID, module.VERSION) == (b"Database client", b"MSI", 210, 19)
    assert raw.GetCurrentModuleInvariableInfo(ctypes.byref(module)) == 1
    assert (module.NAME, module.SELECTPATH) == (b"Office suite", rb"C:\Setup\Select\office")

    changes = raw.ModuleChangeInfo()
    assert raw.GetModuleChangeInfo(1, changes) == 1
    assert (changes.REBOOT_COUNT, changes.FIRST_REBOOT_COUNT, changes.REDAYINSTALL) == (1, 0, 4)
    assert raw.GetCurrentModuleChangeInfo(changes) == 1
    assert (changes.REBOOT_COUNT, changes.FIRST_REBOOT_COUNT, changes.REDAYINSTALL) == (1, 1, 1)

    assert raw.SetCurrentModuleChangeInfo(raw.ModuleChangeInfo(0, 0, 4)) == 1
    assert raw.SetInstallStatus(-7) != 0
    assert raw.GetCurrentSystemModuleInfo(system) == 1
    assert (system.INDEX, system.INSTALLSTATUS) == (5, -7)
    assert raw.GetModuleChangeInfo(4, changes) == 1
    assert (changes.REBOOT_COUNT, changes.FIRST_REBOOT_COUNT, changes.REDAYINSTALL) == (0, 0, 4)

    # A null record and an overlong path are refused; the path stays.
    assert raw.GetModuleChangeInfo(0, None) == 0
    assert raw.LoadFile(b"x" * 257) == 0
    assert raw.GetCurrentSystemModuleInfo(system) == 1 and system.INDEX == 5


def test_process_file_reads_plain_values(run_file):
    run = ProcessFile(run_file)
    assert run.path == bytes(run_file)
    assert run.system() == System(
        index=4,
        count=10,
        log_file=r"C:\Setup\Logs\rollout.log",
        hotkey="F12",
        debug=0,
        languageid="0409",
        run_begintest=r"C:\Setup\Tools\precheck.exe /quiet",
        run_endtest=r"C:\Setup\Tools\postcheck.exe /report C:\Setup\Logs\post.txt",
        installstatus=0,
    )
    office = run.current_module()
    assert office == run.module(4)
    assert (office.name, office.exepath, office.timeout, office.type) == (
        "Office suite",
        r"C:\Setup\Packets\office\setup.exe",
        3600,
        "EXE",
    )
    assert run.module(42) == Module(*[""] * 2, 0, *[""] * 6, 0, 0, 0, "", 0, "", "")
    assert run.changes(1) == Changes(reboot_count=1, first_reboot_count=0, redayinstall=4)
    assert run.current_changes() == Changes(1, 1, 1)
    with pytest.raises(dataclasses.FrozenInstanceError):
        office.name = "other"  # type: ignore[misc]


def test_process_file_stores_and_moves_on(run_file):
    run = ProcessFile(run_file)
    run.store_changes(Changes(reboot_count=2, first_reboot_count=1, redayinstall=3))
    assert run.changes(4) == Changes(2, 1, 3) and run.system().index == 4
    run.store_changes(Changes(redayinstall=4))
    assert run.system().index == 5 and run.current_module().name == "PDF reader"
    run.set_install_status(3)
    assert run.system().installstatus == 3
    for index in range(5, 10):
        run.store_changes(Changes(redayinstall=4))
    assert run.system().finished and run.current_module() == run.module(10)


@pytest.mark.parametrize(
    "options, expected",
    [
        ({}, "caf\u00e9 \udcff"),
        ({"encoding": "latin-1"}, "caf\u00c3\u00a9 \u00ff"),
        ({"errors": "replace"}, "caf\u00e9 \ufffd"),
    ],
)
def test_texts_are_decoded_as_the_caller_chooses(tmp_path, options, expected):
    path = tmp_path / "bytes.ini"
    path.write_bytes(b"[SYSTEM]\nINDEX=0\n[0]\nNAME=caf\xc3\xa9 \xff\n")
    name = ProcessFile(path, **options).current_module().name
    assert name == expected
    if not options:
        assert name.encode("utf-8", "surrogateescape") == b"caf\xc3\xa9 \xff"


def test_strict_decoding_raises_and_an_unknown_encoding_is_refused_at_once(tmp_path):
    path = tmp_path / "bytes.ini"
    path.write_bytes(b"[SYSTEM]\nHOTKEY=\xff\n")
    with pytest.raises(UnicodeDecodeError):
        ProcessFile(path, errors="strict").system()
    with pytest.raises(LookupError):
        ProcessFile(path, encoding="no-such-encoding")


def test_failures_raise_os_error_with_the_engine_errno(tmp_path):
    missing = tmp_path / "missing" / "run.ini"
    for call in (lambda run: run.store_changes(Changes(1, 1, 1)), lambda run: run.set_install_status(1)):
        with pytest.raises(OSError) as raised:
            call(ProcessFile(missing))
        assert (raised.value.errno, raised.value.filename) == (errno.ENOENT, str(missing))
    with pytest.raises(OSError) as raised:
        ProcessFile(tmp_path).set_install_status(1)
    assert raised.value.errno == errno.EISDIR
    assert not missing.parent.exists()


READS = {
    "system": lambda run: run.system(),
    "module": lambda run: run.module(0),
    "changes": lambda run: run.changes(0),
    "current_module": lambda run: run.current_module(),
    "current_changes": lambda run: run.current_changes(),
}


@pytest.mark.parametrize(
    "make, error, code",
    [
        (lambda path: None, FileNotFoundError, errno.ENOENT),
        (lambda path: path.mkdir(), IsADirectoryError, errno.EISDIR),
        (lambda path: path.write_bytes(b"\xff\xfe[\0S\0]\0"), OSError, errno.EILSEQ),
    ],
    ids=["missing", "folder", "UTF-16"],
)
def test_a_file_that_cannot_be_read_raises_unless_it_reads_as_defaults(tmp_path, make, error, code):
    path = tmp_path / "run.ini"
    make(path)
    empty = tmp_path / "empty.ini"
    empty.write_bytes(b"")
    for name, read in READS.items():
        with pytest.raises(OSError) as raised:
            read(ProcessFile(path))
        assert (type(raised.value), raised.value.errno, raised.value.filename) == (error, code, str(path)), name
        assert read(ProcessFile(path, missing_as_defaults=True)) == read(ProcessFile(empty)), name


def test_a_readable_file_reads_after_an_earlier_failure(tmp_path, run_file):
    # The failed write leaves this thread's errno at ENOENT; the reads of a
    # file that was read, even an empty one, do not take it for theirs.
    with pytest.raises(FileNotFoundError):
        ProcessFile(tmp_path / "missing" / "run.ini").set_install_status(1)
    assert raw.last_error() == errno.ENOENT
    empty = tmp_path / "empty.ini"
    empty.write_bytes(b"")
    for path in (run_file, empty):
        for read in READS.values():
            read(ProcessFile(path))
    assert ProcessFile(empty).system().count == 0


def test_bad_arguments_are_refused_before_the_library(tmp_path):
    with pytest.raises(OSError) as raised:
        ProcessFile(b"/" + b"x" * 256)
    assert raised.value.errno == errno.ENAMETOOLONG
    ProcessFile(b"/" + b"x" * 255)
    with pytest.raises(ValueError):
        ProcessFile(tmp_path / "run.ini\0other")
    run = ProcessFile(tmp_path / "run.ini")
    for call, error in [
        (lambda: run.module(2**31), ValueError),
        (lambda: run.changes(-(2**31) - 1), ValueError),
        (lambda: run.set_install_status(2**31), ValueError),
        (lambda: run.store_changes(Changes(redayinstall=2**32 + 4)), ValueError),
        (lambda: run.module("3"), TypeError),
        (lambda: run.set_install_status(True), TypeError),
    ]:
        with pytest.raises(error):
            call()
    assert not (tmp_path / "run.ini").exists()
    run = ProcessFile(tmp_path / "run.ini", missing_as_defaults=True)
    assert run.module(-(2**31)).name == "" and run.changes(2**31 - 1) == Changes()


def test_two_files_in_many_threads_never_mix(tmp_path):
    files = {}
    for count in (3, 7):
        path = tmp_path / f"run{count}.ini"
        path.write_text(f"[SYSTEM]\nCOUNT={count}\n[0]\nNAME=run {count}\n")
        files[count] = ProcessFile(path)
    wrong = []

    def read(count):
        for _ in range(300):
            values = (files[count].system().count, files[count].module(0).name)
            if values != (count, f"run {count}"):
                wrong.append(values)

    threads = [threading.Thread(target=read, args=(count,)) for count in (3, 7, 3, 7)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert wrong == []


def test_the_package_version_is_the_header_version():
    header = (PACKAGE / ".." / ".." / "include" / "varnholt.h").read_text()
    version = ".".join(
        re.search(rf"#define VARNHOLT_VERSION_{part} (\d+)", header).group(1)
        for part in ("MAJOR", "MINOR", "PATCH")
    )
    assert varnholt.__version__ == version
    with open(PACKAGE / "pyproject.toml", "rb") as f:
        assert tomllib.load(f)["project"]["dynamic"] == ["version"]


def loaded_library(env, cwd, package_dir):
    """The library path that a fresh interpreter's import of varnholt loads."""
    result = subprocess.run(
        [sys.executable, "-c", "import varnholt; print(varnholt.raw.library._name)"],
        env={**env, "PYTHONPATH": str(package_dir)},
        cwd=cwd,
        capture_output=True,
        text=True,
    )
    return result.stdout.strip() if result.returncode == 0 else "error: " + result.stderr


def test_library_lookup_order(tmp_path):
    library = RUNTIME_DIR / raw.LIBRARY_NAME
    assert not (RUNTIME_DIR / "libvarnholt.so").exists()
    copy = tmp_path / "copy"
    shutil.copytree(PACKAGE / "varnholt", copy / "varnholt")
    shutil.copyfile(library, copy / "varnholt" / raw.LIBRARY_NAME)
    bare = {k: v for k, v in os.environ.items() if k not in ("VARNHOLT_LIBRARY", "LD_LIBRARY_PATH")}
    on_path = {**bare, "LD_LIBRARY_PATH": str(RUNTIME_DIR)}
    beside = str(copy / "varnholt" / raw.LIBRARY_NAME)
    for env, package_dir, expected in [
        ({**on_path, "VARNHOLT_LIBRARY": beside}, PACKAGE, beside),
        ({**bare, "VARNHOLT_LIBRARY": str(library)}, copy, str(library)),
        (on_path, copy, beside),
        (on_path, PACKAGE, raw.LIBRARY_NAME),
    ]:
        assert loaded_library(env, tmp_path, package_dir) == expected
    assert "missing.so" in loaded_library({**on_path, "VARNHOLT_LIBRARY": str(tmp_path / "missing.so")}, tmp_path, copy)


def test_installs_offline_into_a_virtual_environment(tmp_path, run_file):
    source = tmp_path / "source"
    shutil.copytree(PACKAGE, source, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
    python = venv / "bin" / "python"
    subprocess.run(
        [python, "-m", "pip", "install", "--quiet", "--no-index", "--no-build-isolation", source],
        check=True,
    )
    script = (
        "import pathlib, sys, varnholt\n"
        "assert pathlib.Path(varnholt.__file__).parent.joinpath('py.typed').is_file()\n"
        "assert pathlib.Path(varnholt.__file__).is_relative_to(sys.prefix)\n"
        "from importlib import metadata\n"
        "meta = metadata.metadata('varnholt')\n"
        "assert (meta['Version'], meta['License']) == (varnholt.__version__, 'MIT'), meta\n"
        "assert 'License :: OSI Approved :: MIT License' in meta.get_all('Classifier')\n"
        "print(varnholt.ProcessFile(sys.argv[1]).current_module().name)\n"
    )
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    result = subprocess.run(
        [python, "-c", script, run_file], env=env, cwd=tmp_path, capture_output=True, text=True
    )
    assert (result.returncode, result.stdout, result.stderr) == (0, "Office suite\n", "")
