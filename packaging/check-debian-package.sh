#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cpack's Debian packages of a native build tree (default build/), as a user gets them: the
# packages tarn and tarn-dev with their control fields and files, both unpacked into a scratch
# root with dpkg -x (nothing is installed on the machine), and the unpacked tarn run from there:
# its version, and samples/sample.wps as text and as a token dump, the same bytes as the build
# tree's tarn.
#   packaging/check-debian-package.sh [BUILD_DIR]
# Prints "ok ..." or "FAIL ..." per check and "N passed, M failed"; exits 1 on a failure.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
source packaging/checks.sh debian-package

expect() {  # label, condition...
  local label=$1
  shift
  if "$@"; then ok "$label"; else fail "$label"; fi
}

version=$("$build/bin/tarn" --version | sed -n '1s/^tarn //p')
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/packages" >"$scratch/cpack.log" 2>&1; then
  fail "cpack -G DEB" "$(tail -n 20 "$scratch/cpack.log")"
  finish
fi
runtime=$scratch/packages/tarn_${version}_$(dpkg --print-architecture).deb
development=$scratch/packages/tarn-dev_${version}_$(dpkg --print-architecture).deb
for deb in "$runtime" "$development"; do
  [ -f "$deb" ] || { fail "cpack made $(basename "$deb")" "$(ls "$scratch/packages")"; finish; }
done
ok "cpack made $(basename "$runtime") and $(basename "$development")"

field() { dpkg-deb -f "$1" "$2"; }
expect "tarn: package name and version" [ "$(field "$runtime" Package) $(field "$runtime" Version)" = "tarn $version" ]
expect "tarn: depends on the C and C++ runtimes" \
  bash -c '[[ "$1" == *libc6* && "$1" == *libstdc++6* ]]' _ "$(field "$runtime" Depends)"
expect "tarn: a maintainer and a description" \
  bash -c '[ -n "$1" ] && [ -n "$2" ]' _ "$(field "$runtime" Maintainer)" "$(field "$runtime" Description)"
expect "the two packages have distinct short descriptions" \
  bash -c '[ "$1" != "$2" ]' _ "$(field "$runtime" Description | head -n 1)" "$(field "$development" Description | head -n 1)"
expect "tarn: activates the ldconfig trigger" \
  bash -c 'dpkg-deb --ctrl-tarfile "$1" | tar -xO ./triggers 2>/dev/null | grep -qx "activate-noawait ldconfig"' _ "$runtime"
expect "tarn-dev: depends on this very tarn" [ "$(field "$development" Depends)" = "tarn (= $version)" ]

contents() { dpkg-deb -c "$1" | awk '{print $NF}'; }
missing=()
for file in ./usr/bin/tarn ./usr/lib/libtarnwks.so ./usr/lib/libbrindlio.so ./usr/share/man/man1/tarn.1.gz \
            ./usr/share/doc/tarn/copyright ./usr/share/doc/tarn/changelog.gz; do
  contents "$runtime" | grep -qx "$file" || missing+=("$file")
done
for file in ./usr/include/tarnwks/tarnwks.h ./usr/include/tarnwks/entry_points.h ./usr/include/tarnwks/brindlio_api.h \
            ./usr/include/tarnwks/token_stream.h ./usr/include/tarnwks/reader/entry_points.h \
            ./usr/include/tarnwks/reader/host/token_stream.h ./usr/lib/cmake/tarnwks/tarnwksConfig.cmake \
            ./usr/lib/pkgconfig/tarnwks.pc ./usr/share/doc/tarn-dev/copyright ./usr/share/doc/tarn-dev/changelog.gz \
            ./usr/share/doc/tarn-dev/host-guide.md ./usr/share/doc/tarn-dev/examples/minimal_host.c \
            ./usr/share/doc/tarn-dev/examples/CMakeLists.txt ./usr/share/doc/tarn-dev/examples/Makefile \
            ./usr/share/doc/tarn-dev/examples/text_host.c ./usr/share/doc/tarn-dev/examples/sample.wps ./usr/share/man/man3/tarnwks.3.gz ./usr/share/man/man3/brindlio.3.gz; do
  contents "$development" | grep -qx "$file" || missing+=("$file")
done
[ "${#missing[@]}" = 0 ] && ok "each package holds its files" || fail "each package holds its files" "missing: ${missing[*]}"

# Debian's package checker: no errors (warnings are shown). tools/install-deps installs it.
if command -v lintian >/dev/null; then
  lintian --allow-root "$runtime" "$development" >"$scratch/lintian.log" 2>&1
  if grep -q '^E: ' "$scratch/lintian.log"; then
    fail "lintian finds no errors" "$(grep '^E: ' "$scratch/lintian.log")"
  else
    ok "lintian finds no errors"
  fi
  sed 's/^/  lintian: /' "$scratch/lintian.log"
else
  fail "lintian finds no errors" "lintian is not installed (tools/install-deps installs it)"
fi

root=$scratch/root
dpkg -x "$runtime" "$root" && dpkg -x "$development" "$root"
tarn=$root/usr/bin/tarn
expect "the unpacked tarn --version" [ "$("$tarn" --version 2>&1 | head -n 1)" = "tarn $version" ]
for command in text dump; do
  "$build/bin/tarn" "$command" samples/sample.wps >"$scratch/expected.$command" 2>&1
  if "$tarn" "$command" samples/sample.wps >"$scratch/unpacked.$command" 2>&1 &&
     cmp -s "$scratch/expected.$command" "$scratch/unpacked.$command"; then
    ok "the unpacked tarn $command samples/sample.wps"
  else
    fail "the unpacked tarn $command samples/sample.wps" "$(head -n 5 "$scratch/unpacked.$command")"
  fi
done

finish
