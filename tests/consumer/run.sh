#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The package as a host developer meets it. Installs a native build tree (default build/) into
# a scratch prefix and moves the prefix elsewhere (nothing in it may name where it was
# installed); checks what lies where (the libraries in the build's libdir, the multiarch folder on
# Debian, under their sonames), that tarn has no run path and finds them by itself; compiles every installed header alone
# as C and as C++; builds this folder's hosts with find_package(tarnwks) and
# pkg_config_probe.c with `pkg-config --cflags --libs tarnwks`; converts samples/sample.wps (and
# the Works fixtures of the build's fixtures folder when it is there) with the installed tarn and
# both hosts, whose token streams (main text, header, footer) must be the tool's byte for byte;
# checks the section-3 pages (man --warnings, lexgrog, every export named); builds the installed
# examples (share/doc/tarn-dev/examples) from a copy, with CMake and with its Makefile, runs them
# on the installed sample, and requires minimal_host's token list to be `tarn dump`'s and
# text_host's text to be `tarn text`'s (with the header and the footer after the main text) for
# every document, the build's test documents included; and requires both consumer hosts to print
# the reader's reason for a damaged document.
#   tests/consumer/run.sh [BUILD_DIR]
# Prints "ok ..." or "FAIL ..." per check and "N passed, M failed"; exits 1 on a failure.
set -uo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
source packaging/checks.sh consumer

check() {  # label, command...: ok when the command succeeds, its output shown when not
  local label=$1
  shift
  if "$@" >"$scratch/check.log" 2>&1; then ok "$label"; else fail "$label" "$(tail -n 20 "$scratch/check.log")"; fi
}

if ! cmake --install "$build" --prefix "$scratch/installed" >"$scratch/install.log" 2>&1; then
  fail "cmake --install $build" "$(tail -n 20 "$scratch/install.log")"
  finish
fi
mv "$scratch/installed" "$scratch/prefix"
prefix=$scratch/prefix
ok "cmake --install $build, the prefix moved"
# The build's libdir (lib/x86_64-linux-gnu on Debian), where the libraries, the CMake package and
# the pkg-config file lie; the major version is the sonames' number.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
libdir=${libdir:-lib}
major=$("$build/bin/tarn" --version | sed -n '1s/^tarn \([0-9]*\)\..*/\1/p')

examples=share/doc/tarn-dev/examples
installed=(bin/tarn "$libdir/libtarnwks.so.$major" "$libdir/libbrindlio.so.$major" "$libdir/libtarnwks.so" "$libdir/libbrindlio.so"
           share/man/man1/tarn.1.gz "$libdir/pkgconfig/tarnwks.pc"
           "$libdir/cmake/tarnwks/tarnwksConfig.cmake" "$libdir/cmake/tarnwks/tarnwksConfigVersion.cmake"
           share/doc/tarn-dev/host-guide.md $examples/minimal_host.c $examples/CMakeLists.txt $examples/Makefile
           $examples/text_host.c $examples/sample.wps share/man/man3/tarnwks.3.gz share/man/man3/brindlio.3.gz)
# The contract, under include/tarnwks/, and the forwarding headers at the paths of the release
# before (kept for one release).
headers=(tarnwks.h abi.h host_services.h storage_io.h entry_points.h token_stream.h brindlio_api.h)
forwarding=(reader/entry_points.h reader/host/abi.h reader/host/host_services.h reader/host/storage_io.h
            reader/host/token_stream.h storage/brindlio_api.h)
missing=()
for file in "${installed[@]}" "${headers[@]/#/include/tarnwks/}" "${forwarding[@]/#/include/tarnwks/}"; do
  [ -f "$prefix/$file" ] || missing+=("$file")
done
[ "${#missing[@]}" = 0 ] && ok "every file in its place" || fail "every file in its place" "missing: ${missing[*]}"
# tarn links neither library: it opens them by their sonames at the libdir seen from its bindir.
runpath=$(readelf -d "$prefix/bin/tarn" | sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]/\2/p')
[ -z "$runpath" ] && ok "the installed tarn has no run path" || fail "the installed tarn has no run path" "'$runpath'"
for library in libtarnwks libbrindlio; do
  "$prefix/bin/tarn" --version 2>&1 | grep -qF "($prefix/$libdir/$library.so.$major)" && ok "the installed tarn loads $prefix/$libdir/$library.so.$major" \
    || fail "the installed tarn loads its $library.so.$major" "$("$prefix/bin/tarn" --version 2>&1)"
done
if grep -rqF "$scratch/installed" "$prefix"; then fail "nothing names the install prefix" "$(grep -rlF "$scratch/installed" "$prefix")"; else ok "nothing names the install prefix"; fi
check "the installed tarn --version" "$prefix/bin/tarn" --version
cmp -s "$prefix/$examples/sample.wps" samples/sample.wps && ok "the installed sample.wps is samples/sample.wps" \
  || fail "the installed sample.wps is samples/sample.wps"
# The section-3 pages as man shows them: no warning from the formatter, a NAME line for lexgrog
# (what apropos and whatis read), each entry point or export named in the page.
for page in tarnwks brindlio; do
  gz=$prefix/share/man/man3/$page.3.gz
  check "man --warnings shows $page(3) without a warning" \
    bash -c 'MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null | (! grep .)' _ "$gz"
  check "lexgrog reads the NAME of $page(3)" lexgrog "$gz"
done
# Each page names every export of its library's header.
for pair in tarnwks:entry_points.h brindlio:brindlio_api.h; do
  page=${pair%%:*} header=${pair#*:}
  unnamed=()
  for name in $(sed -n 's/^TARN_EXPORT .* TARN_STDCALL \([A-Za-z]*\)(.*/\1/p' "include/tarnwks/$header"); do
    zgrep -q "\b$name\b" "$prefix/share/man/man3/$page.3.gz" || unnamed+=("$name")
  done
  [ "${#unnamed[@]}" = 0 ] && ok "$page(3) names every export of <tarnwks/$header>" \
    || fail "$page(3) names every export of <tarnwks/$header>" "not named: ${unnamed[*]}"
done

# Each header alone, as a host includes it: the contract by <tarnwks/...> with the prefix's
# include/ as the one include folder; a forwarding header as the release before included it.
for header in "${headers[@]}"; do
  echo "#include <tarnwks/$header>" >"$scratch/header.c"
  check "<tarnwks/$header> alone as C11" cc -std=c11 -Wall -Wextra -Werror -I"$prefix/include" -fsyntax-only "$scratch/header.c"
  check "<tarnwks/$header> alone as C++11" c++ -x c++ -std=c++11 -Wall -Wextra -Werror -I"$prefix/include" -fsyntax-only "$scratch/header.c"
done
for header in "${forwarding[@]}"; do
  echo "#include \"$header\"" >"$scratch/header.c"
  check "the forwarding $header alone as C11" cc -std=c11 -Wall -Wextra -Werror -I"$prefix/include/tarnwks" -fsyntax-only "$scratch/header.c"
done
# The example host includes <tarnwks/tarnwks.h> and nothing else of the kit: with the prefix's
# include/ on the compiler's own search path (CPATH, as /usr/include is), no -I at all.
check "the example builds with no -I, the prefix's include/ on the default path" \
  env CPATH="$prefix/include" cc -std=c11 -Wall -Wextra -Werror "packaging/examples/minimal_host.c" \
    -L"$prefix/$libdir" -ltarnwks -lbrindlio -Wl,-rpath,"$prefix/$libdir" -o "$scratch/minimal_host_plain"
check "that example runs on the sample" "$scratch/minimal_host_plain" samples/sample.wps

consumer=$scratch/consumer-build
check "the consumer configures with find_package(tarnwks)" \
  cmake -S tests/consumer -B "$consumer" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release
check "the consumer builds" cmake --build "$consumer" -j "${TARN_JOBS:-4}"

export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
check "pkg-config --cflags --libs tarnwks compiles a C file" \
  bash -c 'cc -std=c11 -Wall -Wextra -Werror tests/consumer/pkg_config_probe.c $(pkg-config --cflags --libs tarnwks) \
             -Wl,-rpath,"$(pkg-config --variable=libdir tarnwks)" -o "$1"' _ "$scratch/pkg_config_probe"
check "the pkg-config program runs" "$scratch/pkg_config_probe"
for variable in readerlibrary storagelibrary; do
  file=$(pkg-config --variable=$variable tarnwks)
  [ -f "$file" ] && ok "pkg-config's $variable is a file" || fail "pkg-config's $variable is a file" "'$file'"
done

# The installed example, copied out of the prefix as a developer would, built both ways.
example=$scratch/example
cp -r "$prefix/$examples" "$example"
check "the example configures with find_package(tarnwks)" \
  cmake -S "$example" -B "$example/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="-Wall -Wextra -Werror"
check "the example builds with CMake" cmake --build "$example/cmake-build"
check "the example builds with its Makefile and pkg-config" make -C "$example" CFLAGS="-O2 -Wall -Wextra -Werror"
# The guide's own command line, PKG_CONFIG_PATH given to make and not in the environment: the
# program must be built against the prefix (its run path names the prefix's libdir), not /usr.
guide_example=$scratch/guide-example
cp -r "$prefix/$examples" "$guide_example"
check "the guide's make -C examples PKG_CONFIG_PATH=... builds the example" \
  env -u PKG_CONFIG_PATH make -C "$guide_example" PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
guide_runpath=$(readelf -d "$guide_example/minimal_host" 2>/dev/null | sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]/\2/p')
[ -n "$guide_runpath" ] && [ "$(realpath -m "$guide_runpath")" = "$(realpath "$prefix/$libdir")" ] && ok "that example is built against the prefix" \
  || fail "that example is built against the prefix" "run path '$guide_runpath'"
# Both examples as each way built them, on the sample installed beside them.
installed_sample=$prefix/$examples/sample.wps
"$prefix/bin/tarn" text "$installed_sample" >"$scratch/sample.txt"
for built in "$example/cmake-build" "$example"; do
  host=$built/minimal_host
  if "$host" "$installed_sample" >"$scratch/example.out" 2>"$scratch/example.err" && grep -q '^  @[0-9]* TokText "' "$scratch/example.out"; then
    ok "${host#"$scratch"/} converts the installed sample"
  else
    fail "${host#"$scratch"/} converts the installed sample" "$(head -n 5 "$scratch/example.err" "$scratch/example.out")"
  fi
  host=$built/text_host
  if "$host" "$installed_sample" >"$scratch/example.out" 2>"$scratch/example.err" && [ ! -s "$scratch/example.err" ] &&
     cmp -s "$scratch/sample.txt" "$scratch/example.out"; then
    ok "${host#"$scratch"/} prints the installed sample's text as tarn text does"
  else
    fail "${host#"$scratch"/} prints the installed sample's text as tarn text does" \
      "$(diff "$scratch/sample.txt" "$scratch/example.out" | head -n 10; head -n 3 "$scratch/example.err")"
  fi
done
# With --formatting the formatting tokens are described on standard error, the text unchanged:
# the sample's bold title, its red count and its centred first paragraph among them.
if "$example/text_host" --formatting "$installed_sample" >"$scratch/example.out" 2>"$scratch/example.err" &&
   cmp -s "$scratch/sample.txt" "$scratch/example.out" && grep -qx 'bold on' "$scratch/example.err" &&
   grep -qx 'colour #FF0000' "$scratch/example.err" && grep -q ', centred$' "$scratch/example.err"; then
  ok "text_host --formatting describes the sample's formatting"
else
  fail "text_host --formatting describes the sample's formatting" "$(head -n 10 "$scratch/example.err")"
fi

# The token list as the example prints it: each stream's name and every token's offset and tag.
token_list() { sed -n -e 's/^\(== \(main\|header\|footer\)\)\b.*/\1/p' -e 's/^\(  @[0-9]* Tok[A-Za-z]*\).*/\1/p'; }

documents=(samples/sample.wps)
# The build's fixtures folder (the cache variable TARN_SHARED_FIXTURES_DIR), ../shared/fixtures by default.
fixtures=$(sed -n 's/^TARN_SHARED_FIXTURES_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
fixtures=${fixtures:-../shared/fixtures}
[ -d "$fixtures/works" ] && documents+=("$fixtures"/works/*.wps)
# The build's test documents: headers and footers of both kinds, opened early and late, objects
# in them, two-byte text.
if [ -x "$build/bin/tarn_make_test_documents" ] && mkdir "$scratch/documents" &&
   "$build/bin/tarn_make_test_documents" "$scratch/documents" >/dev/null 2>&1; then
  documents+=("$scratch"/documents/*.wps)
fi

# What text_host prints, from the tool's text: the main text, then the header and the footer
# each on lines of its own (the tool puts the header first). `tarn text --header` is the
# header's lines followed by the main text; `tarn text --footer` the main text followed by the
# footer's lines, a line feed between when the main text does not end in one.
expected_text() {  # document, output file
  local tarn=$prefix/bin/tarn document=$1 stem=$scratch/expected-text
  "$tarn" text "$document" >"$stem.main" 2>/dev/null || return 1
  "$tarn" text --header "$document" >"$stem.with-header" 2>/dev/null || return 1
  "$tarn" text --footer "$document" >"$stem.with-footer" 2>/dev/null || return 1
  local main_size header_size
  main_size=$(stat -c %s "$stem.main")
  header_size=$(($(stat -c %s "$stem.with-header") - main_size))
  head -c "$header_size" "$stem.with-header" >"$stem.header"
  tail -c +$((main_size + 1)) "$stem.with-footer" >"$stem.footer"
  local separator=
  if [ "$main_size" != 0 ] && [ "$(tail -c 1 "$stem.main" | od -An -tx1 | tr -d ' ')" != 0a ]; then
    # The footer's lines carry the line feed the main text lacks; the header takes it then.
    [ -s "$stem.footer" ] && tail -c +2 "$stem.footer" >"$stem.footer-lines" && mv "$stem.footer-lines" "$stem.footer"
    { [ "$header_size" != 0 ] || [ -s "$stem.footer" ]; } && separator=$'\n'
  fi
  { cat "$stem.main"; printf '%s' "$separator"; cat "$stem.header" "$stem.footer"; } >"$2"
}
hosts=(linked_host loading_host)
for document in "${documents[@]}"; do
  name=$(basename "$document" .wps)
  expected=$scratch/expected-$name
  for part in main header footer; do
    "$prefix/bin/tarn" dump --raw --part "$part" "$document" >"$expected.$part" 2>/dev/null || rm -f "$expected.$part"
  done
  [ -f "$expected.main" ] || { fail "$name: the installed tarn converts it"; continue; }
  "$prefix/bin/tarn" dump "$document" 2>/dev/null | token_list >"$expected.tokens"
  if "$example/minimal_host" "$document" 2>"$scratch/example.err" | token_list >"$scratch/example.tokens" &&
     [ -s "$expected.tokens" ] && cmp -s "$expected.tokens" "$scratch/example.tokens"; then
    ok "the example decodes $name into tarn dump's token list"
  else
    fail "the example decodes $name into tarn dump's token list" \
      "$(diff "$expected.tokens" "$scratch/example.tokens" | head -n 10; head -n 3 "$scratch/example.err")"
  fi
  if expected_text "$document" "$expected.text" &&
     "$example/text_host" "$document" >"$scratch/text.out" 2>"$scratch/text.err" && cmp -s "$expected.text" "$scratch/text.out"; then
    ok "text_host prints $name's text, header and footer as tarn text does"
  else
    fail "text_host prints $name's text, header and footer as tarn text does" \
      "$(diff "$expected.text" "$scratch/text.out" | head -n 10; head -n 3 "$scratch/text.err")"
  fi
  for host in "${hosts[@]}"; do
    stem=$scratch/$host-$name
    if ! "$consumer/$host" "$document" "$stem" >"$scratch/host.log" 2>&1; then
      fail "$host converts $name" "$(cat "$scratch/host.log")"
      continue
    fi
    different=()
    for part in main header footer; do
      if [ -f "$expected.$part" ] || [ -f "$stem.$part" ]; then
        cmp -s "$expected.$part" "$stem.$part" || different+=("$part")
      fi
    done
    [ "${#different[@]}" = 0 ] && ok "$host converts $name as tarn does" \
      || fail "$host converts $name as tarn does" "differs in: ${different[*]}"
  done
done
for host in "${hosts[@]}"; do
  "$consumer/$host" README.md "$scratch/none" >/dev/null 2>"$scratch/host.log"
  code=$?
  [ "$code" = 1 ] && [ "$(wc -l <"$scratch/host.log")" = 1 ] && [ ! -e "$scratch/none.main" ] \
    && ok "$host refuses a file that is not a compound file" \
    || fail "$host refuses a file that is not a compound file" "exit $code: $(cat "$scratch/host.log")"
done
# The sample with the two bytes that name its variant zeroed: still a compound file, no longer a
# Works document. Each host prints the reader's reason for it, in the reader's words.
damaged=$scratch/damaged.wps
tests/consumer/make_damaged_sample.sh "$prefix/bin/tarn" samples/sample.wps "$damaged"
for host in "${hosts[@]}"; do
  "$consumer/$host" "$damaged" "$scratch/damaged" >/dev/null 2>"$scratch/host.log"
  code=$?
  [ "$code" = 1 ] && grep -qF "the reader cannot read it: the document header is of no Works variant the reader knows (result 6: " "$scratch/host.log" \
    && [ ! -e "$scratch/damaged.main" ] \
    && ok "$host names the reader's reason for a damaged document" \
    || fail "$host names the reader's reason for a damaged document" "exit $code: $(cat "$scratch/host.log")"
done

finish
