# SPDX-License-Identifier: MIT
"""The page of a document as other programs read it back from tarn's outputs: the page size and
the four margins of its DOCX (python-docx), its ODT (odfpy), its RTF (the control words), its HTML
page (the @page rule) and that page printed by headless Chromium (pdfinfo's page size, and where
pdftotext -bbox finds the printed words).

    page_layout_check.py TARN DOCUMENT WIDTH HEIGHT LEFT TOP RIGHT BOTTOM [--flush-right]

The measurements are in twips, as the document gives them. --flush-right: the document has a
line set flush right, so that the printed page shows its right margin too. Prints one "ok" or
"FAIL" line per check and ends with "N passed, M failed"; exits 1 when a check failed."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

import docx
from odf import opendocument, style

EMU_PER_TWIP = 635
results = {"passed": 0, "failed": 0}


def check(name, condition, detail=""):
    if condition:
        results["passed"] += 1
        print(f"ok {name}")
    else:
        results["failed"] += 1
        print(f"FAIL {name}: {detail}")


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, timeout=180, **options)


def points(twips):
    return twips / 20


def close(a, b, tolerance):
    return abs(a - b) <= tolerance


def check_docx(path, page, label):
    section = docx.Document(path).sections[-1]
    found = {"width": section.page_width, "height": section.page_height, "left": section.left_margin,
             "top": section.top_margin, "right": section.right_margin, "bottom": section.bottom_margin}
    wanted = {key: value * EMU_PER_TWIP for key, value in page.items()}
    check(f"{label}: python-docx reads the section's page", found == wanted, f"{found} != {wanted}")
    landscape = section.orientation == docx.enum.section.WD_ORIENT.LANDSCAPE
    check(f"{label}: python-docx reads the orientation", landscape == (page["width"] > page["height"]),
          str(section.orientation))


def check_odt(path, page, label):
    document = opendocument.load(path)
    layouts = document.automaticstyles.getElementsByType(style.PageLayout)
    found = None
    for layout in layouts:
        for properties in layout.getElementsByType(style.PageLayoutProperties):
            attributes = {key[1]: value for key, value in properties.attributes.items()}
            found = {name: float(attributes.get(attribute, "nan").removesuffix("pt"))
                     for name, attribute in (("width", "page-width"), ("height", "page-height"),
                                             ("left", "margin-left"), ("top", "margin-top"),
                                             ("right", "margin-right"), ("bottom", "margin-bottom"))}
    ok = found is not None and all(close(found[key], points(value), 0.05) for key, value in page.items())
    check(f"{label}: odfpy reads the page layout", ok, f"{found} (points) for {page} (twips)")


def check_rtf(path, page, label):
    with open(path, encoding="ascii", errors="replace") as f:
        text = f.read()
    words = {word: int(value) for word, value in re.findall(r"\\(paperw|paperh|margl|margt|margr|margb)(\d+)", text)}
    wanted = {"paperw": page["width"], "paperh": page["height"], "margl": page["left"], "margt": page["top"],
              "margr": page["right"], "margb": page["bottom"]}
    check(f"{label}: the RTF's page control words", words == wanted, f"{words} != {wanted}")


def check_html(path, page, label):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    rule = re.search(r"@page \{ size: ([\d.]+)pt ([\d.]+)pt; margin: ([\d.]+)pt ([\d.]+)pt ([\d.]+)pt ([\d.]+)pt;", text)
    found = None
    if rule:
        width, height, top, right, bottom, left = (float(v) for v in rule.groups())
        found = {"width": width, "height": height, "left": left, "top": top, "right": right, "bottom": bottom}
    ok = found is not None and all(close(found[key], points(value), 0.05) for key, value in page.items())
    check(f"{label}: the HTML page's @page rule", ok, f"{found} (points) for {page} (twips)")


def find_chromium():
    given = os.environ.get("TARN_CHROMIUM")
    if given is not None:
        return given or None
    if os.access("/usr/bin/chromium", os.X_OK):
        return "/usr/bin/chromium"
    return shutil.which("chromium") or shutil.which("chromium-browser")


def check_printed(html, page, label, flush_right, scratch):
    chromium = find_chromium()
    if not chromium:
        check(f"{label}: Chromium prints the page", False, "Chromium is not installed (tools/install-deps browser)")
        return
    pdf = os.path.join(scratch, "printed.pdf")
    command = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + os.path.join(scratch, "profile"), "--no-pdf-header-footer",
               "--print-to-pdf=" + pdf]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        command.append("--no-sandbox")  # the sandbox cannot run as root
    subprocess.run(command + ["file://" + os.path.abspath(html)], capture_output=True, timeout=180)
    if not os.path.exists(pdf):
        check(f"{label}: Chromium prints the page", False, "no PDF")
        return
    info = run("pdfinfo", pdf).stdout.decode()
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+) pts", info)
    # Chromium rounds the page to its pixels: within a point.
    ok = size and close(float(size.group(1)), points(page["width"]), 1) and \
        close(float(size.group(2)), points(page["height"]), 1)
    check(f"{label}: pdfinfo measures the printed page", ok, size.group(0) if size else info)

    boxes = run("pdftotext", "-f", "1", "-l", "1", "-bbox", pdf, "-").stdout.decode()
    words = [tuple(float(v) for v in match) for match in
             re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)"', boxes)]
    if not words:
        check(f"{label}: the printed page holds the text", False, "pdftotext found no words")
        return
    # Left-aligned lines start at the left margin; the first line's top lies below the top
    # margin by less than a line (the line's leading above its letters).
    left = min(w[0] for w in words)
    top = min(w[1] for w in words)
    check(f"{label}: the printed text starts at the left margin", close(left, points(page["left"]), 1.5),
          f"{left} pt for {points(page['left'])} pt")
    check(f"{label}: the printed text starts below the top margin",
          points(page["top"]) - 0.5 <= top <= points(page["top"]) + 12, f"{top} pt for {points(page['top'])} pt")
    if flush_right:
        right = max(w[2] for w in words)
        wanted = points(page["width"] - page["right"])
        check(f"{label}: the flush-right line ends at the right margin", wanted - 2 <= right <= wanted + 0.5,
              f"{right} pt for {wanted} pt")


def main():
    arguments = [a for a in sys.argv[1:] if a != "--flush-right"]
    flush_right = "--flush-right" in sys.argv[1:]
    if len(arguments) != 8:
        print(__doc__)
        return 2
    tarn, document = arguments[:2]
    width, height, left, top, right, bottom = (int(v) for v in arguments[2:])
    page = {"width": width, "height": height, "left": left, "top": top, "right": right, "bottom": bottom}
    label = os.path.basename(document)
    with tempfile.TemporaryDirectory() as scratch:
        outputs = {}
        for fmt in ("docx", "odt", "rtf", "html"):
            outputs[fmt] = os.path.join(scratch, "page." + fmt)
            converted = subprocess.run([tarn, fmt, document, "-o", outputs[fmt]], capture_output=True, timeout=180)
            check(f"{label}: tarn {fmt} converts it without a word on the page",
                  converted.returncode == 0 and b"page" not in converted.stderr,
                  f"exit {converted.returncode}: {converted.stderr.decode(errors='replace')}")
        check_docx(outputs["docx"], page, label)
        check_odt(outputs["odt"], page, label)
        check_rtf(outputs["rtf"], page, label)
        check_html(outputs["html"], page, label)
        check_printed(outputs["html"], page, label, flush_right, scratch)
    print(f"{results['passed']} passed, {results['failed']} failed")
    return 1 if results["failed"] else 0


if __name__ == "__main__":
    sys.exit(main())
