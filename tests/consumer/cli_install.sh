#!/bin/sh
# cli_install.sh BUILD_DIR EXAMPLE: installs the build into a fresh prefix
# and runs the installed command from there alone, on the example.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work" >/dev/null
"$work/bin/varnholt" --version
"$work/bin/varnholt" show "$2" | grep -q "Office suite"
test -s "$work/share/varnholt/varnholt.schema.json"
