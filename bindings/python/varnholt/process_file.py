# SPDX-License-Identifier: MIT
"""A process file as plain immutable values.

The library keeps one current path for the whole process. Every operation
here takes one process-wide lock and calls LoadFile with its own path first,
so that two ProcessFile objects, in any threads, never read or write each
other's file. Code that calls the raw functions itself bypasses that lock.
"""

import codecs
import ctypes
import dataclasses
import errno
import os
import threading
from typing import Type, TypeVar, Union

from . import raw

_lock = threading.Lock()

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1
MAX_PATH = 256  # the longest path LoadFile takes, in bytes


@dataclasses.dataclass(frozen=True)
class Module:
    """A module's fixed description: ModuleInvariableInfo, field by field."""

    group: str
    name: str
    id: int
    hardid: str
    description: str
    exepath: str
    packetname: str
    packetpath: str
    type: str
    timeout: int
    first_timeout: int
    resultvalue: int
    logfile: str
    version: int
    commandline: str
    selectpath: str


@dataclasses.dataclass(frozen=True)
class Changes:
    """A module's progress counters: ModuleChangeInfo, field by field."""

    reboot_count: int = 0
    first_reboot_count: int = 0
    redayinstall: int = 0


@dataclasses.dataclass(frozen=True)
class System:
    """The run-wide record: SystemModuleInfo, field by field."""

    index: int
    count: int
    log_file: str
    hotkey: str
    debug: int
    languageid: str
    run_begintest: str
    run_endtest: str
    installstatus: int

    @property
    def finished(self) -> bool:
        """Whether the index has moved past the last module."""
        return self.index >= self.count


# Each value class mirrors one record: the record's field in lower case.
RECORDS = {
    Module: raw.ModuleInvariableInfo,
    Changes: raw.ModuleChangeInfo,
    System: raw.SystemModuleInfo,
}

V = TypeVar("V", Module, Changes, System)
PathType = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def _int32(what: str, value: int) -> int:
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    if not _INT32_MIN <= value <= _INT32_MAX:
        raise ValueError(f"{what} {value} is outside the 32-bit range")
    return value


class ProcessFile:
    """One process file, read and written through the library.

    Texts are decoded with ``encoding`` and ``errors``. The default, UTF-8
    with "surrogateescape", keeps valid UTF-8 as it is and turns every other
    byte into a lone surrogate, so ``text.encode("utf-8", "surrogateescape")``
    gives back the file's bytes, as the command's JSON does. A call that the
    library answers with 0 raises OSError with the engine's error code
    (errno; on Windows the platform's last error).

    On Linux a read of a file that cannot be read raises OSError with the
    engine's errno as well (FileNotFoundError for ENOENT, IsADirectoryError
    for EISDIR), where the library gives defaults; a missing section or key
    still reads as its default. ``missing_as_defaults=True`` reads as the
    library does: a file that cannot be read gives defaults. On Windows
    reads always do, since the platform's profile functions do not say
    whether the file could be read.
    """

    def __init__(
        self,
        path: PathType,
        encoding: str = "utf-8",
        errors: str = "surrogateescape",
        *,
        missing_as_defaults: bool = False,
    ) -> None:
        path = os.fspath(path)
        if isinstance(path, str):
            # The library passes the path to the platform's single-byte calls.
            path = path.encode("mbcs") if raw.WINDOWS else os.fsencode(path)
        if b"\0" in path:
            raise ValueError("embedded null byte in the path")
        codecs.lookup(encoding)  # an unknown encoding fails here, not at the first text
        self._path = path
        self._encoding = encoding
        self._errors = errors
        self._reads_say_why = not (missing_as_defaults or raw.WINDOWS)
        with _lock:
            self._load()

    @property
    def path(self) -> bytes:
        """The path as the library receives it."""
        return self._path

    def system(self) -> System:
        """The SYSTEM record."""
        return self._read(System, raw.GetCurrentSystemModuleInfo)

    def module(self, index: int) -> Module:
        """Module ``index``'s description (defaults where it has no section)."""
        return self._read(Module, raw.GetModuleInvariableInfo, _int32("index", index))

    def changes(self, index: int) -> Changes:
        """Module ``index``'s counters."""
        return self._read(Changes, raw.GetModuleChangeInfo, _int32("index", index))

    def current_module(self) -> Module:
        """The description of the module that INDEX names."""
        return self._read(Module, raw.GetCurrentModuleInvariableInfo)

    def current_changes(self) -> Changes:
        """The counters of the module that INDEX names."""
        return self._read(Changes, raw.GetCurrentModuleChangeInfo)

    def store_changes(self, changes: Changes) -> None:
        """Stores the current module's counters; INDEX moves on when
        REDAYINSTALL is 4, or 3 with both reboot counters 0."""
        counters = (getattr(changes, f.name) for f in dataclasses.fields(Changes))
        names = (name for name, _ in raw.ModuleChangeInfo._fields_)
        record = raw.ModuleChangeInfo(*map(_int32, names, counters))
        self._call(raw.SetCurrentModuleChangeInfo, record)

    def set_install_status(self, status: int) -> None:
        """Stores INSTALLSTATUS in SYSTEM."""
        self._call(raw.SetInstallStatus, _int32("status", status))

    def __repr__(self) -> str:
        return f"ProcessFile({self._path!r})"

    def _load(self) -> None:
        if not raw.LoadFile(self._path):
            raise OSError(
                errno.ENAMETOOLONG,
                f"the library takes paths of up to {MAX_PATH} bytes",
                os.fsdecode(self._path),
            )

    def _call(self, function, *arguments, read: bool = False) -> None:
        # A reader returns 1 even when the file cannot be read; the engine
        # then sets errno and otherwise leaves it as it was, so an errno
        # cleared before the call says afterwards whether the file was read.
        check = read and self._reads_say_why
        with _lock:
            self._load()
            if check:
                ctypes.set_errno(0)
            if not function(*arguments) or (check and raw.last_error()):
                code = raw.last_error()
                raise OSError(code, os.strerror(code), os.fsdecode(self._path))

    def _read(self, kind: Type[V], function, *arguments) -> V:
        record = RECORDS[kind]()
        self._call(function, *arguments, record, read=True)
        values = []
        for name, _ in record._fields_:
            value = getattr(record, name)
            if isinstance(value, bytes):
                value = value.decode(self._encoding, self._errors)
            values.append(value)
        return kind(*values)
