#!/bin/sh
# SPDX-License-Identifier: MIT
# run_host.sh INPUT EXPECTED [INPUT EXPECTED]... -- HOST...: runs an example
# host on a copy of each input process file and compares what it prints with
# its EXPECTED text, which every host's output must match byte for byte.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
: >"$work/cases"
while [ "$1" != "--" ]; do
  printf '%s\n%s\n' "$1" "$2" >>"$work/cases"
  shift 2
done
shift
while read -r input && read -r expected; do
  cp "$input" "$work/run.ini"
  "$@" "$work/run.ini" >"$work/output"
  diff -u "$expected" "$work/output"
done <"$work/cases"
