# SPDX-License-Identifier: MIT
"""Varnholt: typed access to an installer's process file.

``varnholt.ProcessFile`` reads and writes a process file as immutable
values; ``varnholt.raw`` holds the library's nine functions and three
records under their C names.

The library is found by ``VARNHOLT_LIBRARY`` (a path), else as a copy beside
this package, else by the system's search (``libvarnholt.so.1``; on Windows
``Varnholt.dll``).
"""

from . import raw
from .process_file import Changes, Module, ProcessFile, System

__version__ = "1.2.0"  # the header's VARNHOLT_VERSION, and the package's
__all__ = ["raw", "ProcessFile", "Module", "Changes", "System", "__version__"]
