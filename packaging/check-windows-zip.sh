#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Windows zip of a 32-bit Windows build tree, as a user or a host developer gets it: cpack
# makes it, it is unpacked into a scratch folder and must hold the DLLs, tarn.exe, the
# module-definition files, the import libraries, the headers, the README and the LICENSE; the
# unpacked tarn.exe runs under Wine on samples/sample.wps (--help, text, dump) with the native
# tool's bytes; and the consumer hosts of tests/consumer are built with MinGW against the unpacked
# headers (linked_host.exe also against its import libraries, loading_host.exe loading the DLLs
# by ordinal) and run under Wine, giving the native tool's token stream; the zip's own example
# is built with the command line of its README.txt and run under Wine; both examples are built
# with their CMakeLists.txt and the zip's toolchain file, against the zip alone, and under Wine
# print what the same sources built natively print.
# Run from tools/run-windows-tests, which sets Wine's environment and builds both trees:
#   packaging/check-windows-zip.sh WINDOWS_BUILD_DIR NATIVE_TARN
# Prints "ok ..." or "FAIL ..." per check and "N passed, M failed"; exits 1 on a failure.
set -uo pipefail
cd "$(dirname "$0")/.."
windows_build=$1
native=$2
sample=samples/sample.wps
mingw=i686-w64-mingw32
source packaging/checks.sh windows-zip

if ! cpack --config "$windows_build/CPackConfig.cmake" -G ZIP -B "$scratch/package" >"$scratch/cpack.log" 2>&1; then
  fail "cpack -G ZIP" "$(tail -n 20 "$scratch/cpack.log")"
  finish
fi
zips=("$scratch"/package/tarn-*-win32.zip)
[ -f "${zips[0]}" ] || { fail "cpack made tarn-VERSION-win32.zip" "$(ls "$scratch/package")"; finish; }
mkdir "$scratch/unpacked"
(cd "$scratch/unpacked" && cmake -E tar xf "${zips[0]}") || { fail "unpack $(basename "${zips[0]}")"; finish; }
root=$(echo "$scratch"/unpacked/tarn-*-win32)
ok "cpack made and unpacked $(basename "${zips[0]}")"

missing=()
for file in README.txt LICENSE bin/tarn.exe bin/tarnwks.dll bin/brindlio.dll lib/tarnwks.def lib/brindlio.def \
            lib/libtarnwks.dll.a lib/libbrindlio.dll.a include/tarnwks/tarnwks.h include/tarnwks/entry_points.h \
            include/tarnwks/host_services.h include/tarnwks/storage_io.h include/tarnwks/abi.h \
            include/tarnwks/brindlio_api.h include/tarnwks/token_stream.h include/tarnwks/reader/entry_points.h \
            include/tarnwks/reader/host/token_stream.h share/doc/tarn-dev/host-guide.md \
            share/doc/tarn-dev/examples/minimal_host.c share/doc/tarn-dev/examples/text_host.c \
            share/doc/tarn-dev/examples/CMakeLists.txt share/doc/tarn-dev/examples/sample.wps \
            lib/cmake/tarnwks/mingw32-toolchain.cmake \
            lib/cmake/tarnwks/tarnwksConfig.cmake lib/pkgconfig/tarnwks.pc; do
  [ -f "$root/$file" ] || missing+=("$file")
done
[ "${#missing[@]}" = 0 ] && ok "the zip holds every file" || fail "the zip holds every file" "missing: ${missing[*]}"

# Runs a program under Wine with its output in files (a pipe would be held open by the
# processes Wine starts) and compares standard output and the exit code with the native run's.
same_as_native() {  # label, expected-output file, expected exit code, program and arguments...
  local label=$1 expected=$2 expected_code=$3
  shift 3
  wine "$@" >"$scratch/wine.out" 2>"$scratch/wine.err" </dev/null
  local code=$?
  if [ "$code" = "$expected_code" ] && cmp -s "$expected" "$scratch/wine.out"; then
    ok "$label"
  else
    fail "$label" "exit $code (want $expected_code), $(head -c 300 "$scratch/wine.err")"
  fi
}

# --version is not compared: it names the files each tool loads and its target.
# The native help's page commands (pdf, png, thumbnail: Pango and Cairo, which the Windows build
# has not) are left out of what the Windows tool is compared with.
for invocation in "--help" "text $sample" "dump $sample"; do
  read -ra words <<<"$invocation"
  "$native" "${words[@]}" >"$scratch/native.out" 2>/dev/null
  code=$?
  if [ "$invocation" = --help ]; then
    sed -E '/^  (pdf|png|thumbnail) /d; s/, Markdown or PDF files/ or Markdown files/' "$scratch/native.out" >"$scratch/native.filtered"
    mv "$scratch/native.filtered" "$scratch/native.out"
  fi
  same_as_native "the unpacked tarn.exe $invocation" "$scratch/native.out" "$code" "$root/bin/tarn.exe" "${words[@]}"
done

# The hosts go beside the DLLs, where Windows looks for them first. The C and C++ runtimes are
# linked in (-static-libgcc, -static), so no MinGW runtime DLL is needed beside them either;
# -static would also refuse the import libraries, which are not static archives.
include=(-I"$root/include")
build_host() {  # label, output, compiler and arguments...
  local label=$1 output=$2
  shift 2
  if "$@" -o "$root/bin/$output" >"$scratch/compile.log" 2>&1; then
    ok "$label"
  else
    fail "$label" "$(head -n 20 "$scratch/compile.log")"
  fi
}
c_flags=(-std=c11 -Wall -Wextra -Werror "${include[@]}")
if "$mingw-gcc-posix" "${c_flags[@]}" -c tests/consumer/consumer_host.c -o "$scratch/consumer_host.o" \
     >"$scratch/compile.log" 2>&1; then
  build_host "linked_host.exe links against the zip's import libraries" linked_host.exe \
    "$mingw-gcc-posix" "${c_flags[@]}" -static-libgcc tests/consumer/linked_host.c "$scratch/consumer_host.o" \
    -L"$root/lib" -ltarnwks -lbrindlio
  build_host "loading_host.exe builds against the zip's headers" loading_host.exe \
    "$mingw-g++-posix" -std=c++17 -Wall -Wextra -Werror -static "${include[@]}" tests/consumer/loading_host.cpp \
    "$scratch/consumer_host.o"
else
  fail "consumer_host.c compiles against the zip's headers" "$(head -n 20 "$scratch/compile.log")"
fi

# Runs a program under Wine (output in $scratch/wine.out and wine.err); ok when it exits 0 and
# the check, a command run after it, succeeds.
passes_under_wine() {  # label, check, program and arguments...
  local label=$1 check=$2 code
  shift 2
  wine "$@" >"$scratch/wine.out" 2>"$scratch/wine.err" </dev/null
  code=$?
  if [ "$code" = 0 ] && "$check"; then ok "$label"; else fail "$label" "exit $code, $(head -c 300 "$scratch/wine.err")"; fi
}

# The zip's own example, built in the zip's folder with the command line its README.txt and the
# guide give, and run on the sample beside the DLLs.
if (cd "$root" && $mingw-gcc -std=c11 share/doc/tarn-dev/examples/minimal_host.c -I include -L lib \
      -ltarnwks -lbrindlio -o bin/minimal_host.exe) >"$scratch/compile.log" 2>&1; then
  ok "the zip's example builds with README.txt's command line"
  example_printed_text() { grep -q 'TokText' "$scratch/wine.out"; }
  passes_under_wine "the zip's example converts $sample" example_printed_text "$root/bin/minimal_host.exe" "$sample"
else
  fail "the zip's example builds with README.txt's command line" "$(head -n 20 "$scratch/compile.log")"
fi

# The examples folder copied out of the zip and built with its CMakeLists.txt and the zip's
# toolchain file, against the zip alone (find_package must find the zip's package), then run
# under Wine on the zip's sample beside the DLLs the build copied there. The same sources built
# natively against the native tree's libraries give the output to compare with: text_host's
# bytes exactly, minimal_host's lines (it writes in the C runtime's text mode, which ends each
# line with a carriage return and a line feed on Windows).
examples=$scratch/windows-examples
cp -r "$root/share/doc/tarn-dev/examples" "$examples"
zip_sample=$root/share/doc/tarn-dev/examples/sample.wps
if cmake -S "$examples" -B "$examples/build" -DCMAKE_TOOLCHAIN_FILE="$root/lib/cmake/tarnwks/mingw32-toolchain.cmake" \
     -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS="-Wall -Wextra -Werror" >"$scratch/examples.log" 2>&1 &&
   cmake --build "$examples/build" >>"$scratch/examples.log" 2>&1; then
  ok "the zip's examples build with its CMakeLists.txt and mingw32-toolchain.cmake"
else
  fail "the zip's examples build with its CMakeLists.txt and mingw32-toolchain.cmake" "$(tail -n 20 "$scratch/examples.log")"
fi
found=$(sed -n 's/^tarnwks_DIR:PATH=//p' "$examples/build/CMakeCache.txt" 2>/dev/null)
[ "$found" = "$root/lib/cmake/tarnwks" ] && ok "find_package(tarnwks) found the zip's package" \
  || fail "find_package(tarnwks) found the zip's package" "tarnwks_DIR '$found'"
native_lib=$(cd "$(dirname "$native")/../lib" && pwd)
for example in minimal_host text_host; do
  if ! cc -std=c11 -I include "$examples/$example.c" -L"$native_lib" -ltarnwks -lbrindlio -Wl,-rpath,"$native_lib" \
         -o "$scratch/native-$example" >"$scratch/compile.log" 2>&1 ||
     ! "$scratch/native-$example" "$zip_sample" >"$scratch/native-$example.out" 2>"$scratch/compile.log"; then
    fail "the native $example converts the sample" "$(head -n 10 "$scratch/compile.log")"
    continue
  fi
  [ -f "$examples/build/$example.exe" ] || continue
  case $example in
    minimal_host) example_is_native() { tr -d '\r' <"$scratch/wine.out" | cmp -s "$scratch/native-minimal_host.out" -; } ;;
    text_host) example_is_native() { cmp -s "$scratch/native-text_host.out" "$scratch/wine.out"; } ;;
  esac
  passes_under_wine "the zip's $example.exe converts the sample as the native one does" example_is_native \
    "$examples/build/$example.exe" "$zip_sample"
done

"$native" dump --raw "$sample" >"$scratch/native.tokens"
for host in linked_host loading_host; do
  [ -f "$root/bin/$host.exe" ] || continue
  rm -f "$scratch/$host.main"
  host_main_is_native() { cmp -s "$scratch/native.tokens" "$scratch/$host.main"; }
  passes_under_wine "$host.exe converts $sample as the native tarn does" host_main_is_native \
    "$root/bin/$host.exe" "$sample" "$scratch/$host"
done

# The sample with the two bytes that name its variant zeroed: still a compound file, no longer a
# Works document. Each host built against the zip prints the reader's reason for it, in the
# reader's words, as the native hosts do (tests/consumer/run.sh).
damaged=$scratch/damaged.wps
tests/consumer/make_damaged_sample.sh "$native" "$sample" "$damaged"
for host in linked_host loading_host; do
  [ -f "$root/bin/$host.exe" ] || continue
  wine "$root/bin/$host.exe" "$damaged" "$scratch/damaged-$host" >/dev/null 2>"$scratch/wine.err" </dev/null
  code=$?
  if [ "$code" = 1 ] && grep -qF "the document header is of no Works variant the reader knows (result 6: " "$scratch/wine.err"; then
    ok "$host.exe names the reader's reason for a damaged document"
  else
    fail "$host.exe names the reader's reason for a damaged document" "exit $code: $(head -c 300 "$scratch/wine.err")"
  fi
done

finish
