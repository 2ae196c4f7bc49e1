"""Comments without appearances of their own (a highlight, a square, ink) stay so in what the program
writes: a plain save and a page deletion write no appearance for them and no mark of PDFium's, and poppler
draws the first page exactly as it draws the original."""
import json
import os
import subprocess
import varnel as v

SRC = v.fixture("annots-no-ap-2p.pdf")
OWN_LOOK = ("/Highlight", "/Square", "/Ink")


def qpdf_json(path):
    p = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", path], capture_output=True)
    return json.loads(p.stdout)


def page_annots(doc, index):
    """The annotation dictionaries of page `index` (qpdf's JSON values), in place or referenced."""
    objs = doc["qpdf"][1]
    value = lambda ref: objs.get("obj:" + ref, {}).get("value")  # noqa: E731
    annots = value(doc["pages"][index]["object"]).get("/Annots", [])
    if isinstance(annots, str):
        annots = value(annots)
    return [value(a) if isinstance(a, str) else a for a in annots]


def draw_first_page(path, name):
    png = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdftoppm", "-r", "50", "-f", "1", "-l", "1", "-singlefile", "-png", path, png[:-4]], check=True)
    return png


def differing_pixels(a, b):
    p = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    try:
        return int(float(p.stderr.split()[0]))
    except (ValueError, IndexError):
        return -1


original = draw_first_page(SRC, "original.png")
runs = [  # (what, arguments before --saveto, pages written)
    ("plain save", [], 2),
    ("page deletion", ["--run", "%d,%d" % (1008, 1049)], 1),  # next page, delete the current (second) page
]
for what, args, pages in runs:
    out = os.path.join(v.tmpdir(), what.replace(" ", "-") + ".pdf")
    v.shot([v.winpath(SRC), *args, "--saveto", v.winpath(out)], what.replace(" ", "-") + ".png")
    if not v.check(os.path.exists(out), "%s: nothing written" % what):
        continue
    v.check(subprocess.run(["qpdf", "--check", out], capture_output=True).returncode == 0,
            "%s: qpdf --check failed" % what)
    doc = qpdf_json(out)
    v.check(len(doc["pages"]) == pages, "%s: %d pages written, not %d" % (what, len(doc["pages"]), pages))
    own = [a for a in page_annots(doc, 0) if a.get("/Subtype") in OWN_LOOK]
    v.check(sorted(a["/Subtype"] for a in own) == sorted(OWN_LOOK), "%s: comments of page 1: %s" % (what, own))
    for a in own:
        v.check("/AP" not in a, "%s: %s written with an appearance" % (what, a["/Subtype"]))
    v.check("PDFIUM_HasGeneratedAP" not in json.dumps(doc), "%s: PDFium's mark written" % what)
    diff = differing_pixels(original, draw_first_page(out, what.replace(" ", "-") + "-page1.png"))
    v.check(diff == 0, "%s: poppler draws page 1 differently (%d pixels)" % (what, diff))

v.finish()
