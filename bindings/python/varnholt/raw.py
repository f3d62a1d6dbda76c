# SPDX-License-Identifier: MIT
"""The library's nine functions and three records, named exactly as in C.

Each function is a ctypes function with its argtypes and restype set, so
``GetModuleInvariableInfo(3, record)`` fills ``record`` and returns 1 or 0.
Text fields are ``c_char * 260`` and read as ``bytes``; integers are 32 bits.
"""

import ctypes
import os
import sys

TEXT_SIZE = 260

_text = ctypes.c_char * TEXT_SIZE
_int = ctypes.c_int32


class ModuleInvariableInfo(ctypes.Structure):
    """A module's fixed description, from its section."""

    _fields_ = [
        ("GROUP", _text),
        ("NAME", _text),
        ("ID", _int),
        ("HARDID", _text),
        ("DESCRIPTION", _text),
        ("EXEPATH", _text),
        ("PACKETNAME", _text),
        ("PACKETPATH", _text),
        ("TYPE", _text),
        ("TIMEOUT", _int),
        ("FIRST_TIMEOUT", _int),
        ("RESULTVALUE", _int),
        ("LOGFILE", _text),
        ("VERSION", _int),
        ("COMMANDLINE", _text),
        ("SELECTPATH", _text),
    ]


class ModuleChangeInfo(ctypes.Structure):
    """A module's three progress counters."""

    _fields_ = [
        ("REBOOT_COUNT", _int),
        ("FIRST_REBOOT_COUNT", _int),
        ("REDAYINSTALL", _int),
    ]


class SystemModuleInfo(ctypes.Structure):
    """The run-wide values of section "SYSTEM"."""

    _fields_ = [
        ("INDEX", _int),
        ("COUNT", _int),
        ("LOG_FILE", _text),
        ("HOTKEY", _text),
        ("DEBUG", _int),
        ("LANGUAGEID", _text),
        ("RUN_BEGINTEST", _text),
        ("RUN_ENDTEST", _text),
        ("INSTALLSTATUS", _int),
    ]


WINDOWS = sys.platform == "win32"
# The name the library has at run time: the Linux package installs the
# versioned name alone, without the development link "libvarnholt.so".
LIBRARY_NAME = "Varnholt.dll" if WINDOWS else "libvarnholt.so.1"


def _load() -> ctypes.CDLL:
    # A path given in VARNHOLT_LIBRARY is used or fails; it never falls back,
    # so that a test or a host that names its library gets that one.
    given = os.environ.get("VARNHOLT_LIBRARY")
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), LIBRARY_NAME)
    if given:
        name = given
    elif os.path.exists(beside):
        name = beside
    else:
        name = LIBRARY_NAME
    # On 32-bit Windows the functions are __stdcall, which WinDLL calls; the
    # DLL's C runtime keeps its own errno, so the error is the platform's
    # last error there.
    if WINDOWS:
        return ctypes.WinDLL(name, use_last_error=True)
    return ctypes.CDLL(name, use_errno=True)


library = _load()


def last_error() -> int:
    """The error code of the last call of this thread that returned 0."""
    return ctypes.get_last_error() if WINDOWS else ctypes.get_errno()


def _function(name, restype, *argtypes):
    function = getattr(library, name)
    function.restype = restype
    function.argtypes = list(argtypes)
    return function


_ptr = ctypes.POINTER
FileIsUse = _function("FileIsUse", ctypes.c_int)
GetCurrentModuleChangeInfo = _function(
    "GetCurrentModuleChangeInfo", ctypes.c_int, _ptr(ModuleChangeInfo)
)
GetCurrentModuleInvariableInfo = _function(
    "GetCurrentModuleInvariableInfo", ctypes.c_int, _ptr(ModuleInvariableInfo)
)
GetCurrentSystemModuleInfo = _function(
    "GetCurrentSystemModuleInfo", ctypes.c_int, _ptr(SystemModuleInfo)
)
GetModuleChangeInfo = _function(
    "GetModuleChangeInfo", ctypes.c_int, _int, _ptr(ModuleChangeInfo)
)
GetModuleInvariableInfo = _function(
    "GetModuleInvariableInfo", ctypes.c_int, _int, _ptr(ModuleInvariableInfo)
)
LoadFile = _function("LoadFile", ctypes.c_int, ctypes.c_char_p)
SetCurrentModuleChangeInfo = _function(
    "SetCurrentModuleChangeInfo", ctypes.c_int, _ptr(ModuleChangeInfo)
)
SetInstallStatus = _function("SetInstallStatus", ctypes.c_int, _int)

__all__ = [
    "FileIsUse",
    "GetCurrentModuleChangeInfo",
    "GetCurrentModuleInvariableInfo",
    "GetCurrentSystemModuleInfo",
    "GetModuleChangeInfo",
    "GetModuleInvariableInfo",
    "LoadFile",
    "SetCurrentModuleChangeInfo",
    "SetInstallStatus",
    "ModuleInvariableInfo",
    "ModuleChangeInfo",
    "SystemModuleInfo",
    "LIBRARY_NAME",
    "TEXT_SIZE",
    "library",
    "last_error",
]
