# SPDX-License-Identifier: MIT
# Sourced by the batch benchmarks: the small documents a batch is measured on. The seeds are the
# builder's documents (tarn_make_test_documents), the sample and the Works fixtures, 2.5 to 18 KB
# each, all of which convert; a set is so many copies of them in turn.
#
#   small_documents_build BUILD       builds the tool and the seeds' writer in BUILD (Release) when missing
#   small_document_seeds BUILD DIR     writes the seeds into DIR and lists them in the array seeds
#   write_small_documents DIR N [F]    N copies into DIR, or into F folders DIR/f0 ... of N/F each

small_documents_build() {
  if [ ! -x "$1/bin/tarn" ] || [ ! -x "$1/bin/tarn_make_test_documents" ]; then
    cmake -S . -B "$1" -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_BENCH=ON >/dev/null
    cmake --build "$1" -j 4 --target tarn tarnwks brindlio tarn_make_test_documents >/dev/null
  fi
}

small_document_seeds() {
  mkdir -p "$2"
  "$1/bin/tarn_make_test_documents" "$2" >/dev/null
  cp samples/sample.wps "$2/"
  local fixtures=${TARN_SHARED_FIXTURES_DIR:-/work/shared/fixtures}
  if [ -d "$fixtures/works" ]; then cp "$fixtures"/works/*.wps "$2/"; fi
  mapfile -t seeds < <(find "$2" -maxdepth 1 -type f -name '*.wps' | sort)
}

# One process writes them all: a cp for each of 20,000 documents would take longer than
# converting them.
write_small_documents() {
  python3 - "$1" "$2" "${3:-0}" "${seeds[@]}" <<'PYTHON'
import os, sys
folder, count, folders, seeds = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
contents = [open(seed, "rb").read() for seed in seeds]
for i in range(count):
    where = os.path.join(folder, f"f{i // (count // folders)}") if folders else folder
    os.makedirs(where, exist_ok=True)
    with open(os.path.join(where, f"d{i}.wps"), "wb") as out:
        out.write(contents[i % len(contents)])
PYTHON
}
