#!/bin/sh
# SPDX-License-Identifier: MIT
# tests/release/run.sh DIST: checks the release in DIST as users receive it.
# The checksums hold, a second tools/release gives the same bytes, lintian
# finds no error, and every file holds the license and the header's version.
# Each Windows zip, unzipped into an empty folder, builds a MinGW host (by
# hand, through varnholt.pc and through the CMake package) and an MSVC-style
# host (clang and lld-link against lib/Varnholt.lib), which run under Wine;
# the three Debian packages, extracted into an empty root, build a host
# through pkg-config and find_package, and the command runs from there. Both
# are moved to a second path and build again, since the zips and the CMake
# package find their prefix from where they lie (the Debian varnholt.pc
# names /usr, which pkg-config's sysroot moves).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
dist=$(cd "$1" && pwd)
version=$(sed -n 's/^#define VARNHOLT_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' \
  "$root/include/varnholt.h" | paste -sd.)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
example=$root/examples/process.ini
expected_index="INDEX=4 COUNT=10"
say() { echo "== $*"; }
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

say "sha256sum -c SHA256SUMS"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "checksums"

say "a second tools/release gives the same bytes"
"$root/tools/release" "$work/again" >/dev/null
for file in "$dist"/* "$work"/again/*; do
  cmp "$dist/${file##*/}" "$work/again/${file##*/}" || fail "${file##*/} differs between two runs"
done

say "tools/release outside a git checkout fails and says why"
mkdir "$work/plain"
tar -xzf "$dist/varnholt-$version.tar.gz" -C "$work/plain"
if "$work/plain/varnholt-$version/tools/release" "$work/plain/dist" 2>"$work/plain/message"; then
  fail "tools/release ran outside a git checkout"
fi
grep -q "is not a git checkout" "$work/plain/message" || fail "tools/release said: $(cat "$work/plain/message")"
rm -rf "$work/plain"

say "lintian"
lintian --pedantic "$dist"/*.deb || fail "lintian reports an error"

say "the license and the version in every file"
tar -tzf "$dist/varnholt-$version.tar.gz" | grep -qx "varnholt-$version/LICENSE" || fail "tarball lacks LICENSE"
multiarch=usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
docs=$(tar -tzf "$dist/varnholt-$version.tar.gz" | sed -n "s|^varnholt-$version/\(docs/..*\)|\1|p" | sort)
[ -n "$docs" ] || fail "tarball lacks docs/"
for package in libvarnholt1 libvarnholt-dev varnholt; do
  deb=$dist/${package}_$version-1_amd64.deb
  [ "$(dpkg-deb -f "$deb" Version)" = "$version-1" ] || fail "$deb: version"
  dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/doc/$package/copyright" | grep -q "^License: MIT" ||
    fail "$deb: copyright"
  case $package in
    libvarnholt1) files="$multiarch/libvarnholt.so.1 $multiarch/libvarnholt.so.$version" ;;
    libvarnholt-dev) files="usr/include/varnholt.h $multiarch/cmake/Varnholt/VarnholtConfig.cmake
      $multiarch/cmake/Varnholt/VarnholtConfigVersion.cmake $multiarch/cmake/Varnholt/VarnholtTargets-none.cmake
      $multiarch/cmake/Varnholt/VarnholtTargets.cmake $multiarch/libvarnholt.so
      $multiarch/pkgconfig/varnholt.pc usr/share/man/man3/varnholt.3.gz" ;;
    varnholt) files="usr/bin/varnholt usr/share/bash-completion/completions/varnholt
      usr/share/man/man1/varnholt.1.gz usr/share/varnholt/varnholt.schema.json
      usr/share/varnholt/alerts.yml" ;;
  esac
  # The README and docs/ go with the development files and the command;
  # debhelper compresses those over 4 KiB.
  case $package in
    libvarnholt-dev | varnholt)
      for doc in README.md $docs; do
        size=$(tar -xOzf "$dist/varnholt-$version.tar.gz" "varnholt-$version/$doc" | wc -c)
        files="$files usr/share/doc/$package/$doc$([ "$size" -gt 4096 ] && echo .gz)"
      done ;;
  esac
  # shellcheck disable=SC2086
  want=$(printf '%s\n' $files usr/share/doc/$package/changelog.Debian.gz usr/share/doc/$package/changelog.gz \
    usr/share/doc/$package/copyright | sort | tr '\n' ' ')
  got=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort | tr '\n' ' ')
  [ "$got" = "$want" ] || fail "$deb holds $got"
done

# wine_run ARCH PROGRAM...: under Wine, in a prefix of this test's own.
wine_run() {
  arch=$1
  shift
  env WINEARCH=$([ "$arch" = win64 ] && echo win64 || echo win32) \
    "$root/cmake/wine-run.sh" "$root/build/release-test/wineprefix-$arch" "$@"
}
# windows_path PATH: PATH as Wine's drive Z: names it.
windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }

# windows_hosts ARCH FOLDER: builds and runs the hosts of an unzipped FOLDER.
windows_hosts() {
  arch=$1 zip=$2 out=$work/$1-hosts
  mkdir -p "$out"
  if [ "$arch" = win64 ]; then triplet=x86_64-w64-mingw32 cpu=x86_64 machine=i386:x86-64; else
    triplet=i686-w64-mingw32 cpu=i686 machine=i386; fi
  export WINEPATH
  WINEPATH=$(windows_path "$zip/bin")
  # MinGW, by hand and through varnholt.pc.
  "$triplet-gcc-win32" -Wall -Werror -I"$zip/include" -o "$out/host.exe" \
    "$root/tests/win32/host_test.c" -L"$zip/lib" -lVarnholt
  wine_run "$arch" "$out/host.exe" || fail "$arch: the MinGW host"
  # shellcheck disable=SC2046
  "$triplet-gcc-win32" -Wall -Werror -o "$out/pc-host.exe" "$root/tests/consumer/host.c" \
    $(PKG_CONFIG_LIBDIR="$zip/lib/pkgconfig" PKG_CONFIG_PATH='' pkg-config --cflags --libs varnholt)
  [ "$(wine_run "$arch" "$out/pc-host.exe" "$(windows_path "$example")" | tr -d '\r')" = "$expected_index" ] ||
    fail "$arch: the MinGW host built through varnholt.pc"
  # MinGW, through the CMake package.
  cmake -S "$root/tests/consumer" -B "$out/cmake" -G Ninja --toolchain "$root/cmake/mingw-$cpu.cmake" \
    -DCMAKE_PREFIX_PATH="$zip" >/dev/null
  cmake --build "$out/cmake" >/dev/null
  [ "$(wine_run "$arch" "$out/cmake/host.exe" "$(windows_path "$example")" | tr -d '\r')" = "$expected_index" ] ||
    fail "$arch: the MinGW host built through the CMake package"
  # MSVC-style: clang for the MSVC ABI, lld-link and lib/Varnholt.lib.
  sed -e '/^;/d' -e "$([ "$arch" = win64 ] && echo 's/@[0-9]*//')" "$root/tests/win32/kernel32.def" \
    >"$out/kernel32.def"
  llvm-dlltool -m "$machine" -k -d "$out/kernel32.def" -l "$out/kernel32.lib"
  clang --target="$cpu-pc-windows-msvc" -ffreestanding -nostdlibinc -std=c99 -O2 -Wall -Werror \
    -I"$zip/include" -c "$root/tests/win32/msvc_host.c" -o "$out/msvc_host.obj"
  lld-link /nologo /entry:start /subsystem:console /nodefaultlib "/out:$out/msvc_host.exe" \
    "$out/msvc_host.obj" "$zip/lib/Varnholt.lib" "$out/kernel32.lib"
  wine_run "$arch" "$out/msvc_host.exe" || fail "$arch: the MSVC-style host"
  [ "$(wine_run "$arch" "$zip/bin/varnholt.exe" --version | tr -d '\r')" = "varnholt $version" ] ||
    fail "$arch: varnholt.exe --version"
  wine_run "$arch" "$zip/bin/varnholt.exe" --help | tr -d '\r' |
    grep -qxF '..\share\varnholt\varnholt.schema.json (from the folder of varnholt.exe).' &&
    [ -s "$zip/bin/../share/varnholt/varnholt.schema.json" ] || fail "$arch: where varnholt.exe --help puts the schema"
  rm -rf "$out"
}

for arch in win32 win64; do
  zip=$dist/Varnholt-$version-$arch.zip
  say "$zip"
  mkdir "$work/$arch"
  (cd "$work/$arch" && unzip -q "$zip")
  listing=$(cd "$work/$arch" && find . -type f | sed 's|^\./||' | sort | tr '\n' ' ')
  # shellcheck disable=SC2086
  [ "$listing" = "CHANGELOG.md LICENSE README.md bin/Varnholt.dll bin/varnholt.exe $(printf '%s ' $docs)include/varnholt.h \
lib/Varnholt.lib lib/cmake/Varnholt/VarnholtConfig.cmake lib/cmake/Varnholt/VarnholtConfigVersion.cmake \
lib/cmake/Varnholt/VarnholtTargets-release.cmake lib/cmake/Varnholt/VarnholtTargets.cmake \
lib/libVarnholt.dll.a lib/pkgconfig/varnholt.pc share/varnholt/alerts.yml share/varnholt/varnholt.schema.json " ] ||
    fail "$arch: the zip holds $listing"
  grep -q "^Version: $version$" "$work/$arch/lib/pkgconfig/varnholt.pc" || fail "$arch: varnholt.pc's version"
  wine_run "$arch" --start
  windows_hosts "$arch" "$work/$arch"
  mkdir -p "$work/elsewhere"
  mv "$work/$arch" "$work/elsewhere/$arch"
  windows_hosts "$arch" "$work/elsewhere/$arch"
  wine_run "$arch" --stop
done

# debian_hosts ROOT: builds and runs hosts against the packages in ROOT.
debian_hosts() {
  sysroot=$1 out=$work/deb-hosts
  libdir=$sysroot/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)
  mkdir -p "$out"
  # shellcheck disable=SC2046
  cc -Wall -Werror -o "$out/pc-host" "$root/tests/consumer/host.c" \
    $(PKG_CONFIG_SYSROOT_DIR="$sysroot" PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_PATH='' \
      pkg-config --cflags --libs varnholt)
  [ "$(LD_LIBRARY_PATH="$libdir" "$out/pc-host" "$example")" = "$expected_index" ] ||
    fail "the host built through pkg-config"
  cmake -S "$root/tests/consumer" -B "$out/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$sysroot/usr" \
    -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF >/dev/null
  cmake --build "$out/cmake" >/dev/null
  [ "$(LD_LIBRARY_PATH="$libdir" "$out/cmake/host" "$example")" = "$expected_index" ] ||
    fail "the host built through find_package"
  [ "$("$sysroot/usr/bin/varnholt" --version)" = "varnholt $version" ] || fail "varnholt --version"
  "$sysroot/usr/bin/varnholt" show "$example" | grep -q "Office suite" || fail "varnholt show"
  rm -rf "$out"
}

say "Debian packages"
for deb in "$dist"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
# varnholt.pc names the system's folders, which pkg-config leaves out unless
# asked to keep them.
pc_flags() {
  env "$@" PKG_CONFIG_LIBDIR="$work/root/$multiarch/pkgconfig" PKG_CONFIG_PATH='' pkg-config --cflags --libs varnholt
}
[ "$(pc_flags)" = "-lvarnholt " ] || fail "varnholt.pc gives $(pc_flags)"
[ "$(pc_flags PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1)" = "-I/usr/include -L/$multiarch -lvarnholt " ] ||
  fail "varnholt.pc gives $(pc_flags PKG_CONFIG_ALLOW_SYSTEM_CFLAGS=1 PKG_CONFIG_ALLOW_SYSTEM_LIBS=1)"
debian_hosts "$work/root"
"$work/root/usr/bin/varnholt" --help | grep -qxF /usr/share/varnholt/varnholt.schema.json. ||
  fail "varnholt --help does not name /usr/share/varnholt/varnholt.schema.json"
bash "$root/tests/completion/completion_test.sh" \
  "$work/root/usr/share/bash-completion/completions/varnholt" "$work/root/usr/bin" ||
  fail "the installed bash completion"
mkdir -p "$work/elsewhere"
mv "$work/root" "$work/elsewhere/root"
debian_hosts "$work/elsewhere/root"
say "the release in $dist passed"
