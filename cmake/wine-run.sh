#!/bin/sh
# SPDX-License-Identifier: MIT
# wine-run.sh PREFIX PROGRAM [ARGS...]: runs a Windows program under Wine in
# the given prefix, quietly, creating the prefix on first use. WINEARCH, when
# set, is the architecture the prefix must have.
#
# wine-run.sh PREFIX --start | --stop: starts or stops one persistent Wine
# server for the prefix. Wine's server otherwise exits as soon as its last
# program ends, and a program that starts while it shuts down fails with
# "recvmsg: Connection reset by peer"; a test run keeps one server up from
# its first Wine program to its last.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$1" = --stop ]; then
  # Waits until the server is gone, so that a next run starts a fresh one.
  wineserver -k 2>/dev/null || true
  wineserver -w
  exit 0
fi
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  # Tests start in parallel; only one of them sets the prefix up.
  # Waiting for the server to end makes it write the registry, the mark
  # of a finished prefix.
  flock "$prefix/.setup" sh -c '[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i && wineserver -w; }' >/dev/null 2>&1 ||
    { echo "wine-run.sh: could not set up the Wine prefix $prefix (WINEARCH=${WINEARCH:-default})" >&2; exit 1; }
fi
if [ "$1" = --start ]; then
  # The server detaches, and exits with 2 when one is already running. The
  # prefix's own processes (services, devices, desktop) live as long as the
  # server; wineboot starts them here with their output closed, since the
  # first program would otherwise start them with its own, and they would
  # hold the test's output pipe open to the end of the run.
  wineserver -p </dev/null >/dev/null 2>&1 || [ $? -eq 2 ]
  wine wineboot </dev/null >/dev/null 2>&1
  exit 0
fi
exec wine "$@"
