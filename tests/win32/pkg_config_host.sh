#!/bin/sh
# SPDX-License-Identifier: MIT
# pkg_config_host.sh BUILD_DIR CC HOST_SOURCE EMULATOR...: installs the
# Windows build into a fresh prefix, builds a C host with the MinGW compiler
# from what varnholt.pc says alone, and runs it beside the installed DLL.
set -eu
build=$1 cc=$2 source=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
export PKG_CONFIG_LIBDIR="$work/prefix/lib/pkgconfig" PKG_CONFIG_PATH=
# shellcheck disable=SC2046
"$cc" -Wall -Werror -o "$work/prefix/bin/pc_host.exe" "$source" $(pkg-config --cflags --libs varnholt)
"$@" "$work/prefix/bin/pc_host.exe"
