#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The web page as a user meets it: build-web/tarn.html opened from disk in headless Chromium,
documents given to it through its file input (several at once) and its drop zone. For every
document the page's plain text must equal `tarn text` of the same file and each download (text,
HTML, DOCX, ODT, RTF, Markdown) must be byte for byte the file of the tool's command for that
format; a file that is no readable document must show the one-line reason the tool prints for
it. The page must make no request that is not file: or data:.

usage: page_test.py --page build-web/tarn.html --tarn build/bin/tarn [--fixtures DIR] FILE...
Ends with a line "N passed, M failed"; exits 1 when anything failed."""

import argparse
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools_pipe import Browser, BrowserError  # noqa: E402


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, condition, what, detail=""):
        if condition:
            self.passed += 1
        else:
            self.failed += 1
            print("FAIL: %s%s" % (what, ("\n" + detail) if detail else ""))
        return condition


def tarn_text(tarn, path):
    """(text, reason): the tool's text, or the reason it gives for a file it cannot read."""
    run = subprocess.run([tarn, "text", str(path)], capture_output=True)
    if run.returncode == 0:
        return run.stdout.decode("utf-8"), None
    line = run.stderr.decode("utf-8").splitlines()[0]
    prefix = "tarn: %s: " % path
    return None, line[len(prefix):] if line.startswith(prefix) else line


# Each download button and the command of the tool that makes the same file, with its extension.
FORMATS = [
    ("text", [], ".txt"),
    ("html", ["--embed-objects"], ".html"),
    ("docx", [], ".docx"),
    ("odt", [], ".odt"),
    ("rtf", [], ".rtf"),
    ("md", [], ".md"),
]


def tarn_output(tarn, command, options, path, out):
    """The file the tool makes of the document, written to out."""
    subprocess.run([tarn, command] + options + [str(path), "-o", str(out)], check=True, capture_output=True)
    return out.read_bytes()


def broken_files(folder, sample):
    """Files that are no readable document, each with the fault it shows."""
    folder.mkdir(parents=True, exist_ok=True)
    sample_bytes = sample.read_bytes()
    made = {
        "empty.wps": b"",
        "not-compound.wps": b"This is a plain text file, not a compound file.\n" * 20,
        "truncated.wps": sample_bytes[:1536],
    }
    for name, data in made.items():
        (folder / name).write_bytes(data)
    return [folder / name for name in made]


def items(page):
    return page.evaluate("""Array.from(document.querySelectorAll('#documents li')).map(li => ({
        name: li.dataset.document, state: li.dataset.state,
        milliseconds: li.dataset.milliseconds ? Number(li.dataset.milliseconds) : null,
        reason: (li.querySelector('[data-output="problem"]') || {}).textContent || null,
        state_text: (li.querySelector('.state') || {}).textContent || ''}))""")


def tarn_warnings(tarn, path):
    """What the tool warns of the document, after "tarn: FILE: " (the page says it as a note)."""
    run = subprocess.run([tarn, "text", str(path)], capture_output=True)
    prefix = "tarn: %s: " % path
    return [line[len(prefix):] for line in run.stderr.decode("utf-8").splitlines()
            if line.startswith(prefix + "warning: ")]


def wait_settled(page, count, timeout=120):
    page.wait_for("""(() => { const all = document.querySelectorAll('#documents li');
        return all.length >= %d && Array.from(all).every(li => li.dataset.state !== 'converting'); })()""" % count,
                  timeout=timeout)


def choose_files(page, paths):
    root = page.send("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
    node = page.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]
    page.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(p) for p in paths]})


def drop_files(page, paths):
    box = page.evaluate("(() => { const r = document.getElementById('drop').getBoundingClientRect();"
                        " return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()")
    data = {"items": [], "files": [str(p) for p in paths], "dragOperationsMask": 1}
    for kind in ("dragEnter", "dragOver", "drop"):
        page.send("Input.dispatchDragEvent", {"type": kind, "x": box["x"], "y": box["y"], "data": data})


def download(browser, page, index, format_name, folder, timeout=60):
    """Clicks a download button of the index-th document: the file's suggested name and bytes.
    Chromium lets a page start only so many downloads in a short time and drops the click
    after that (here the eleventh): a click that starts none is made again, as a user would,
    three times at most."""
    for attempt in range(3):
        start = len(browser.events)
        page.evaluate("document.querySelectorAll('#documents li')[%d].querySelector('button[data-format=\"%s\"]').click()"
                      % (index, format_name), user_gesture=True)
        try:
            begun = browser.wait_event("Browser.downloadWillBegin", timeout=5, start=start)
            break
        except BrowserError:
            if attempt == 2:
                raise
    browser.wait_event("Browser.downloadProgress",
                       lambda p: p.get("guid") == begun["guid"] and p.get("state") in ("completed", "canceled"),
                       timeout=timeout, start=start)
    saved = folder / begun["guid"]
    return begun["suggestedFilename"], saved.read_bytes() if saved.exists() else b""


def show(page, index):
    """Shows the index-th document and returns its text once its frame has loaded."""
    page.evaluate("""new Promise(done => { const view = document.getElementById('view');
        view.addEventListener('load', () => done(true), {once: true});
        Array.from(document.querySelectorAll('#documents li')[%d].querySelectorAll('button')).pop().click(); })""" % index)
    return page.evaluate("document.querySelector('[data-output=\"text\"]').textContent")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--tarn", required=True)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    checks = Checks()
    work = pathlib.Path(tempfile.mkdtemp(prefix="tarn-web-test."))
    downloads = work / "downloads"
    downloads.mkdir()
    page_url = pathlib.Path(args.page).resolve().as_uri()
    documents = [pathlib.Path(f).resolve() for f in args.files]
    sample = next((d for d in documents if d.suffix == ".wps"), None)
    documents += broken_files(work / "broken", sample) if sample else []
    expected = {d: tarn_text(args.tarn, d) for d in documents}
    readable = [d for d in documents if expected[d][0] is not None]
    checks.check(readable and len(readable) < len(documents), "there are readable and unreadable files to give the page")

    browser = Browser(args.chromium)
    try:
        page = browser.open_page()
        for domain in ("Page.enable", "Network.enable", "Runtime.enable", "DOM.enable"):
            page.send(domain)
        browser.send("Browser.setDownloadBehavior", {"behavior": "allowAndName", "downloadPath": str(downloads),
                                                     "eventsEnabled": True})
        page.send("Page.navigate", {"url": page_url})
        page.wait_for("document.body && document.body.dataset.ready === 'true'", timeout=60)

        # Every document at once through the file input, in this order.
        choose_files(page, documents)
        wait_settled(page, len(documents))
        listed = items(page)
        checks.check([i["name"] for i in listed] == [d.name for d in documents], "the page lists every document given",
                     json.dumps(listed, indent=1))
        for index, (document, item) in enumerate(zip(documents, listed)):
            text, reason = expected[document]
            if text is None:
                checks.check(item["state"] == "failed" and item["reason"] == reason,
                             "%s: the page shows the tool's reason" % document.name,
                             "page: %r\ntool: %r" % (item["reason"], reason))
                continue
            if not checks.check(item["state"] == "done", "%s: shown" % document.name, json.dumps(item)):
                continue
            for warning in tarn_warnings(args.tarn, document):
                checks.check(warning in item["state_text"], "%s: the page says the tool's %s" % (document.name, warning),
                             item["state_text"])
            shown = show(page, index)
            checks.check(shown == text, "%s: the page's text is tarn text's" % document.name,
                         "page: %r\ntool: %r" % (shown[:300], text[:300]))
            for format_name, options, extension in FORMATS:
                name, got = download(browser, page, index, format_name, downloads)
                checks.check(name == document.stem + extension, "%s: the %s download is named %s"
                             % (document.name, format_name, name))
                want = tarn_output(args.tarn, format_name, options, document, work / (document.stem + extension))
                checks.check(got == want, "%s: the downloaded %s is tarn %s's, byte for byte"
                             % (document.name, format_name, format_name),
                             "page: %d bytes, tool: %d bytes" % (len(got), len(want)))

        # One more through the drop zone: the last text is the dropped document's.
        if readable:
            before = len(listed)
            drop_files(page, [readable[0]])
            wait_settled(page, before + 1)
            dropped = items(page)[-1]
            checks.check(dropped["name"] == readable[0].name and dropped["state"] == "done",
                         "a dropped document is converted", json.dumps(dropped))
            checks.check(page.evaluate("document.querySelector('[data-output=\"text\"]').textContent")
                         == expected[readable[0]][0], "the dropped document's text is tarn text's")

        requests = [p["request"]["url"] for s, m, p in browser.events if m == "Network.requestWillBeSent"]
        foreign = [u for u in requests if not (u.startswith("file:") or u.startswith("data:"))]
        checks.check(requests and not foreign, "the page makes no request but file: and data:",
                     "\n".join(u[:120] for u in foreign))
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
