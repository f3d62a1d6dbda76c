#!/bin/sh
# run_host.sh EXAMPLE EXPECTED HOST...: runs an example host on a copy of the
# example process file and compares what it prints with EXPECTED, which every
# host's output must match byte for byte.
set -eu
example=$1 expected=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$example" "$work/run.ini"
"$@" "$work/run.ini" >"$work/output"
diff -u "$expected" "$work/output"
