# SPDX-License-Identifier: MIT
"""A small installer host: shows the run, "runs" the current module (prints
what it would start), stores its counters so that the run moves on, until
the run is finished, and stores the install status. host.c, Host.cs and
host.pas do the same in their languages and print the same.

    python3 host.py PROCESS_FILE
"""

import dataclasses
import sys

from varnholt import ProcessFile


def shown(text: str) -> str:
    """A text of the file as it is printed: control characters (C0, DEL, and
    C1) as \\xNN of their UTF-8 bytes, so that whoever wrote the file cannot
    drive the terminal."""
    return "".join(
        "".join(f"\\x{byte:02x}" for byte in c.encode()) if c < " " or "\x7f" <= c <= "\x9f" else c
        for c in text
    )


def show_run(run: ProcessFile) -> None:
    system = run.system()
    print(
        f"run: module {system.index} of {system.count}, "
        f"install status {system.installstatus}, log {shown(system.log_file)}"
    )
    for index in range(system.count):
        mark = ">" if index == system.index else " "
        name = shown(run.module(index).name)
        print(f"{mark} {index} {name}: REDAYINSTALL={run.changes(index).redayinstall}")


def main(path: str) -> None:
    run = ProcessFile(path)
    show_run(run)
    system = run.system()
    while 0 <= system.index < system.count:
        module = run.current_module()
        print(
            f"module {system.index} ({shown(module.name)}): "
            f"would start {shown(module.exepath)} {shown(module.commandline)}"
        )
        # Done: REDAYINSTALL 4 moves the run on to the next module.
        changes = dataclasses.replace(run.current_changes(), redayinstall=4)
        run.store_changes(changes)
        print(
            f"module {system.index}: stored REDAYINSTALL={changes.redayinstall} "
            f"REBOOT_COUNT={changes.reboot_count} FIRST_REBOOT_COUNT={changes.first_reboot_count}"
        )
        system = run.system()
    run.set_install_status(1)
    print("run finished: stored INSTALLSTATUS=1")
    show_run(run)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: host.py PROCESS_FILE")
    # The texts were decoded as UTF-8 with "surrogateescape"; encoding them
    # back the same way puts out the file's bytes, whatever the locale.
    sys.stdout.reconfigure(encoding="utf-8", errors="surrogateescape")  # type: ignore[attr-defined]
    try:
        main(sys.argv[1])
    except OSError as error:
        sys.exit(f"host: {error}")
