"""Combining PDFs and pictures into new documents: page sizes, image resolution and encoding, TIFF pages, order, tabs,
form fields."""
import json
import os
import re
import shutil
import subprocess
import time
import layers
import nav_targets as nav
import page_labels as labels
import struct_tree
import varnel as v

combine = v.fixture("combine")


def sizes(path):
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "999", path], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        if line.startswith("Page") and " size:" in line:
            parts = line.split("size:")[1].split()
            found.append((round(float(parts[0]), 2), round(float(parts[2]), 2)))
    return found


def pages_of(path):
    return len(sizes(path))


def images(path):
    out = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout
    return [(int(r.split()[3]), int(r.split()[4])) for r in out.splitlines()[2:] if r.split()[2] == "image"]


def converted(name, files, folder=combine):
    out = os.path.join(v.tmpdir(), name + ".pdf")
    png = os.path.join(v.tmpdir(), name + ".png")
    v.run(["--shot", v.winpath(png), "--saveto", v.winpath(out), "--convert",
           *[v.winpath(os.path.join(folder, f)) for f in files]])
    v.check(os.path.exists(out), "%s: nothing saved" % files)
    return out, png


def page_png(pdf, page, name):
    """Page `page` (from 1) of a PDF as poppler draws it."""
    base = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdftoppm", "-r", "50", "-f", str(page), "-l", str(page), "-png", "-singlefile", pdf, base],
                   check=True)
    return base + ".png"


# Sorted by path: the picture a.png comes before b.pdf's two pages.
out, png = converted("photo-and-pdf", ["b.pdf", "a.png"])
v.check(sizes(out) == [(793.33, 595.0), (612.0, 792.0), (612.0, 792.0)], "a.png + b.pdf: sizes %s" % sizes(out))
v.check(images(out) == [(1600, 1200)], "a.png: images %s" % images(out))

# Smaller pictures keep 0.75 pt per pixel; a square one shrinks into the portrait box.
for name, want in [("wide-800.png", (600.0, 450.0)), ("square.png", (595.0, 595.0))]:
    out, _ = converted(name, [name])
    v.check(sizes(out) == [want], "%s: sizes %s" % (name, sizes(out)))

# Pictures go in as they are: a TIFF gives one page per frame, in order; a JPEG keeps its own bytes (DCT), turned
# upright by the page's matrix, and the PDF is about the photo's size; only a picture with transparency carries a
# soft mask.
pictures = v.fixture("pictures")


def image_rows(path):
    """(width, height, enc) of each image pdfimages lists, soft masks as ("smask", w, h)."""
    out = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout
    rows = []
    for r in out.splitlines()[2:]:
        f = r.split()
        rows.append((int(f[3]), int(f[4]), f[8]) if f[2] == "image" else ("smask", int(f[3]), int(f[4])))
    return rows


def stream_keys(path):
    """Every key and filter name of every stream dictionary, as qpdf reads the file."""
    data = json.loads(subprocess.run(["qpdf", "--json", "--json-key=qpdf", path], capture_output=True,
                                     text=True).stdout)
    keys = set()
    for obj in data["qpdf"][1].values():
        stream = obj.get("stream") if isinstance(obj, dict) else None
        if stream:
            keys |= set(stream["dict"])
            f = stream["dict"].get("/Filter")
            keys |= set(f if isinstance(f, list) else [f])
    return keys


out, _ = converted("tiff", ["pages-3.tif"], pictures)
v.check(sizes(out) == [(300.0, 225.0), (225.0, 300.0), (150.0, 150.0)], "pages-3.tif: sizes %s" % sizes(out))
v.check([r[:2] for r in image_rows(out)] == [(400, 300), (300, 400), (200, 200)],
        "pages-3.tif: images %s" % image_rows(out))

photo = os.path.join(pictures, "photo.jpg")
out, _ = converted("photo", ["photo.jpg"], pictures)
v.check(sizes(out) == [(793.33, 595.0)], "photo.jpg: sizes %s" % sizes(out))
v.check(image_rows(out) == [(1600, 1200, "jpeg")], "photo.jpg: images %s" % image_rows(out))
v.check(os.path.getsize(out) <= 1.3 * os.path.getsize(photo),
        "photo.jpg: %d bytes of PDF for %d of JPEG" % (os.path.getsize(out), os.path.getsize(photo)))
keys = stream_keys(out)
v.check("/DCTDecode" in keys and "/SMask" not in keys, "photo.jpg: stream keys %s" % sorted(keys))
out, _ = converted("opaque-png", ["a.png"])
v.check("/SMask" not in stream_keys(out), "a.png: a soft mask on an opaque picture")

# Turned by EXIF orientation 6, stored as CMYK (inverted, as Adobe writes it), progressive: poppler draws each
# with the dark red quadrant where the picture shows it.
for name, size, corner in [("quadrant-6.jpg", (225.0, 300.0), (0.75, 0.25)), ("quadrant-8.jpg", (225.0, 300.0),
                           (0.25, 0.75)), ("quadrant-cmyk.jpg", (300.0, 225.0), (0.25, 0.25)),
                           ("quadrant-progressive.jpg", (300.0, 225.0), (0.25, 0.25))]:
    out, _ = converted(name, [name], pictures)
    v.check(sizes(out) == [size], "%s: sizes %s" % (name, sizes(out)))
    v.check([r[2] for r in image_rows(out)] == ["jpeg"], "%s: images %s" % (name, image_rows(out)))
    png = page_png(out, 1, name)
    w, h = v.image_size(png)
    for fx, fy in [(0.25, 0.25), (0.75, 0.25), (0.75, 0.75), (0.25, 0.75)]:
        r, g, b = v.pixel(png, int(w * fx), int(h * fy))
        dark = r > 150 and g < 60 and b < 60
        v.check(dark == ((fx, fy) == corner), "%s: colour (%d, %d, %d) at %.2f, %.2f" % (name, r, g, b, fx, fy))

# Forms whose widgets hang below parent fields keep their fields and values; the second copy of a form takes
# names of its own. The plain document comes last (sorted by path).
forms = os.path.join(v.tmpdir(), "forms")
os.makedirs(forms)
for src, name in [("form-tree-2p.pdf", "a.pdf"), ("form-tree-2p.pdf", "b.pdf"), ("plain-3p.pdf", "c.pdf")]:
    shutil.copyfile(v.fixture(src), os.path.join(forms, name))
out, png = converted("forms", ["c.pdf", "b.pdf", "a.pdf"], forms)
check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
v.check(check.returncode == 0, "forms: qpdf --check: %s" % check.stdout[-300:])
want = [("person.name.first", "u:Ann", 1, ""), ("size", "/M", 1, "/Off"),
        ("person.age", "u:41", 2, ""), ("size", "/M", 2, "/M"),
        ("person_2.name.first", "u:Ann", 3, ""), ("size_2", "/M", 3, "/Off"),
        ("person_2.age", "u:41", 4, ""), ("size_2", "/M", 4, "/M")]
v.check(v.form_fields(out) == want, "forms: fields %s" % v.form_fields(out))
v.check(sizes(out) == [(612.0, 792.0)] * 7, "forms: sizes %s" % sizes(out))


def differing(a, b):
    p = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return int(float(p.stderr.split()[0]))


def folder_of(name, files):
    """A folder holding the fixtures under the given names (combined in the order of the names)."""
    d = os.path.join(v.tmpdir(), name)
    os.makedirs(d)
    for src, dest in files:
        shutil.copyfile(v.fixture(src), os.path.join(d, dest))
    return d


# A form that asks viewers to draw its fields anew, combined with one whose fields are drawn by appearances of
# their own (red text at the left, empty squares): the other form's page looks as it did, whichever comes first.
own_look = page_png(v.fixture("form-looks.pdf"), 1, "own-look")
for name, order, page in [("looks-first", ["a.pdf", "b.pdf"], 1), ("looks-last", ["b.pdf", "a.pdf"], 3)]:
    files = [("form-looks.pdf", order[0]), ("form-tree-2p.pdf", order[1])]
    out, _ = converted(name, ["a.pdf", "b.pdf"], folder_of(name, files))
    check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
    v.check(check.returncode == 0, "%s: qpdf --check: %s" % (name, check.stdout[-300:]))
    v.check(differing(own_look, page_png(out, page, name + "-own")) == 0, "%s: the other form's page changed" % name)
    # The copied tree form keeps its fields, drawn.
    for p in (1, 2, 3):
        page_png(out, p, "%s-%d" % (name, p))

# Calculated fields keep their calculation order, after the first copy's (the second copy takes names of its
# own); names that differ only in their encoding ("person" in UTF-16, "size" below a field without a name) are
# one name.
out, _ = converted("calc", ["a.pdf", "b.pdf"], folder_of("calc", [("form-calc-2p.pdf", "a.pdf"),
                                                                   ("form-calc-2p.pdf", "b.pdf")]))
want = ["totals.all", "sum", "totals.half", "totals_2.all", "sum_2", "totals_2.half"]
v.check(v.calc_order(out) == want, "calc: /CO names %s" % v.calc_order(out))
out, _ = converted("encoded", ["a.pdf", "b.pdf"], folder_of("encoded", [("form-tree-2p.pdf", "a.pdf"),
                                                                         ("form-tree-utf16.pdf", "b.pdf")]))
want = [("person.name.first", "u:Ann", 1, ""), ("size", "/M", 1, "/Off"),
        ("person.age", "u:41", 2, ""), ("size", "/M", 2, "/M"),
        ("person_2.name.first", "u:Ann", 3, ""), ("size_2", "/M", 3, "/Off"),
        ("person_2.age", "u:41", 4, ""), ("size_2", "/M", 4, "/M")]
v.check(v.form_fields(out) == want, "encoded: fields %s" % v.form_fields(out))

# A calculated form combined with itself: the second copy's fields (N_2, T_2) run scripts that name the fields
# of their own copy, whatever the script's encoding; the first copy's scripts stay as they were.
out, _ = converted("scripts", ["a.pdf", "b.pdf"], folder_of("scripts", [("form-scripts.pdf", "a.pdf"),
                                                                         ("form-scripts.pdf", "b.pdf")]))
got = v.form_scripts(out) or {}
own = {n: s for n, s in got.items() if n.split(".")[0] in ("N", "T")}
second = {n: s for n, s in got.items() if n.split(".")[0] in ("N_2", "T_2")}
v.check(sorted(second) == ["N_2.REM1", "T_2.TOTREM"] and sorted(own) == ["N.REM1", "T.TOTREM"],
        "scripts: fields with scripts %s" % sorted(got))
for name, scripts in second.items():
    for script in scripts:
        quoted = [q[1] for q in re.findall(r"([\"'])(.*?)\1", script)]
        v.check(not any(q.split(".")[0] in ("N", "T") for q in quoted), "scripts: %s names the first copy: %s" %
                (name, script))
renamed = {n.replace("N", "N_2", 1).replace("T", "T_2", 1):
           [re.sub(r"([\"'])([NT])([.\"'])", r"\1\2_2\3", s) for s in scripts] for n, scripts in own.items()}
v.check(second == renamed, "scripts: second copy %s, expected %s" % (second, renamed))
v.check(any("\u2022" in s for s in own.get("T.TOTREM", [])) and any("\u00dcber N" in s for s in
        second.get("T_2.TOTREM", [])), "scripts: text outside ASCII changed: %s" % got)

# A field tree 10,000 levels deep is copied whole, and the program survives it.
out, _ = converted("deep", ["a.pdf", "b.pdf"], folder_of("deep", [("form-deep-10000.pdf", "a.pdf"),
                                                                   ("form-deep-10000.pdf", "b.pdf")]))
want = [("deep.one", "u:First", 1, ""), ("deep.two", "u:Second", 2, ""),
        ("deep_2.one", "u:First", 3, ""), ("deep_2.two", "u:Second", 4, "")]
v.check(v.form_fields(out) == want, "deep: fields %s" % v.form_fields(out))


def answer_password(text):
    """Answers the box that asks for a password: types the text and presses OK, or Cancel for None. Returns the
    box's title."""
    if not v.check(v.probe("wait", "VarnelModal", "1", "60000")[0] == 0, "no password box"):
        return None
    title = v.probe("title", "VarnelModal")[1]
    if text is not None:
        v.probe("settext", "VarnelModal", "101", text)
    v.probe("click", "VarnelModal", "1" if text is not None else "2")
    time.sleep(1.5)
    return title


# A PDF that needs a password has it asked for, in the box Compare shows, and is combined with it; a wrong
# password asks again, and a box cancelled after it leaves the file out with a message.
locked = folder_of("locked", [("single-1p.pdf", "a.pdf"), ("rc4-user.pdf", "b.pdf")])
for name, answers, pages in [("right", ["secret"], 4), ("wrong", ["nope", None], 1)]:
    out = os.path.join(locked, name + ".pdf")
    main = v.start(["--saveto", v.winpath(out), "--convert", v.winpath(os.path.join(locked, "a.pdf")),
                    v.winpath(os.path.join(locked, "b.pdf"))])
    try:
        titles = [answer_password(a) for a in answers]
        v.check(titles == ["Password required - b.pdf"] * len(answers), "%s: password boxes %s" % (name, titles))
        if name == "wrong":
            shown = v.probe("wait", "VarnelMsg", "1", "30000")[0] == 0
            if v.check(shown, "wrong: no message naming the file left out"):
                v.probe("snap", "VarnelMsg", v.winpath(os.path.join(v.tmpdir(), "password-wrong.png")))
                v.probe("key", "VarnelMsg", "13")
        v.check(v.wait_for(lambda: os.path.exists(out), 60), "%s: nothing saved" % name)
        v.wait_for(lambda: pages_of(out) == pages, 10)
        v.check(pages_of(out) == pages, "%s: %d pages, expected %d" % (name, pages_of(out), pages))
    finally:
        v.probe("close", "VarnelDeskMain")
        try:
            main.wait(30)
        except subprocess.TimeoutExpired:
            main.kill()

# Real forms: one that asks viewers to draw its fields anew leaves the pages of one that does not as they were;
# a copy whose names were all re-encoded in UTF-16 takes names of its own.
corpus = [os.path.join(v.CORPUS, n) for n in ("form-xrefstream-push-list.pdf", "form-all-field-types.pdf")]
if all(os.path.exists(p) for p in corpus):
    plain, asking = corpus
    d = os.path.join(v.tmpdir(), "corpus")
    os.makedirs(d)
    shutil.copyfile(plain, os.path.join(d, "a.pdf"))
    shutil.copyfile(asking, os.path.join(d, "b.pdf"))
    out, _ = converted("corpus-looks", ["a.pdf", "b.pdf"], d)
    for page in range(1, pages_of(plain) + 1):
        v.check(differing(page_png(plain, page, "plain-%d" % page), page_png(out, page, "joined-%d" % page)) == 0,
                "corpus: page %d of the form that does not ask changed" % page)
    qdf = subprocess.run(["qpdf", "--qdf", "--object-streams=disable", asking, "-"], capture_output=True).stdout
    qdf = re.sub(rb"/T \(([A-Za-z0-9_]+)\)", lambda m: b"/T <feff" + m.group(1).decode().encode("utf-16-be").hex()
                 .encode() + b">", qdf)
    encoded = os.path.join(d, "c.pdf")
    subprocess.run(["fix-qdf"], input=qdf, stdout=open(encoded, "wb"), check=True)
    out, _ = converted("corpus-encoded", ["b.pdf", "c.pdf"], d)
    fields = v.form_fields(out) or []
    n = pages_of(asking)
    first = {f[0] for f in fields if f[2] <= n}
    second = {f[0] for f in fields if f[2] > n}
    v.check(first and second and not first & second, "corpus: names of both copies %s" % sorted(first & second))

# Two copies of a document named and linked as LaTeX does: each copy's bookmarks in turn, and each copy's
# links, named or explicit, go within that copy (the second copy's names take names of their own). Pages are
# resolved with qpdf.
src = nav.navigation(v.fixture("hyperref-6p.pdf"))
out, _ = converted("nav", ["a.pdf", "b.pdf"], folder_of("nav", [("hyperref-6p.pdf", "a.pdf"),
                                                               ("hyperref-6p.pdf", "b.pdf")]))
second = nav.shifted(*src, 6)
want = (src[0] + second[0], {**src[1], **second[1]})
v.check(nav.navigation(out) == want, "nav: navigation %s" % (nav.navigation(out),))
# The same with a file whose name tree holds a name for a page that is gone (only that name and the links that
# use it go) and one whose name tree is written in objects of its own.
out, _ = converted("stale", ["a.pdf", "b.pdf"], folder_of("stale", [("hyperref-stale-6p.pdf", "a.pdf"),
                                                                   ("hyperref-indirect-6p.pdf", "b.pdf")]))
v.check(nav.navigation(out) == want, "stale: navigation %s" % (nav.navigation(out),))

# Two tagged files: each one's tree is a subtree of one Document element, in page order, and the parent tree numbers
# every page and the link annotation anew; the second maps /Normal otherwise, so its elements take a name of their
# own, and it keeps its own language. Read with qpdf and with poppler.
out, _ = converted("tagged", ["a.pdf", "b.pdf"], folder_of("tagged", [("tagged-2p.pdf", "a.pdf"),
                                                                     ("tagged-other-2p.pdf", "b.pdf")]))
got, flaws = struct_tree.structure(out)
v.check(got == "marked en-US Normal=P Normal_2=H1 | Document(Document(Normal(1.0) Normal(2.0) Link(2.1 2.annot)) "
        "Document@th-TH(Normal_2(3.0) Normal_2(4.0)))" and not flaws, "tagged: structure %s, flaws %s" % (got, flaws))
shown = subprocess.run(["pdfinfo", "-struct-text", out], capture_output=True, text=True)
lines = [re.sub(r"Object \d+ 0", "Object", line) for line in shown.stdout.splitlines()]
v.check(lines == ["Document", "  Document", "    P (block)", '      "Paragraph one"', "    P (block)",
                  '      "Paragraph two"', "    Link (inline)", '      "Visit the site"', "      Object", "  Document",
                  "    H1 (block)", '      "Heading one"', "    H1 (block)", '      "Heading two"']
        and not shown.stderr.strip(),
        "tagged: poppler reads %s (%s)" % (lines, shown.stderr.strip()[:200]))

# Two real manuals, many bookmarks and named-destination links: the result goes where each source went.
manuals = [os.path.join(v.CORPUS, n) for n in ("outline-links-xrefstream-113p.pdf",
                                                 "thai-truetype-outline-links-5p.pdf")]
if all(os.path.exists(p) for p in manuals):
    d = os.path.join(v.tmpdir(), "manuals")
    os.makedirs(d)
    for path, name in zip(manuals, ["a.pdf", "b.pdf"]):
        shutil.copyfile(path, os.path.join(d, name))
    out, _ = converted("manuals", ["a.pdf", "b.pdf"], d)
    first, second = nav.navigation(manuals[0]), nav.shifted(*nav.navigation(manuals[1]), pages_of(manuals[0]))
    got = nav.navigation(out)
    v.check(got[0] == first[0] + second[0], "manuals: outline differs (%d bookmarks, expected %d)"
            % (len(got[0]), len(first[0] + second[0])))
    v.check(got[1] == {**first[1], **second[1]}, "manuals: links differ")
    v.check(nav.dead(*got) == [], "manuals: dead %s" % nav.dead(*got)[:10])

# Page labels, read with qpdf: each file's pages keep their own labels; the pages of a file without labels keep
# their page numbers; files without labels give a document without them.
for name, files, want in [
        ("labels-books", [("labels-book-12p.pdf", "a.pdf"), ("labels-cover-4p.pdf", "b.pdf")],
         labels.labels(v.fixture("labels-book-12p.pdf")) + ["Cover", "IV", "V", "VI"]),
        ("labels-plain", [("labels-cover-4p.pdf", "a.pdf"), ("plain-3p.pdf", "b.pdf")],
         ["Cover", "IV", "V", "VI", "1", "2", "3"]),
        ("labels-none", [("plain-3p.pdf", "a.pdf"), ("single-1p.pdf", "b.pdf")], [])]:
    out, _ = converted(name, ["a.pdf", "b.pdf"], folder_of(name, files))
    v.check(labels.labels(out) == want, "%s: labels %s, expected %s" % (name, labels.labels(out), want))
pagelabels = os.path.join(v.CORPUS, "outline-pagelabels-30p.pdf")
if os.path.exists(pagelabels):
    d = os.path.join(v.tmpdir(), "corpus-labels")
    os.makedirs(d)
    shutil.copyfile(pagelabels, os.path.join(d, "a.pdf"))
    shutil.copyfile(v.fixture("labels-book-12p.pdf"), os.path.join(d, "b.pdf"))
    out, _ = converted("corpus-labels", ["a.pdf", "b.pdf"], d)
    want = labels.labels(pagelabels) + labels.labels(v.fixture("labels-book-12p.pdf"))
    v.check(labels.labels(out) == want, "corpus: labels %s, expected %s" % (labels.labels(out), want))

# Layers: each page of the result, and of the parts it is split into, is drawn as in its source, each source's
# hidden groups staying hidden (the second file's base state hides what it does not turn on).
out, _ = converted("layered", ["a.pdf", "b.pdf"], folder_of("layered", [("layers-2p.pdf", "a.pdf"),
                                                                         ("layers-base-off.pdf", "b.pdf")]))
want = layers.looks(v.fixture("layers-2p.pdf"), "layered-a") + layers.looks(v.fixture("layers-base-off.pdf"),
                                                                            "layered-b")
v.check(layers.same_looks(layers.looks(out, "layered-out"), want), "layers: the combined pages are not drawn as "
        "their sources")
want_groups = ["Shown", "Hidden:off", "Notes", "Screen", "On", "Off:off"]
v.check(layers.groups(out) == want_groups, "layers: the combined document lists %s" % layers.groups(out))
parts = os.path.join(v.tmpdir(), "layered-parts")
os.makedirs(parts)
v.shot([v.winpath(out), "--split", "0|1|%s" % v.winpath(parts)], "layered-split.png")
for i in range(3):
    part = os.path.join(parts, "layered-%d.pdf" % (i + 1))
    v.check(os.path.exists(part) and layers.same_looks(layers.looks(part, "layered-part-%d" % i), want[i:i + 1]),
            "layers: part %d of the combined document is not drawn as its source" % (i + 1))

# Files attached to the documents combined stay attached, a name the first one holds taken again by the second.
out, _ = converted("attached", ["a.pdf", "b.pdf"], folder_of("attached", [("attached-two.pdf", "a.pdf"),
                                                                           ("attached-one.pdf", "b.pdf")]))
listed = subprocess.run(["pdfdetach", "-list", out], capture_output=True, text=True).stdout.splitlines()
v.check(listed == ["3 embedded files", "1: data.csv", "2: notes.txt", "3: notes.txt"], "attached: %s" % listed)
contents = []
for n in (1, 2, 3):
    saved_file = os.path.join(v.tmpdir(), "attached-%d" % n)
    subprocess.run(["pdfdetach", "-save", str(n), "-o", saved_file, out], capture_output=True)
    contents.append(open(saved_file, "rb").read() if os.path.exists(saved_file) else None)
v.check(sorted(c or b"" for c in contents) == [b"a,b\n1,2\n", b"first notes\n", b"other notes\n"],
        "attached: contents %s" % contents)

# Combining beside an open document opens the result in a second tab.
doc = v.winpath(v.fixture("plain-3p.pdf"))
one = v.shot([doc], "combine-one-tab.png")
two = v.shot([doc, "--mergetest", v.winpath(os.path.join(combine, "b.pdf")) + "|" +
              v.winpath(os.path.join(combine, "a.png"))], "combine-two-tabs.png")
if v.check(one and two, "no screenshots of the tab bar"):
    # The tab bar: the second tab's title appears right of the first one.
    v.check(v.colours(two, "400x30+%d+4" % 260) > v.colours(one, "400x30+%d+4" % 260) + 4,
            "--mergetest: no second tab")

v.finish()
