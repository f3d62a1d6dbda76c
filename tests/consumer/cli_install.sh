#!/bin/sh
# SPDX-License-Identifier: MIT
# cli_install.sh BUILD_DIR EXAMPLE DEBIAN_DIR: installs the build into a
# fresh prefix and runs the installed command from there alone, on the
# example; the manual pages and the completion are installed beside it, and
# every installed file is in one of the Debian packages.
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
test -s "$work/share/varnholt/alerts.yml"
# The package build fails on a file that no package's .install list takes
# (dh_missing), so each file must be in one; the lists name the files under
# usr/ and the libraries in the multiarch folder.
patterns=$(sed -e 's|^usr/||' -e 's|/${DEB_HOST_MULTIARCH}||' "$3"/*.install)
set -f
(cd "$work" && find . ! -type d) | sed 's|^\./||' | while read -r file; do
  for pattern in $patterns; do
    case $file in $pattern | $pattern/*) continue 2 ;; esac
  done
  echo "in no Debian package: $file" >&2
  exit 1
done
