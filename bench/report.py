#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""bench/run's table: the benchmark results (conversion against the floor, scaling, allocations
during fills) and the whole-process measurements made on the same documents (tarn cfb cat
against gsf cat, the peak memory of tarn dump --raw, text, html and convert). Targets missed are
marked MISSED."""

import argparse
import hashlib
import json
import shlex
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
# Conversion time per byte at most this many times the floor's, for the kinds that have one.
RATIO_TARGETS = {"plain": 1.5, "char-runs": 3.0, "para-runs": 3.0}
# Time per byte at the largest size within this factor of that at 1 MiB, either way, for every
# kind.
SCALING_LIMIT = 1.10
PEER_RUNS = 10


def verdict(ok):
    return "ok" if ok else "MISSED"


# Peak resident memory beyond tarn dump --raw's on the same document (which keeps nothing of
# the text): plain text at most this many MiB; a page at most this many times the text and that
# many MiB; a batch of JOBS such documents at -j JOBS, JOBS times that.
TEXT_MEMORY_MIB = 4
PAGE_MEMORY_TIMES_TEXT = 3
BATCH_JOBS = 3


def read_manifest(path):
    """[(kind, text_bytes, path, size_label)] in the order the documents were written."""
    documents = []
    with open(path, encoding="utf-8") as lines:
        for line in lines:
            kind, text_bytes, document = line.rstrip("\n").split("\t")
            label = os.path.basename(document)[len(kind) + 1:-len(".wps")]
            documents.append((kind, int(text_bytes), document, label))
    return documents


def timed(documents, results):
    """The documents the benchmarks timed (some kinds are for the memory measurements alone)."""
    return [document for document in documents if f"convert/{document[0]}/{document[3]}" in results]


def read_results(path):
    """{benchmark name: record}: the median of the repetitions, or the single run."""
    with open(path, encoding="utf-8") as source:
        benchmarks = json.load(source)["benchmarks"]
    results = {}
    for record in benchmarks:
        if record.get("error_occurred"):
            sys.exit(f"bench/run: {record['run_name']} failed: {record.get('error_message', '')}")
        name = record["run_name"]
        if record.get("run_type") == "aggregate" and record.get("aggregate_name") == "median":
            results[name] = record
        elif record.get("run_type") != "aggregate":
            results.setdefault(name, record)
    return results


def ns_per_byte(record):
    return record["time_per_byte"] * 1e9


def print_table(title, header, rows):
    print(f"\n{title}")
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    for row in [header] + rows:
        print("  " + "  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())


def conversion_rows(documents, results):
    rows = []
    for kind, _, _, label in documents:
        convert = results[f"convert/{kind}/{label}"]
        floor = results[f"floor/{kind}/{label}"]
        ratio = ns_per_byte(convert) / ns_per_byte(floor)
        target = RATIO_TARGETS.get(kind)
        rows.append([kind, label.replace("mib", " MiB"), f"{ns_per_byte(convert):.2f}", f"{ns_per_byte(floor):.2f}",
                     f"{ratio:.2f}", f"<= {target}" if target else "-", verdict(ratio <= target) if target else ""])
    return rows


def scaling_rows(documents, results):
    by_kind = {}
    for kind, text_bytes, _, label in documents:
        by_kind.setdefault(kind, []).append((text_bytes, label))
    rows = []
    for kind, sizes in by_kind.items():
        (_, small), (_, large) = min(sizes), max(sizes)
        if small == large:
            continue
        convert = ns_per_byte(results[f"convert/{kind}/{large}"]) / ns_per_byte(results[f"convert/{kind}/{small}"])
        floor = ns_per_byte(results[f"floor/{kind}/{large}"]) / ns_per_byte(results[f"floor/{kind}/{small}"])
        rows.append([kind, f"{large.replace('mib', ' MiB')} / {small.replace('mib', ' MiB')}", f"{convert:.3f}",
                     f"{floor:.3f}", verdict(abs(convert - 1) <= SCALING_LIMIT - 1)])
    return rows


def allocation_rows(documents, results):
    rows = []
    for kind, _, _, label in documents:
        convert = results[f"convert/{kind}/{label}"]
        allocations, fills = int(convert["allocs_in_fills"]), int(convert["fills"])
        rows.append([kind, label.replace("mib", " MiB"), str(fills), str(allocations),
                     "tab-stop blocks" if allocations and kind == "para-runs" else ("" if not allocations else "UNEXPECTED")])
    return rows


def tab_stop_block_line(documents, results):
    """What the host's allocator adds to paragraph-run text: the measured price of one tab-stop
    block, spread over the text of the smallest paragraph-run document, beside its floor."""
    block = results.get("host_allocator/tab_stop_block")
    para = [(text_bytes, label) for kind, text_bytes, _, label in documents if kind == "para-runs"]
    if not block or not para:
        return None
    text_bytes, label = para[0]
    allocations = results[f"convert/para-runs/{label}"]["allocs_in_fills"]
    if not allocations:
        return None
    block_ns = block["real_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[block.get("time_unit", "ns")]
    per_byte = block_ns * allocations / text_bytes
    floor = ns_per_byte(results[f"floor/para-runs/{label}"])
    return (f"  one tab-stop block (taken, filled, given back): {block_ns:.1f} ns; one per "
            f"{text_bytes / allocations:.0f} bytes of para-runs text is {per_byte:.2f} ns per byte, "
            f"against its floor of {floor:.2f}")


# A DOCX or ODT document (a zip of XML parts) at most this many times an HTML page's cost.
PACKAGE_TIMES_HTML = 5.0


def format_rows(results):
    """Each real document's time in each output format, and each against HTML."""
    documents = sorted({name.split("/")[2] for name in results if name.startswith("format/")})
    rows = []
    for document in documents:
        html = results.get(f"format/html/{document}")
        if not html:
            continue
        row = [document, f"{html['real_time']:.0f}"]
        ok = True
        for name in ("text", "docx", "odt", "rtf", "md"):
            record = results.get(f"format/{name}/{document}")
            ratio = record["real_time"] / html["real_time"] if record else float("nan")
            if name in ("docx", "odt") and not ratio <= PACKAGE_TIMES_HTML:
                ok = False
            row.append(f"{ratio:.2f}")
        rows.append(row + [verdict(ok)])
    return rows


def peak_resident_kib(command):
    """Runs command with its output discarded; its peak resident memory in KiB, as GNU time
    reports it. (A child's own rusage from Python would count the Python process it was forked
    from; time's fork is small.)"""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        finished = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        if finished.returncode != 0:
            sys.exit(f"bench/run: {' '.join(command)} failed: {finished.stderr.decode(errors='replace')}")
        return int(report.read().split()[-1])


def mib(kib):
    return f"{kib / 1024:.1f}"


def memory_commands(tarn, path, scratch):
    """The commands measured on one document, by name; convert writes into scratch."""
    def convert(to):
        return [tarn, "convert", "--to", to, "-j", "1", "--out", os.path.join(scratch, to), path]
    return {
        "dump --raw": [tarn, "dump", "--raw", path],
        "text": [tarn, "text", path],
        "text -H -F": [tarn, "text", "--header", "--footer", path],
        "html": [tarn, "html", path],
        "convert text": convert("text"),
        "convert html": convert("html"),
    }


def memory_rows(documents, tarn):
    """Peak resident memory of every command on every document, against the raw dump's."""
    rows = []
    for kind, text_bytes, path, label in documents:
        with tempfile.TemporaryDirectory() as scratch:
            peaks = {name: peak_resident_kib(command) for name, command in memory_commands(tarn, path, scratch).items()}
        raw = peaks["dump --raw"]
        text_mib = text_bytes / MIB
        page_limit = raw + (PAGE_MEMORY_TIMES_TEXT * text_mib + TEXT_MEMORY_MIB) * 1024
        ok = peaks["text"] <= raw + TEXT_MEMORY_MIB * 1024 and all(
            peaks[name] <= page_limit for name in ("text -H -F", "html", "convert text", "convert html"))
        rows.append([kind, label.replace("mib", " MiB")] + [mib(peak) for peak in peaks.values()] + [verdict(ok)])
    return rows


def batch_line(documents, tarn):
    """BATCH_JOBS copies of the largest date-field document converted to HTML at -j BATCH_JOBS."""
    dates = [(text_bytes, path) for kind, text_bytes, path, _ in documents if kind == "dates"]
    if not dates:
        return "  no date-field document: the batch is not measured"
    text_bytes, path = max(dates)
    with tempfile.TemporaryDirectory() as scratch:
        copies = []
        for n in range(BATCH_JOBS):
            copy = os.path.join(scratch, f"copy-{n}.wps")
            shutil.copyfile(path, copy)
            copies.append(copy)
        raw = peak_resident_kib([tarn, "dump", "--raw", path])
        peak = peak_resident_kib([tarn, "convert", "--to", "html", "-j", str(BATCH_JOBS), "--out",
                                  os.path.join(scratch, "out")] + copies)
    limit = raw + BATCH_JOBS * (PAGE_MEMORY_TIMES_TEXT * text_bytes / MIB + TEXT_MEMORY_MIB) * 1024
    return (f"  convert --to html -j {BATCH_JOBS} of {BATCH_JOBS} date-field documents of {text_bytes / MIB:.0f} MiB: "
            f"{mib(peak)} MiB (dump --raw of one: {mib(raw)} MiB; target <= {mib(limit)}: {verdict(peak <= limit)})")


# Every output format as a whole process, beside dump --raw (the reader's own cost) and the
# floor, at 1 MiB and at the largest size of each kind; the targets per row.
FORMATS = ("dump --raw", "text", "html", "rtf", "md", "docx", "odt")
FORMAT_KINDS = ("plain", "two-byte", "char-runs", "controls", "dates")
TEXT_TIMES_RAW = 1.3
PAGE_TIMES_TEXT = {"plain": 1.5, "char-runs": 2.5}  # html, rtf, md against text
PACKAGE_TIMES_TEXT_AND_DEFLATE = 1.5                # docx, odt against text + their deflate
FLAT_MEMORY_MIB = 16                                # peak RSS at the largest size against 1 MiB
# The deflate level the zip writer uses (convert/zip_archive.h, kDeflateLevel), and the window and
# memory level of a streamed member (zip_archive.cpp), which the body's part is.
DEFLATE_LEVEL, DEFLATE_WINDOW_BITS, DEFLATE_MEMORY_LEVEL = 1, 15, 8


def format_command(tarn, name, path, scratch):
    if name in ("docx", "odt"):
        return [tarn, name, path, "-o", os.path.join(scratch, f"out.{name}")]
    return [tarn] + name.split() + [path]


def timed_process(command):
    """(seconds, peak resident KiB) of one run, its standard output discarded."""
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        start = time.perf_counter()
        finished = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.perf_counter() - start
        if finished.returncode != 0:
            sys.exit(f"bench/run: {' '.join(command)} failed: {finished.stderr.decode(errors='replace')}")
        return seconds, int(report.read().split()[-1])


def deflate_seconds(package, level=DEFLATE_LEVEL):
    """What deflating a package's own parts alone costs: every member of the zip the tool wrote,
    read back and deflated again with zlib at the writer's level, window and memory level, in
    pieces of 1 MiB (flat memory); only the deflating is timed."""
    import zipfile
    import zlib
    spent = 0.0
    with zipfile.ZipFile(package) as archive:
        for member in archive.infolist():
            if member.compress_type != zipfile.ZIP_DEFLATED:
                continue
            compressor = zlib.compressobj(level, zlib.DEFLATED, -DEFLATE_WINDOW_BITS, DEFLATE_MEMORY_LEVEL)
            with archive.open(member) as part:
                for piece in iter(lambda: part.read(MIB), b""):
                    start = time.perf_counter()
                    compressor.compress(piece)
                    spent += time.perf_counter() - start
            start = time.perf_counter()
            compressor.flush()
            spent += time.perf_counter() - start
    return spent


def format_documents(documents):
    """For each kind measured, its 1 MiB document and its largest."""
    chosen = []
    for kind in FORMAT_KINDS:
        sizes = sorted((text_bytes, path, label) for k, text_bytes, path, label in documents if k == kind)
        if not sizes:
            continue
        small = next((size for size in sizes if size[0] == MIB), sizes[0])
        chosen += [(kind,) + small] + ([(kind,) + sizes[-1]] if sizes[-1] != small else [])
    return chosen


def format_measurements(documents, results, tarn, repetitions):
    """{(kind, label): {"bytes", "floor", "deflate": {format: s}, format: (median s, median KiB)}}:
    the formats' repetitions interleaved, document by document."""
    measured = {}
    for kind, text_bytes, path, label in format_documents(documents):
        samples = {name: [] for name in FORMATS}
        deflate = {}
        with tempfile.TemporaryDirectory() as scratch:
            for _ in range(repetitions):
                for name in FORMATS:
                    samples[name].append(timed_process(format_command(tarn, name, path, scratch)))
            for name in ("docx", "odt"):
                deflate[name] = statistics.median(deflate_seconds(os.path.join(scratch, f"out.{name}"))
                                                  for _ in range(repetitions))
        floor = results.get(f"floor/{kind}/{label}")
        row = {"bytes": text_bytes, "floor": ns_per_byte(floor) * text_bytes * 1e-9 if floor else None,
               "deflate": deflate}
        for name, runs in samples.items():
            row[name] = (statistics.median(run[0] for run in runs), statistics.median(run[1] for run in runs))
        measured[(kind, label)] = row
    return measured


def format_time_rows(measured):
    """Each format's time as times text (dump --raw as times text too: the reader's share), and
    text and the rest against the floor, with the targets per row."""
    rows = []
    for (kind, label), row in measured.items():
        text = row["text"][0]
        cells = [kind, label.replace("mib", " MiB"), f"{text * 1000:.1f}"]
        cells += [f"{row[name][0] / text:.2f}" for name in FORMATS if name != "text"]
        floor = row["floor"]
        cells.append(f"{text / floor:.1f}" if floor else "-")
        cells.append(f"{max(row[name][0] for name in FORMATS) / floor:.1f}" if floor else "-")
        verdicts = [f"text/raw {verdict(text <= TEXT_TIMES_RAW * row['dump --raw'][0])}"]
        if kind in PAGE_TIMES_TEXT:
            limit = PAGE_TIMES_TEXT[kind]
            verdicts.append(f"pages {verdict(all(row[name][0] <= limit * text for name in ('html', 'rtf', 'md')))}")
        for name in ("docx", "odt"):
            deflate = row["deflate"].get(name)
            if deflate is None:
                cells.append("not measured")
                verdicts.append(f"{name} not measured")
                continue
            cells.append(f"{deflate * 1000:.1f}")
            verdicts.append(f"{name} {verdict(row[name][0] <= PACKAGE_TIMES_TEXT_AND_DEFLATE * (text + deflate))}")
        rows.append(cells + [", ".join(verdicts)])
    return rows


def format_memory_rows(measured):
    """Each command's peak resident memory at 1 MiB and at the largest size of the kind, and
    whether it stays within FLAT_MEMORY_MIB."""
    by_kind = {}
    for (kind, label), row in measured.items():
        by_kind.setdefault(kind, []).append((row["bytes"], label, row))
    rows = []
    for kind, sizes in by_kind.items():
        sizes.sort()
        small, large = sizes[0], sizes[-1]
        for _, label, row in sizes:
            rows.append([kind, label.replace("mib", " MiB")] + [mib(row[name][1]) for name in FORMATS] +
                        ([""] if row is small[2] else []))
        if small is large:
            continue
        grown = [name for name in FORMATS if large[2][name][1] - small[2][name][1] > FLAT_MEMORY_MIB * 1024]
        rows[-1].append("ok" if not grown else "MISSED: " + ", ".join(grown))
    return rows


def output_digest(command):
    digest = hashlib.sha256()
    with subprocess.Popen(command, stdout=subprocess.PIPE) as process:
        for chunk in iter(lambda: process.stdout.read(1 << 20), b""):
            digest.update(chunk)
    if process.returncode != 0:
        sys.exit(f"bench/run: {' '.join(command)} failed")
    return digest.hexdigest()


def time_commands(commands):
    """{name: (median seconds, spread)}: hyperfine's median and standard deviation when it is
    installed, else the median and the range of PEER_RUNS timed runs."""
    if shutil.which("hyperfine"):
        with tempfile.NamedTemporaryFile(suffix=".json") as export:
            subprocess.run(["hyperfine", "--shell=none", "--warmup", "2", "--runs", str(PEER_RUNS), "--style", "none",
                            "--export-json", export.name] + [shlex.join(command) for command in commands.values()],
                           check=True, stdout=subprocess.DEVNULL)
            measured = json.load(open(export.name, encoding="utf-8"))["results"]
        return {name: (result["median"], result["stddev"] or 0.0) for name, result in zip(commands, measured)}
    timings = {}
    for name, command in commands.items():
        samples = []
        for _ in range(PEER_RUNS + 2):
            start = time.perf_counter()
            subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
            samples.append(time.perf_counter() - start)
        samples = samples[2:]
        timings[name] = (statistics.median(samples), max(samples) - min(samples))
    return timings


def peer_lines(documents, tarn):
    plain = [(text_bytes, path) for kind, text_bytes, path, _ in documents if kind == "plain"]
    text_bytes, path = max(plain)
    stream_mib = os.path.getsize(path) / MIB
    if not shutil.which("gsf"):
        return [f"  gsf is not installed (tools/install-deps bench): tarn cfb cat not compared"]
    commands = {"tarn cfb cat": [tarn, "cfb", "cat", path, "MN0"], "gsf cat": ["gsf", "cat", path, "MN0"]}
    digests = {name: output_digest(command) for name, command in commands.items()}
    if len(set(digests.values())) != 1:
        return ["  tarn cfb cat and gsf cat write different bytes for MN0: MISSED"]
    timings = time_commands(commands)
    tool = "hyperfine" if shutil.which("hyperfine") else f"median of {PEER_RUNS} runs"
    lines = [f"  the stream MN0 of a {stream_mib:.0f} MiB file ({text_bytes // MIB} MiB of text), output discarded; {tool}"]
    for name, (seconds, spread) in timings.items():
        lines.append(f"  {name:<13} {seconds * 1000:8.1f} ms  (+- {spread * 1000:.1f})")
    ratio = timings["tarn cfb cat"][0] / timings["gsf cat"][0]
    lines.append(f"  tarn / gsf    {ratio:8.2f}     target <= 1.00: {verdict(ratio <= 1.0)}")
    return lines


def machine_line():
    model = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            model = next(line.split(":", 1)[1].strip() for line in info if line.startswith("model name"))
    except (OSError, StopIteration):
        pass
    return f"{model}, {os.cpu_count()} CPUs, {time.strftime('%Y-%m-%d')}"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--results", required=True, help="Google Benchmark JSON output")
    parser.add_argument("--manifest", required=True, help="tarn_bench_documents' list of documents")
    parser.add_argument("--tarn", required=True, help="the tarn tool of the same build")
    parser.add_argument("--repetitions", type=int, default=3, help="runs of each whole-process format measurement")
    parser.add_argument("--batch-system-calls", type=argparse.FileType("r", encoding="utf-8"),
                        help="what bench/batch_system_calls.sh printed")
    args = parser.parse_args()
    documents = read_manifest(args.manifest)
    results = read_results(args.results)

    print(f"tarn benchmarks, Release build: {machine_line()}")
    print_table("Conversion against the floor (ns per byte of text; floor: the same text read through brindlio "
                "in the reader's 2,048-byte steps)",
                ["kind", "text", "convert", "floor", "ratio", "target", ""], conversion_rows(timed(documents, results), results))
    print_table(f"Scaling: time per byte at the largest size against 1 MiB (target: within {SCALING_LIMIT - 1:.0%})",
                ["kind", "sizes", "convert", "floor", ""], scaling_rows(timed(documents, results), results))
    print_table("Allocations from the host's allocator while the fills ran, per conversion",
                ["kind", "text", "fills", "allocations", ""], allocation_rows(timed(documents, results), results))
    block_line = tab_stop_block_line(documents, results)
    if block_line:
        print(block_line)
    print_table(f"Output formats: one real document converted (html in microseconds; the others as times html; "
                f"target: docx and odt within {PACKAGE_TIMES_HTML:.0f} times)",
                ["document", "html us", "text", "docx", "odt", "rtf", "md", ""], format_rows(results))
    print("\nStorage library against libgsf (whole processes)")
    print("\n".join(peer_lines(documents, args.tarn)))
    print_table(f"Peak resident memory, MiB (output discarded; targets: text within {TEXT_MEMORY_MIB} MiB of dump "
                f"--raw, the rest within {PAGE_MEMORY_TIMES_TEXT} times the text and {TEXT_MEMORY_MIB} MiB of it)",
                ["kind", "text"] + list(memory_commands("tarn", "FILE", "DIR")) + [""],
                memory_rows(documents, args.tarn))
    print(batch_line(documents, args.tarn))

    measured = format_measurements(documents, results, args.tarn, args.repetitions)
    print_table(f"Every format as a whole process, against text and the floor ({args.repetitions} interleaved "
                f"repetition(s), medians; text in ms, the formats as times text, text and the slowest as times the "
                f"floor; deflate: the package's own parts deflated alone, level {DEFLATE_LEVEL}, ms; targets: text "
                f"<= {TEXT_TIMES_RAW} x dump --raw, html/rtf/md <= {PAGE_TIMES_TEXT['plain']} x text on plain and "
                f"<= {PAGE_TIMES_TEXT['char-runs']} x on char-runs, docx/odt <= {PACKAGE_TIMES_TEXT_AND_DEFLATE} x "
                f"(text + deflate))",
                ["kind", "text", "text ms"] + [name for name in FORMATS if name != "text"] +
                ["text/floor", "slowest/floor", "deflate docx", "deflate odt", ""], format_time_rows(measured))
    print_table(f"Peak resident memory of every format, MiB (GNU time; target: at the largest size within "
                f"{FLAT_MEMORY_MIB} MB of the same at 1 MiB)",
                ["kind", "text"] + list(FORMATS) + [""], format_memory_rows(measured))
    if args.batch_system_calls:
        print("\nSystem calls per small document in a batch (bench/batch_system_calls.sh, tarn convert -j 1)")
        print(args.batch_system_calls.read().rstrip())


if __name__ == "__main__":
    main()
