"""Page commands and organise mode, checked on the saved files with poppler and qpdf."""
import json
import os
import re
import shutil
import subprocess
import time
import layers
import nav_targets as nav
import page_labels as labels
import pictures
import struct_tree
import varnel as v

_count = 0


def saved(doc, args, pw=None):
    """Runs with the document, the arguments and --saveto; returns (output path, screenshot)."""
    global _count
    _count += 1
    out = os.path.join(v.tmpdir(), "org-%d.pdf" % _count)
    pre = ["--password", pw] if pw else []
    png = v.shot(pre + [v.winpath(doc)] + args + ["--saveto", v.winpath(out)], "org-%d.png" % _count)
    v.check(os.path.exists(out), "%s: nothing saved" % args)
    return out, png


def texts(path, pw=None):
    cmd = ["pdftotext"] + (["-upw", pw] if pw else []) + [path, "-"]
    out = subprocess.run(cmd, capture_output=True, text=True).stdout
    return [t.strip() for t in out.split("\f") if t.strip()]


def rotations(path):
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "999", path], capture_output=True, text=True).stdout
    return [int(line.split()[-1]) for line in out.splitlines() if line.startswith("Page") and " rot:" in line]


def toast_shown(png):
    w, h = v.image_size(png)
    # A dark toast box at the bottom centre of the page view (with or without the tool pane).
    return min(v.mean(png, "60x16+%d+%d" % (cx - 30, h - 30 - 52)) for cx in ((w - 44) // 2, (w + 216) // 2)) < 0.45


ten = v.fixture("pages-10.pdf")
order = ["P%02d" % i for i in range(1, 11)]

# Rotating every page, four times back to upright; the text stays in place.
for runs, angle in [([1048], 90), ([1048] * 4, 0)]:
    out, _ = saved(ten, ["--run", ",".join(map(str, runs))])
    v.check(rotations(out) == [angle] * 10, "%d x 1048: rotations %s" % (len(runs), rotations(out)))
    v.check(texts(out) == order, "%d x 1048: text changed" % len(runs))

# Moving the first page down swaps it with the second; moving it up does nothing.
out, _ = saved(ten, ["--run", "1053"])
v.check(texts(out) == ["P02", "P01"] + order[2:], "1053: order %s" % texts(out))
out, _ = saved(ten, ["--run", "1052"])
v.check(texts(out) == order, "1052 on page 1: order %s" % texts(out))

# Deleting the only page is refused with a message.
one = v.fixture("single-1p.pdf")
out, _ = saved(one, ["--run", "1049"])
v.check(texts(out) == texts(one), "1049 on one page changed the document")
refused = v.shot([v.winpath(one), "--run", "1049"], "delete-refused.png")
plain = v.shot([v.winpath(one)], "delete-none.png")
v.check(refused and toast_shown(refused) and plain and not toast_shown(plain), "1049 on one page: no error shown")

# In organise mode, select all and rotate acts on every page.
out, _ = saved(ten, ["--run", "1095,1027,1047"])
v.check(rotations(out) == [90] * 10, "organise 1027,1047: rotations %s" % rotations(out))

# Moving pages keeps the outline, the form field and the open password.
out, _ = saved(v.fixture("reorder-pw.pdf"), ["--run", "1053"], pw="pw")
need = subprocess.run(["qpdf", "--requires-password", out]).returncode
v.check(need == 0, "reorder: the saved file opens without its password (qpdf %d)" % need)
heads = [t.split("\n")[0] for t in texts(out, "pw")]
v.check(heads == ["Page B", "Page A", "Page C"], "reorder: order %s" % heads)
info = subprocess.run(["qpdf", "--password=pw", "--json", "--json-key=outlines", "--json-key=acroform", out],
                      capture_output=True, text=True).stdout
try:
    data = json.loads(info)
except ValueError:
    data = {}
outline = [(o.get("title"), o.get("destpageposfrom1")) for o in data.get("outlines", [])]
v.check(outline == [("First chapter", 2), ("Third chapter", 3)], "reorder: outline %s" % outline)
fields = [f.get("fullname") for f in data.get("acroform", {}).get("fields", [])]
v.check(fields == ["name"], "reorder: form fields %s" % fields)

# Deleting page 4 drops the link and the named destination that went only there; its bookmark stays, without a
# destination, above children that stay. Moving the last page up leaves every bookmark and link going to the
# page it went to. Pages and names are resolved with qpdf.
hyper = v.fixture("hyperref-6p.pdf")
src_outline, src_links = nav.navigation(hyper)
out, _ = saved(hyper, ["--run", "1008,1008,1008,1049"])
want = ([(0, "1 Introduction", 2), (1, "1.1 Scope", 3), (0, "2 Methods", "-"), (1, "2.1 Data", 4),
         (2, "2.1.1 Figure", 4), (0, "3 End", 5), (0, "Appendix", "-"), (1, "A Chapter", 3)],
        {1: [2, 3, 5, 4, 4, "uri"], 5: [1, 2, 4]})
v.check(nav.navigation(out) == want, "delete page 4: navigation %s" % (nav.navigation(out),))
# Deleting page 1 takes away the open action that went there.
out, _ = saved(hyper, ["--run", "1049"])
objs = json.loads(subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", out], capture_output=True,
                                 text=True).stdout or "{}").get("qpdf", [{}, {}])[1]
catalog = objs.get("obj:" + objs.get("trailer", {}).get("value", {}).get("/Root", ""), {}).get("value")
v.check(isinstance(catalog, dict) and "/OpenAction" not in catalog, "delete page 1: catalogue %s" % (catalog,))

# Deleting a page of a tagged file takes what its structure tree held on that page: the paragraph and the link
# element of page 2 and the link annotation they pointed at, with their parent tree entries; page 1 stays tagged.
# Deleting page 1 instead leaves page 2's elements. Read with qpdf (the tree, and no object left with the link) and
# poppler.
tagged = v.fixture("tagged-2p.pdf")
for runs, want, shown in [
        ("1008,1049", "marked en-US Normal=P | Document(Normal(1.0))", ["Document", "  P (block)", '    "Paragraph one"']),
        ("1049", "marked en-US Normal=P | Document(Normal(1.0) Link(1.1 1.annot))",
         ["Document", "  P (block)", '    "Paragraph two"', "  Link (inline)", '    "Visit the site"', "    Object"])]:
    out, _ = saved(tagged, ["--run", runs])
    got, flaws = struct_tree.structure(out)
    v.check(got == want and not flaws, "tagged, %s: structure %s, expected %s; flaws %s" % (runs, got, want, flaws))
    qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", out, "-"], capture_output=True).stdout
    v.check((b"example.com" in qdf) == (runs == "1049"), "tagged, %s: the link annotation's object is %s" %
            (runs, "gone" if b"example.com" not in qdf else "there"))
    lines = [re.sub(r"Object \d+ 0", "Object", line) for line in
             subprocess.run(["pdfinfo", "-struct-text", out], capture_output=True, text=True).stdout.splitlines()]
    v.check(lines == shown, "tagged, %s: poppler reads %s" % (runs, lines))

# Page labels, read with qpdf: deleting page "i" leaves every other page its label, in ranges that go on where
# the numbering does; moving page "1" down swaps two labels with their pages. A real document with labels
# (when the corpus is there) loses the label of its first page alone.
book = v.fixture("labels-book-12p.pdf")
whole = labels.labels(book)
out, _ = saved(book, ["--run", "1049"])
want = (whole[1:], [(0, {"/S": "/D", "/St": 1}), (9, {"/P": "u:App-", "/S": "/A", "/St": 1})])
v.check((labels.labels(out), labels.ranges(out)) == want, "delete page i: labels %s %s" % (labels.labels(out),
                                                                                         labels.ranges(out)))
out, _ = saved(book, ["--run", "1008,1053"])
v.check(labels.labels(out) == whole[:1] + ["2", "1"] + whole[3:], "move page 1 down: labels %s" % labels.labels(out))
pagelabels = os.path.join(v.CORPUS, "outline-pagelabels-30p.pdf")
if os.path.exists(pagelabels):
    out, _ = saved(pagelabels, ["--run", "1049"])
    want = labels.labels(pagelabels)[1:]
    v.check(labels.labels(out) == want, "corpus: delete page 1: labels %s, expected %s" % (labels.labels(out), want))

# Insert: a layered document inserted into the open one keeps what its default configuration hides hidden, on the
# window's page and in the saved file: the page shows the green box of a layer that is on, not the blue one of the
# hidden layer.
def insert_layers():
    main_class, system = "VarnelDeskMain", "#32770"
    folder = os.path.join(v.tmpdir(), "insert-layers")
    os.makedirs(folder)
    host, inserted = os.path.join(folder, "host.pdf"), os.path.join(folder, "layered.pdf")
    shutil.copyfile(v.fixture("single-1p.pdf"), host)
    shutil.copyfile(v.fixture("layers-2p.pdf"), inserted)
    main = v.start(["--lang", "en", v.winpath(host), "--run", "1051"])  # Insert files after page 1
    try:
        if not v.check(v.probe("wait", system, "1", "60000")[0] == 0, "insert layers: no Open dialog"):
            return
        named = any(v.probe("settext", system, field, v.winpath(inserted))[0] == 0 for field in ("1152", "1148"))
        v.check(named, "insert layers: no file name field in the Open dialog")
        v.probe("click", system, "1")
        title = lambda: v.probe("title", main_class)[1]
        if not v.check(v.wait_for(lambda: title().startswith("*"), 60), "insert layers: title %r" % title()):
            return
        v.probe("post", main_class, "273", "1008", "0")  # Next page: the first inserted one
        time.sleep(2)
        png = os.path.join(v.tmpdir(), "insert-layers.png")
        v.probe("snap", main_class, v.winpath(png))
        w, h = v.image_size(png)
        green = pictures.count_colour(png, (0, 0, w, h), (0, 255, 0), tol=40)
        blue = pictures.count_colour(png, (0, 0, w, h), (0, 0, 255), tol=40)
        v.check(green > 0 and blue == 0, "insert layers: %d blue pixels of the hidden layer beside %d green ones of "
                "the page shown" % (blue, green))
        v.probe("post", main_class, "273", "1001", "0")  # Save
        if not v.check(v.wait_for(lambda: not title().startswith("*"), 60), "insert layers: not saved: %r" % title()):
            return
        want = layers.looks(v.fixture("single-1p.pdf"), "insert-host") + layers.looks(inserted, "insert-layered")
        v.check(layers.same_looks(layers.looks(host, "insert-saved"), want),
                "insert layers: the saved pages are not drawn as their sources")
    finally:
        if main.poll() is None:
            main.kill()


insert_layers()

# The grid: thumbnails side by side, the current page highlighted.
png = v.shot([v.winpath(ten), "--run", "1095"], "organise-grid.png")
if v.check(png, "no screenshot of the grid"):
    w, h = v.image_size(png)
    whites = [x for x in range(0, w, 4) if v.pixel(png, x, h // 3) == (255, 255, 255)]
    runs = sum(1 for a, b in zip(whites, whites[1:]) if b - a > 4) + (1 if whites else 0)
    v.check(runs >= 3, "grid: %d thumbnails across the view" % runs)

v.finish()
