#!/bin/sh
# SPDX-License-Identifier: MIT
# abi_test.sh BASELINE BUILD_DIR REFRESH: the build's exported functions and
# records are those of the baseline in abi/, to the name of every field:
# abidiff prints nothing, not even a change it deems harmless. The refresh
# command takes from this build a baseline that compares equal to it.
set -u
baseline=$1 library=$2/lib/libvarnholt.so.1 refresh=$3
compare() {
  report=$(abidiff "$1" "$2" 2>&1)
  status=$?
  [ $status -eq 0 ] && [ -z "$report" ] && return 0
  printf '%s\n' "$report"
  echo "abidiff $1 $2 exited with $status: the ABI differs."
  return 1
}
compare "$baseline" "$library" ||
  { echo "After a deliberate change, refresh the baseline with abi/refresh and commit it."; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$refresh" "$2" "$work/fresh.abi" >/dev/null && compare "$baseline" "$work/fresh.abi"
