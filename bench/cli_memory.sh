#!/bin/sh
# Peak memory of `varnholt check` on pathological process files: millions of
# lines of one key, of distinct keys, of sections, and one very long line.
# Each row checks that the command did the work it names (the number of
# findings it printed) before it reports the figure, taken by
# /usr/bin/time -f %M (kilobytes, converted to MB).
#
#   bench/cli_memory.sh build/bench/bin/varnholt [LINES]
set -eu

varnholt=${1:?usage: cli_memory.sh VARNHOLT [LINES]}
lines=${2:-2000000}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# shape NAME: writes $dir/NAME.ini from the awk program on
# standard input.
shape() {
  awk -v n="$lines" "$(cat)" >"$dir/$1.ini"
}

shape keys <<'EOF'
BEGIN { print "[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]"; for (i = 0; i < n; i++) print "NAME=x" }
EOF
shape system_keys <<'EOF'
BEGIN { print "[SYSTEM]\nINDEX=0\nCOUNT=0"; for (i = 0; i < n; i++) print "DEBUG=1" }
EOF
shape distinct_keys <<'EOF'
BEGIN { print "[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]"; for (i = 0; i < n; i++) print "K" i "=1" }
EOF
shape sections <<'EOF'
BEGIN { print "[SYSTEM]\nINDEX=0\nCOUNT=1"; for (i = 0; i < n; i++) print "[" i "]" }
EOF
# One line of 50 bytes a line above: the same bytes as the key shapes' files.
shape long_line <<'EOF'
BEGIN { printf "[SYSTEM]\nINDEX=0\nCOUNT=1\n[0]\nNAME="; for (i = 0; i < n; i++) printf "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"; print "" }
EOF

# The findings each shape must give: every line after the first repeats
# it; every distinct key is unknown; every section but [0] is outside the
# run; the long text is cut.
expected() {
  case $1 in
    keys | system_keys | sections) echo $((lines - 1)) ;;
    distinct_keys) echo "$lines" ;;
    long_line) echo 1 ;;
  esac
}

megabytes() {
  tail -n 1 "$1" | awk '{ printf "%.1f", $1 / 1024 }'  # after any "exited with" line
}

peak() {  # peak MB of `varnholt check FILE [--json]`, after checking its findings
  file=$1
  shift
  /usr/bin/time -f %M -o "$dir/peak" "$varnholt" check "$file" "$@" >"$dir/out" || true
  if [ "${1:-}" = --json ]; then
    found=$(grep -o '"severity":' "$dir/out" | wc -l)
  else
    found=$(($(wc -l <"$dir/out") - 1))
  fi
  if [ "$found" != "$want" ]; then
    echo "check $* on $(basename "$file"): $found findings, not $want" >&2
    exit 1
  fi
  megabytes "$dir/peak"
}

/usr/bin/time -f %M -o "$dir/peak" "$varnholt" --version >/dev/null
echo "varnholt --version: $(megabytes "$dir/peak") MB"
echo
echo "| Shape ($lines lines) | File MB | check MB | check --json MB |"
echo "|---|---:|---:|---:|"
for name in keys system_keys distinct_keys sections long_line; do
  file=$dir/$name.ini
  want=$(expected "$name")
  size=$(wc -c <"$file" | awk '{ printf "%.1f", $1 / 1048576 }')
  echo "| $name | $size | $(peak "$file") | $(peak "$file" --json) |"
done
