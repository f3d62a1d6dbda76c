#!/bin/sh
# cli_install.sh BUILD_DIR EXAMPLE: installs the build into a fresh prefix
# and runs the installed command from there alone, on the example; the
# manual pages and the completion are installed beside it.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work" >/dev/null
"$work/bin/varnholt" --version
"$work/bin/varnholt" show "$2" | grep -q "Office suite"
# The manual pages and the bash completion come with it.
for file in share/man/man1/varnholt.1 share/man/man3/varnholt.3 share/bash-completion/completions/varnholt; do
  [ -f "$work/$file" ] || { echo "not installed: $file" >&2; exit 1; }
done
test -s "$work/share/varnholt/varnholt.schema.json"
