#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The web page's speed, as docs/performance.md reports it: the time from giving the page a
document (the file input's change, which a drop starts the same way) to its page shown in the
frame with its text, read from the page's own measurement (data-milliseconds of the document's
entry), and of that the module's two conversions, to text and to the HTML page
(data-conversion-milliseconds): the median of --runs for each file; and the page's size and the
time it takes to open.

usage: bench/web_page.py [--page build-web/tarn.html] [--runs 5] FILE..."""

import argparse
import os
import pathlib
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from devtools_pipe import Browser  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", default="build-web/tarn.html")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    page_path = pathlib.Path(args.page).resolve()
    print("page: %s, %d bytes" % (page_path, page_path.stat().st_size))
    browser = Browser(args.chromium)
    try:
        page = browser.open_page()
        page.send("Page.enable")
        page.send("Page.navigate", {"url": page_path.as_uri()})
        page.wait_for("document.body && document.body.dataset.ready === 'true'", timeout=60)
        # The page's clock starts with the navigation: what opening the page costs before a
        # document can be given (the module decoded from base64, compiled and started).
        print("ready %.0f ms after the navigation began" % page.evaluate("window.tarnReadyAt"))
        root = page.send("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        node = page.send("DOM.querySelector", {"nodeId": root, "selector": "#files"})["nodeId"]
        given = 0
        for name in args.files:
            path = pathlib.Path(name).resolve()
            times = []
            conversions = []
            for _ in range(args.runs):
                page.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(path)]})
                given += 1
                state = page.wait_for("""(() => { const all = document.querySelectorAll('#documents li');
                    const last = all[all.length - 1];
                    return all.length === %d && last.dataset.state !== 'converting' && last.dataset.state; })()""" % given,
                                      timeout=300)
                if state != "done":
                    raise SystemExit("%s: the page could not read it" % name)
                entry = "Array.from(document.querySelectorAll('#documents li')).pop().dataset"
                times.append(page.evaluate("Number(%s.milliseconds)" % entry))
                conversions.append(page.evaluate("Number(%s.conversionMilliseconds)" % entry))
            print("%s\t%d bytes\tshown: median %.0f ms (min %.0f, max %.0f)\tconverted (text and HTML): median %.0f ms\t%d runs" % (
                path.name, path.stat().st_size, statistics.median(times), min(times), max(times),
                statistics.median(conversions), len(times)))
    finally:
        browser.close()


if __name__ == "__main__":
    main()
