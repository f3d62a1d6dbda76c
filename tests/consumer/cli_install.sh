#!/bin/sh
# cli_install.sh BUILD_DIR: installs the build into a fresh prefix and runs
# the installed command, which must find the installed library.
set -eu
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$1" --prefix "$work" >/dev/null
"$work/bin/varnholt" --version
