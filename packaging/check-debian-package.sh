#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# cpack's Debian packages of a native build tree (default build/), as a user gets them: the
# library packages libtarnwks0 and libbrindlio0, the tool's package tarn and the host kit tarn-dev,
# with their control fields, control files (symbols, shlibs, the ldconfig trigger, no maintainer
# scripts) and files; lintian on all four, which must report no error and no warning; each
# library's soname, and its exports against its symbols file in both directions. When the build
# has the Python module, its package python3-tarn too: its files, its dependencies on the library
# packages, lintian. The packages are unpacked with dpkg -x into scratch roots (nothing is
# installed on the machine): the runtime packages alone, where the unpacked tarn must show its
# version and convert samples/sample.wps to the same bytes as the build tree's tarn (as text and
# as a token dump); python3-tarn with the library packages, where Debian's Python must import the
# unpacked module, which must load the unpacked libraries and give the tool's text of
# samples/sample.wps; and all four, where the development links must reach the libraries.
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
major=${version%%.*}
architecture=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
libdir=usr/lib/$multiarch
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/packages" >"$scratch/cpack.log" 2>&1; then
  fail "cpack -G DEB" "$(tail -n 20 "$scratch/cpack.log")"
  finish
fi

# The packages: name -> its file. The libraries' packages are named after their sonames.
reader_package=libtarnwks$major
storage_package=libbrindlio$major
packages=(tarn "$reader_package" "$storage_package" tarn-dev)
# The module's package, made when the build has the module (pybind11-dev installed).
python_package=
if [ -f "$build/python/tarn/__init__.py" ]; then
  python_package=python3-tarn
  packages+=("$python_package")
fi
declare -A deb
for package in "${packages[@]}"; do
  deb[$package]=$scratch/packages/${package}_${version}_$architecture.deb
  [ -f "${deb[$package]}" ] || { fail "cpack made $(basename "${deb[$package]}")" "$(ls "$scratch/packages")"; finish; }
done
ok "cpack made ${packages[*]}"
runtime_packages=(tarn "$reader_package" "$storage_package")

field() { dpkg-deb -f "${deb[$1]}" "$2"; }
# Whether a Depends field lists a package, optionally at a version: "name" or "name (= 1.2.3)".
depends_on() { tr ',' '\n' <<<"$(field "$1" Depends)" | sed 's/^ *//' | grep -qxF "$2"; }
for package in "${packages[@]}"; do
  expect "$package: package name and version" [ "$(field "$package" Package) $(field "$package" Version)" = "$package $version" ]
  expect "$package: a maintainer and a description" \
    bash -c '[ -n "$1" ] && [ -n "$2" ]' _ "$(field "$package" Maintainer)" "$(field "$package" Description)"
done
expect "the ${#packages[@]} packages have distinct short descriptions" \
  [ "$(for package in "${packages[@]}"; do field "$package" Description | head -n 1; done | sort -u | wc -l)" = "${#packages[@]}" ]
for package in "$reader_package" "$storage_package"; do
  expect "$package: in section libs" [ "$(field "$package" Section)" = libs ]
  expect "$package: depends on the C library" bash -c '[[ "$1" == libc6* ]]' _ "$(field "$package" Depends)"
  for dependent in tarn tarn-dev $python_package; do
    expect "$dependent: depends on this very $package" depends_on "$dependent" "$package (= $version)"
  done
done
expect "tarn: depends on the C and C++ runtimes" \
  bash -c '[[ "$1" == *libc6* && "$1" == *libstdc++6* ]]' _ "$(field tarn Depends)"

# What each package holds: one line per file, "PACKAGE PATH" (the libdir is the multiarch one).
contents() { dpkg-deb -c "${deb[$1]}" | awk '{print ($(NF-1) == "->") ? $(NF-2) : $NF}'; }
python_files=
if [ -n "$python_package" ]; then
  python_files=$(for file in __init__.py dask.py _tarn.pyi py.typed "$(basename "$build"/python/tarn/_tarn.*.so)"; do
                   echo "$python_package usr/lib/python3/dist-packages/tarn/$file"
                 done
                 echo "$python_package usr/share/doc/$python_package/copyright"
                 echo "$python_package usr/share/doc/$python_package/changelog.gz")
fi
missing=()
while read -r package file; do
  [ -n "$package" ] || continue
  file=./${file//@libdir@/$libdir}
  contents "$package" | grep -qxF "$file" || missing+=("$package:$file")
done <<EOF
tarn usr/bin/tarn
tarn usr/share/man/man1/tarn.1.gz
tarn usr/share/thumbnailers/tarn.thumbnailer
tarn usr/share/doc/tarn/copyright
tarn usr/share/doc/tarn/changelog.gz
$reader_package @libdir@/libtarnwks.so.$version
$reader_package @libdir@/libtarnwks.so.$major
$reader_package usr/share/doc/$reader_package/copyright
$reader_package usr/share/doc/$reader_package/changelog.gz
$storage_package @libdir@/libbrindlio.so.$version
$storage_package @libdir@/libbrindlio.so.$major
$storage_package usr/share/doc/$storage_package/copyright
$storage_package usr/share/doc/$storage_package/changelog.gz
tarn-dev @libdir@/libtarnwks.so
tarn-dev @libdir@/libbrindlio.so
tarn-dev usr/include/tarnwks/tarnwks.h
tarn-dev usr/include/tarnwks/entry_points.h
tarn-dev usr/include/tarnwks/brindlio_api.h
tarn-dev usr/include/tarnwks/token_stream.h
tarn-dev usr/include/tarnwks/reader/entry_points.h
tarn-dev usr/include/tarnwks/reader/host/token_stream.h
tarn-dev @libdir@/cmake/tarnwks/tarnwksConfig.cmake
tarn-dev @libdir@/pkgconfig/tarnwks.pc
tarn-dev usr/share/doc/tarn-dev/copyright
tarn-dev usr/share/doc/tarn-dev/changelog.gz
tarn-dev usr/share/doc/tarn-dev/host-guide.md
tarn-dev usr/share/doc/tarn-dev/examples/minimal_host.c
tarn-dev usr/share/doc/tarn-dev/examples/CMakeLists.txt
tarn-dev usr/share/doc/tarn-dev/examples/Makefile
tarn-dev usr/share/doc/tarn-dev/examples/text_host.c
tarn-dev usr/share/doc/tarn-dev/examples/sample.wps
tarn-dev usr/share/man/man3/tarnwks.3.gz
tarn-dev usr/share/man/man3/brindlio.3.gz
$python_files
EOF
[ "${#missing[@]}" = 0 ] && ok "each package holds its files" || fail "each package holds its files" "missing: ${missing[*]}"
# The libraries and their links belong to their own packages alone: no other package holds a
# file of that name (the development links only in tarn-dev, nothing of a library in tarn).
declare -A library_package=([libtarnwks]=$reader_package [libbrindlio]=$storage_package)
strays=()
for package in "${packages[@]}"; do
  for library in "${!library_package[@]}"; do
    owner=${library_package[$library]}
    while read -r file; do
      case "$file" in
        */$library.so) [ "$package" = tarn-dev ] || strays+=("$package:$file") ;;
        */$library.so.*) [ "$package" = "$owner" ] || strays+=("$package:$file") ;;
      esac
    done < <(contents "$package")
  done
done
[ "${#strays[@]}" = 0 ] && ok "the libraries only in their packages, the .so links only in tarn-dev" \
  || fail "the libraries only in their packages, the .so links only in tarn-dev" "${strays[*]}"

# Control files: the library packages carry symbols, shlibs and the ldconfig trigger and no
# maintainer script; the others carry none of these.
control_file() { dpkg-deb --ctrl-tarfile "${deb[$1]}" | tar -xO "./$2" 2>/dev/null; }
control_files() { dpkg-deb --ctrl-tarfile "${deb[$1]}" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' '; }
for package in "${packages[@]}"; do
  case "$package" in
    "$reader_package" | "$storage_package") wanted="control md5sums shlibs symbols triggers " ;;
    *) wanted="control md5sums " ;;
  esac
  expect "$package: control files $wanted(no maintainer scripts)" [ "$(control_files "$package")" = "$wanted" ]
done

# Each library: its soname, its package's trigger, shlibs and symbols file, and the exports of the
# unpacked library against that symbols file (a new export must be added there, with the version
# that adds it; a listed one may not disappear).
runtime_root=$scratch/runtime-root
for package in "${runtime_packages[@]}"; do dpkg -x "${deb[$package]}" "$runtime_root"; done
for library_package in "libtarnwks:$reader_package" "libbrindlio:$storage_package"; do
  library=${library_package%%:*}
  package=${library_package#*:}
  soname=$library.so.$major
  file=$runtime_root/$libdir/$library.so.$version
  expect "$package: $library.so.$version has the soname $soname" \
    [ "$(readelf -d "$file" 2>/dev/null | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')" = "$soname" ]
  expect "$package: $soname links to $library.so.$version" [ "$(readlink "$runtime_root/$libdir/$soname")" = "$library.so.$version" ]
  expect "$package: activates the ldconfig trigger" bash -c '[ "$1" = "activate-noawait ldconfig" ]' _ "$(control_file "$package" triggers)"
  expect "$package: shlibs names the package" \
    bash -c '[ "$1" = "$2" ]' _ "$(control_file "$package" shlibs)" "$library $major $package (>= $version)"
  control_file "$package" symbols >"$scratch/$package.symbols"
  expect "$package: the symbols file is for $soname in $package" [ "$(head -n 1 "$scratch/$package.symbols")" = "$soname $package #MINVER#" ]
  sed -n 's/^ \([^@ ]*\)@Base [0-9][0-9.]*$/\1/p' "$scratch/$package.symbols" | sort >"$scratch/$package.listed"
  nm -D --defined-only "$file" | awk '{print $NF}' | sort >"$scratch/$package.exported"
  unlisted=$(comm -23 "$scratch/$package.exported" "$scratch/$package.listed" | tr '\n' ' ')
  gone=$(comm -13 "$scratch/$package.exported" "$scratch/$package.listed" | tr '\n' ' ')
  [ -s "$scratch/$package.exported" ] && [ -z "$unlisted$gone" ] && ok "$package: the symbols file lists every export of $soname" \
    || fail "$package: the symbols file lists every export of $soname" \
            "exported, not in packaging/debian/$package.symbols: ${unlisted:-none}; listed, not exported: ${gone:-none}"
done

# Debian's package checker: no error and no warning on any package, with no overrides.
# tools/install-deps installs it.
if command -v lintian >/dev/null; then
  lintian_command=(lintian --allow-root --info "${deb[@]}")
  "${lintian_command[@]}" >"$scratch/lintian.log" 2>&1
  echo "  \$ lintian --allow-root --info ${packages[*]/%/_${version}_$architecture.deb}"
  sed 's/^/  lintian: /' "$scratch/lintian.log"
  [ -s "$scratch/lintian.log" ] || echo "  lintian: (nothing to report)"
  if grep -qE '^[EW]: ' "$scratch/lintian.log"; then
    fail "lintian finds no errors and no warnings" "$(grep -cE '^[EW]: ' "$scratch/lintian.log") (above)"
  else
    ok "lintian finds no errors and no warnings"
  fi
else
  fail "lintian finds no errors and no warnings" "lintian is not installed (tools/install-deps installs it)"
fi

# The runtime packages alone: the unpacked tarn finds the unpacked libraries by their sonames.
tarn=$runtime_root/usr/bin/tarn
expect "the unpacked tarn --version" [ "$("$tarn" --version 2>&1 | head -n 1)" = "tarn $version" ]
expect "the unpacked tarn loads the unpacked libraries" \
  bash -c '[ "$(grep -c "($2/$3/lib[a-z]*\.so\.$4)$" <<<"$1")" = 2 ]' _ "$("$tarn" --version 2>&1)" "$runtime_root" "$libdir" "$major"
for command in text dump; do
  "$build/bin/tarn" "$command" samples/sample.wps >"$scratch/expected.$command" 2>&1
  if "$tarn" "$command" samples/sample.wps >"$scratch/unpacked.$command" 2>&1 &&
     cmp -s "$scratch/expected.$command" "$scratch/unpacked.$command"; then
    ok "the unpacked tarn $command samples/sample.wps"
  else
    fail "the unpacked tarn $command samples/sample.wps" "$(head -n 5 "$scratch/unpacked.$command")"
  fi
done

# python3-tarn with the library packages alone: Debian's Python imports the unpacked module from
# the scratch root, the module loads the unpacked libraries (nothing of tarn is installed on the
# machine) and gives the text the build tree's tarn writes.
if [ -n "$python_package" ]; then
  python_root=$scratch/python-root
  for package in "$python_package" "$reader_package" "$storage_package"; do dpkg -x "${deb[$package]}" "$python_root"; done
  PYTHONPATH=$python_root/usr/lib/python3/dist-packages /usr/bin/python3 -s -c '
import sys
import tarn
text = tarn.open(sys.argv[1]).text
with open("/proc/self/maps") as maps:
    loaded = sorted({line.split()[-1] for line in maps if "/libtarnwks.so" in line or "/libbrindlio.so" in line})
with open(sys.argv[2], "w") as out:
    out.write(tarn.__file__ + "\n" + "\n".join(loaded) + "\n")
with open(sys.argv[3], "wb") as out:
    out.write(text.encode("utf-8"))
' samples/sample.wps "$scratch/python.loaded" "$scratch/python.text" \
    >"$scratch/python.log" 2>&1
  expect "python3-tarn: the unpacked module imports from the scratch root" \
    [ "$(head -n 1 "$scratch/python.loaded" 2>/dev/null)" = "$python_root/usr/lib/python3/dist-packages/tarn/__init__.py" ]
  expect "python3-tarn: the unpacked module loads the unpacked libraries" \
    [ "$(tail -n +2 "$scratch/python.loaded" 2>/dev/null | tr '\n' ' ')" = \
      "$python_root/$libdir/libbrindlio.so.$version $python_root/$libdir/libtarnwks.so.$version " ]
  "$build/bin/tarn" text samples/sample.wps >"$scratch/expected.python.text" 2>/dev/null
  if [ -s "$scratch/python.text" ] && cmp -s "$scratch/expected.python.text" "$scratch/python.text"; then
    ok "python3-tarn: the unpacked module's text of samples/sample.wps is the tool's"
  else
    fail "python3-tarn: the unpacked module's text of samples/sample.wps is the tool's" "$(head -n 5 "$scratch/python.log")"
  fi
fi

# All the packages: the development links reach the libraries.
root=$scratch/root
for package in "${packages[@]}"; do dpkg -x "${deb[$package]}" "$root"; done
for library in libtarnwks libbrindlio; do
  expect "tarn-dev: $library.so reaches $library.so.$version" \
    [ "$(basename "$(readlink -e "$root/$libdir/$library.so")")" = "$library.so.$version" ]
done

finish
