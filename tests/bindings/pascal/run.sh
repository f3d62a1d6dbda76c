#!/bin/sh
# SPDX-License-Identifier: MIT
# run.sh TEST LAYOUT EXAMPLE: runs the Pascal test on a copy of the example,
# with a path in a folder that does not exist for the failing write.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$3" "$work/run.ini"
"$1" "$2" "$work/run.ini" "$work/missing/run.ini"
