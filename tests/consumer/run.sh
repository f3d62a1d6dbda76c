#!/bin/sh
# SPDX-License-Identifier: MIT
# run.sh BUILD_DIR SOURCE_DIR EXAMPLE: installs the build into a fresh prefix
# and builds a C host against the library twice, through the CMake package and
# through pkg-config, then runs both.
set -eu
build=$1 source=$2 example=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
libdir=$(find "$work/prefix" -name 'libvarnholt.so' -exec dirname {} \;)

cmake -S "$source" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/host" "$example"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -Wall -Werror -o "$work/pc-host" "$source/host.c" $(pkg-config --cflags --libs varnholt) \
  -Wl,-rpath,"$(pkg-config --variable=libdir varnholt)"
"$work/pc-host" "$example"
