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


if __name__ == "__main__":
    main()
