#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The web page as a user meets it: build-web/tarn.html opened from disk in headless Chromium,
documents given to it through its file input (several at once) and its drop zone. For every
document the page's plain text must equal `tarn text` of the same file and each download (text,
HTML, DOCX, ODT, RTF, Markdown) must be byte for byte the file of the tool's command for that
format; a file that is no readable document must show the page's sentence for a person where it
has one (REFUSALS), else the one-line reason the tool prints for it. The status line counts the
documents read and refused, the buttons say what they save, the shown document is named above
its frame and Print prints the frame's page. The frame runs the page's own script (its tab stops
laid out: TAB_LAYOUT), yet can fetch nothing and cannot reach the page, and at a phone's width
nothing is cut off. The page must make no request that is not file: or data:. With
--screenshots DIR it saves the page at a desktop's and a phone's width there (web-page.png,
web-page-phone.png), the sample shown.

usage: page_test.py --page build-web/tarn.html --tarn build/bin/tarn [--screenshots DIR] FILE...
Ends with a line "N passed, M failed"; exits 1 when anything failed."""

import argparse
import base64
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


# Each download button, its words, and the command of the tool that makes the same file, with
# its extension.
FORMATS = [
    ("text", "Save as text", [], ".txt"),
    ("html", "Save as HTML", ["--embed-objects"], ".html"),
    ("docx", "Save as DOCX", [], ".docx"),
    ("odt", "Save as ODT", [], ".odt"),
    ("rtf", "Save as RTF", [], ".rtf"),
    ("md", "Save as Markdown", [], ".md"),
]

# What the page says, in words, of files that are not Works documents (the tool names the
# streams it found instead); the others get the tool's own reason.
REFUSALS = {
    "word-simple.doc": "This is a Word document, not a Works one.",
    "sheet.xls": "This is an Excel workbook, not a Works document.",
    "works-spreadsheet.xlr": "This is a Works spreadsheet, not a Works word-processor document.",
    "works-database.wdb": "This is a Works database, not a Works word-processor document.",
    "publisher.pub": "This is a Publisher file, not a Works document.",
    "empty.wps": "This file is empty: it holds no document.",
    "not-compound.wps": "This is not a Works document: Works writes its documents as compound files, and this file is not one.",
}

# Run in the frame: every text after a tab where its line's stops put it, as the tool's page lays
# them out with its script in a browser's tab. A left stop holds the text's left edge, a right
# one its right edge, a centre one its middle, a decimal one its first full stop (its right
# edge without one); positions in points from the line's start, a pixel being 3/4 of a point.
# Also how many lines there are, how many the script placed, and the width of their leaders.
TAB_LAYOUT = r"""(() => {
    const lines = Array.from(document.querySelectorAll('.tab-line[data-stops]'));
    const misplaced = [];
    let leaders = 0;
    for (const line of lines) {
        const left = line.getBoundingClientRect().left;
        const stops = line.dataset.stops.split(' ').map(s => ({kind: s[0], at: parseFloat(s.slice(1)) * 4 / 3}));
        for (const text of line.querySelectorAll('.tab-text.tab-stop')) {
            const box = text.getBoundingClientRect();
            let point = box.right;
            const walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
            for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                const at = node.data.indexOf('.');
                if (at < 0) continue;
                const range = document.createRange();
                range.setStart(node, at);
                range.setEnd(node, at);
                point = range.getBoundingClientRect().left;
                break;
            }
            const edge = {l: box.left, r: box.right, c: (box.left + box.right) / 2, d: point};
            if (!stops.some(s => Math.abs(edge[s.kind] - left - s.at) < 1.5))
                misplaced.push(text.textContent + ' at ' + (box.left - left).toFixed(1) + 'px of ' + line.dataset.stops);
        }
        for (const lead of line.querySelectorAll('.tab-lead[class*="leader-"]'))
            leaders += lead.getBoundingClientRect().width > 4 ? 1 : 0;
    }
    return {lines: lines.length, placed: document.querySelectorAll('.tab-line.placed').length,
            leaders, misplaced, kinds: Array.from(new Set(lines.flatMap(l => l.dataset.stops.split(' ').map(s => s[0])))).sort().join('')};
})()"""

# Run in the frame: what it can reach of the page around it and of the network. Its origin is
# its own ("null"), the page's document throws, and a fetch of a data: URL or of the page's own
# file is refused, as are a script, a frame and a picture of data: and blob: URLs, which the
# page's own policy (that a frame's document inherits) allows and the frame's policy does not;
# each violation reported.
FRAME_REACH = r"""(async () => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', e => violations.push(e.effectiveDirective));
    let parentDocument;
    try { parentDocument = parent.document ? 'reached' : 'none'; } catch (e) { parentDocument = e.name; }
    const fetched = [];
    for (const url of ['data:text/plain,x', %s])
        fetched.push(await fetch(url).then(() => 'fetched ' + url, () => 'refused'));
    // A frame of a data: URL and a picture of a blob: URL, which the page's own policy (that a
    // frame's document inherits) allows and the frame's does not.
    const inner = document.createElement('iframe');
    inner.src = 'data:text/html,x';
    document.body.appendChild(inner);
    const picture = new Image();
    picture.src = URL.createObjectURL(new Blob(['x'], {type: 'image/png'}));
    document.body.appendChild(picture);
    const script = document.createElement('script');
    script.src = 'data:text/javascript,window.dataScript="ran"';
    document.head.appendChild(script);
    await new Promise(done => setTimeout(done, 200));
    return {origin: self.origin, parentDocument, fetched, dataScript: window.dataScript || 'refused',
            violations: Array.from(new Set(violations)).sort()};
})()"""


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
    """Shows the index-th document and returns its text once its frame has loaded (the frame's
    own script has run by then: its page lays out its tab stops at DOMContentLoaded)."""
    page.evaluate("""new Promise(done => { const view = document.getElementById('view');
        view.addEventListener('load', () => done(true), {once: true});
        Array.from(document.querySelectorAll('#documents li')[%d].querySelectorAll('button')).pop().click(); })""" % index)
    return page.evaluate("document.querySelector('[data-output=\"text\"]').textContent")


# Documents whose tab stops are of these kinds, each with leaders (the sample's table, and the
# testkit's every kind of stop).
TAB_DOCUMENTS = {"sample.wps": "l", "formats-fe06.wps": "cdlr"}

PHONE = {"width": 375, "height": 812, "deviceScaleFactor": 2, "mobile": True}
DESKTOP = {"width": 1280, "height": 900, "deviceScaleFactor": 1, "mobile": False}


def at_width(page, metrics):
    page.send("Emulation.setDeviceMetricsOverride", metrics)


def check_frame(checks, page, index, document):
    """The frame of the index-th document: no reach beyond itself, Print prints it, and at a
    phone's width neither the page nor the frame's page is cut off."""
    show(page, index)
    frame = page.frame()
    reach = frame.evaluate(FRAME_REACH % json.dumps(document.as_uri()))
    checks.check(reach["origin"] == "null" and reach["parentDocument"] == "SecurityError",
                 "the frame has an origin of its own and cannot reach the page", json.dumps(reach))
    checks.check(reach["fetched"] == ["refused", "refused"] and reach["dataScript"] == "refused"
                 and {"connect-src", "frame-src", "img-src", "script-src-elem"} <= set(reach["violations"]),
                 "the frame's policy refuses every fetch and every script but the page's own", json.dumps(reach))
    # The browser's printing begins with a beforeprint event (headless Chromium prints nothing).
    frame.evaluate("addEventListener('beforeprint', () => { window.printed = (window.printed || 0) + 1; })")
    page.evaluate("document.getElementById('print').click()", user_gesture=True)
    try:
        printed = frame.wait_for("window.printed", timeout=10)
    except BrowserError:
        printed = 0
    checks.check(printed == 1, "Print prints the frame's page")

    at_width(page, PHONE)
    show(page, index)
    overflow = page.evaluate("""(() => { const root = document.documentElement;
        return {page: root.scrollWidth - root.clientWidth,
                frame: Math.round(document.getElementById('view').getBoundingClientRect().right - root.clientWidth)}; })()""")
    framed = page.frame().evaluate("""(() => { const root = document.documentElement;
        return {page: root.scrollWidth - root.clientWidth, zoom: document.body.style.zoom,
                paragraphs: Array.from(document.querySelectorAll('p')).filter(p => p.scrollWidth > p.clientWidth + 1).length}; })()""")
    checks.check(overflow["page"] <= 0 and overflow["frame"] <= 0, "at 375 px the page is not cut off", json.dumps(overflow))
    checks.check(framed["page"] <= 0 and framed["paragraphs"] == 0 and framed["zoom"] not in ("", "1"),
                 "at 375 px the frame's page is scaled to show %s whole" % document.name, json.dumps(framed))
    at_width(page, DESKTOP)
    show(page, index)


def screenshots(browser, page_url, documents, sample, folder):
    """The page with a refused file and two documents read, the sample shown, at a desktop's and
    a phone's width, whole."""
    refused = [d for d in documents if d.name in ("sheet.xls", "word-simple.doc")][:1]
    others = [d for d in documents if d.suffix == ".wps" and d != sample and d.name.startswith("fe06")][:1]
    folder.mkdir(parents=True, exist_ok=True)
    for metrics, name in ((DESKTOP, "web-page.png"), (PHONE, "web-page-phone.png")):
        page = browser.open_page()
        for domain in ("Page.enable", "Runtime.enable", "DOM.enable"):
            page.send(domain)
        at_width(page, metrics)
        page.send("Page.navigate", {"url": page_url})
        page.wait_for("document.body && document.body.dataset.ready === 'true'", timeout=60)
        given = refused + others + [sample]
        choose_files(page, given)
        wait_settled(page, len(given))
        show(page, len(given) - 1)
        height = page.evaluate("document.documentElement.scrollHeight")
        shot = page.send("Page.captureScreenshot", {"format": "png", "captureBeyondViewport": True,
                                                    "clip": {"x": 0, "y": 0, "width": metrics["width"],
                                                             "height": height, "scale": 1}})
        (folder / name).write_bytes(base64.b64decode(shot["data"]))
        print("saved %s" % (folder / name))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--tarn", required=True)
    parser.add_argument("--chromium", default=shutil.which("chromium") or "chromium")
    parser.add_argument("--screenshots", help="a folder for the page's pictures at a desktop's and a phone's width")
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
        refused = len(documents) - len(readable)
        status = "%d document%s read%s" % (len(readable), "" if len(readable) == 1 else "s",
                                           ", %d refused" % refused if refused else "")
        checks.check(page.evaluate("document.getElementById('status').textContent") == status,
                     "the status line says: " + status, page.evaluate("document.getElementById('status').textContent"))
        for index, (document, item) in enumerate(zip(documents, listed)):
            text, reason = expected[document]
            if text is None:
                said = REFUSALS.get(document.name, reason)
                checks.check(item["state"] == "failed" and item["reason"] == said,
                             "%s: the page says why it refuses it" % document.name,
                             "page: %r\nwanted: %r" % (item["reason"], said))
                continue
            if not checks.check(item["state"] == "done", "%s: shown" % document.name, json.dumps(item)):
                continue
            checks.check(" ms" not in item["state_text"], "%s: the row shows no timing" % document.name, item["state_text"])
            for warning in tarn_warnings(args.tarn, document):
                checks.check(warning in item["state_text"], "%s: the page says the tool's %s" % (document.name, warning),
                             item["state_text"])
            labels = page.evaluate("Array.from(document.querySelectorAll('#documents li')[%d].querySelectorAll('button'),"
                                   " b => b.textContent)" % index)
            checks.check(labels == [label for _, label, _, _ in FORMATS] + ["Show"],
                         "%s: the buttons say what they save" % document.name, repr(labels))
            shown = show(page, index)
            checks.check(shown == text, "%s: the page's text is tarn text's" % document.name,
                         "page: %r\ntool: %r" % (shown[:300], text[:300]))
            checks.check(page.evaluate("document.getElementById('shown').textContent") == document.name,
                         "%s: the shown document is named above the frame" % document.name)
            layout = page.frame().evaluate(TAB_LAYOUT)
            checks.check(layout["placed"] == layout["lines"] and not layout["misplaced"],
                         "%s: the frame's script laid out its tab stops" % document.name, json.dumps(layout))
            if document.name in TAB_DOCUMENTS:
                checks.check(layout["kinds"] == TAB_DOCUMENTS[document.name] and layout["leaders"] > 0,
                             "%s: its %s stops and leaders are laid out" % (document.name, TAB_DOCUMENTS[document.name]),
                             json.dumps(layout))
            for format_name, _, options, extension in FORMATS:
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

        if sample:
            check_frame(checks, page, documents.index(sample), sample)

        requests = [p["request"]["url"] for s, m, p in browser.events if m == "Network.requestWillBeSent"]
        foreign = [u for u in requests if not (u.startswith("file:") or u.startswith("data:"))]
        checks.check(requests and not foreign, "the page makes no request but file: and data:",
                     "\n".join(u[:120] for u in foreign))
        if sample and args.screenshots:
            screenshots(browser, page_url, documents, sample, pathlib.Path(args.screenshots))
    finally:
        browser.close()
        shutil.rmtree(work, ignore_errors=True)
    print("%d passed, %d failed" % (checks.passed, checks.failed))
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
