"""Redaction from the command line: a marked page becomes one JPEG with black bars and nothing of what it held stays
in the file (however the secret was written); other pages keep text, notes and fields; a rotated page comes out
upright; Ctrl+Z after it brings the text back without marks; Ctrl+Z before it takes back the last mark only; odd page
trees (an indirect /Kids, a kid naming a missing object, nested nodes giving resources) redact the page shown; what
the redacted page shared with the others (resources shared or inherited, /Annots, fields, the structure tree, page
keys, forms and appearances that take names from the page's resources, forms whose names other readers take from the
page's or an outer form's resources, colour spaces that images name, widgets that show nothing) leaves the file
wherever only that page drew it, searched in every stream of the saved file inflated, while the other pages render
as before; a page that stays is read through every standard encoding of its content and past inline images as PDFium
reads it, and content that cannot be read refuses the redaction; a 600-page label sheet of forms redacts its first
page, while forms nested in too many ways refuse; whole pages of real-world files redact without a
crash, the logo that only the first page of a 983-page document draws from the dictionary all its pages share leaves
the file, and the JPEG that all 20 pages of a scan share stays for the others."""
import json
import os
import re
import subprocess
import sys
import zlib
import pikepdf
import varnel as v
from markup import row, column, longest_white
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from redact_fixtures import nested_doc  # noqa: E402

SECRET = b"QUOKKA7731"


def run_saved(args, name):
    """Runs with --saveto <name>.pdf and --shot <name>.png; the PDF path when it was written."""
    out = os.path.join(v.tmpdir(), name + ".pdf")
    v.shot([*args, "--saveto", v.winpath(out)], name + ".png")
    return out if v.check(os.path.exists(out), "%s: nothing saved" % name) else None


class Page:
    """Where the first page (w x h points) stands in a screenshot: left edge and width from the white run along the
    row probe_y, top from the white run down a column just inside the left edge."""

    def __init__(self, png, probe_y, w, h):
        left, right = longest_white(row(png, probe_y))
        self.left, self.scale, self.h = left, (right - left) / w, h
        self.top = longest_white(column(png, left + 4))[0]

    def px(self, x, y):
        return int(round(self.left + x * self.scale)), int(round(self.top + (self.h - y) * self.scale))

    def drag(self, l, b, r, t):
        """Drag argument from the top-left to the bottom-right corner of a page rectangle."""
        return "%d,%d,%d,%d" % (self.px(l, t) + self.px(r, b))

    def marked(self, l, b, r, t):
        """The page rectangle the drag of (l, b, r, t) gives, after rounding to client pixels."""
        (x0, y0), (x1, y1) = self.px(l, t), self.px(r, b)
        return ((x0 - self.left) / self.scale, self.h - (y1 - self.top) / self.scale,
                (x1 - self.left) / self.scale, self.h - (y0 - self.top) / self.scale)


def text(pdf, first=None, last=None):
    args = ["pdftotext"] + (["-f", str(first), "-l", str(last)] if first else []) + [pdf, "-"]
    return subprocess.run(args, capture_output=True).stdout


def qpdf_json(pdf):
    data = json.loads(subprocess.run(["qpdf", "--json", pdf], capture_output=True, text=True).stdout)
    objs = data["objects"] if "objects" in data else data["qpdf"][1]
    objs = {k.replace("obj:", ""): (o.get("value", o) if isinstance(o, dict) else o) for k, o in objs.items()}
    return objs, [p["object"] for p in data["pages"]]


def page_images(pdf, page):
    """pdfimages -list rows of one page as (width, height, colour, enc)."""
    out = subprocess.run(["pdfimages", "-list", "-f", str(page), "-l", str(page), pdf], capture_output=True,
                         text=True).stdout.splitlines()[2:]
    return [(int(p[3]), int(p[4]), p[5], p[8]) for p in (line.split() for line in out)]


def first_image(pdf, name):
    prefix = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdfimages", "-png", "-f", "1", "-l", "1", pdf, prefix], check=True)
    return prefix + "-000.png"


def brightness(png, box):
    """Mean brightness 0..1 of the pixel box (left, top, right, bottom)."""
    l, t, r, b = [int(round(c)) for c in box]
    return v.mean(png, "%dx%d+%d+%d" % (r - l, b - t, l, t))


def checks_clean(pdf):
    p = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    v.check(p.returncode == 0, "qpdf --check %s: %s" % (os.path.basename(pdf), p.stdout[-300:]))


lines = v.fixture("redact-lines.pdf")
A = (90, 685, 400, 735)   # over "Alpha line to hide"
B = (90, 485, 400, 535)   # over "Beta line stays"
tool = v.shot([v.winpath(lines), "--run", "1109"], "redact-tool.png")
if not v.check(tool, "no screenshot with the redact tool"):
    v.finish()
page = Page(tool, 200, 595, 842)

# Geometry of an A4 page: a 1652 x 2338 DCT picture, black over the mark, white a little outside it.
done = run_saved([v.winpath(lines), "--run", "1109", "--drag", page.drag(*A), "--run", "1110"], "redact-lines")
if done:
    v.check(page_images(done, 1) == [(1652, 2338, "rgb", "jpeg")], "page 1 images: %s" % page_images(done, 1))
    v.check(page_images(done, 2) == [], "page 2 became a picture too")
    v.check(b"Alpha" not in text(done) and b"Second page text" in text(done), "text after: %r" % text(done))
    img = first_image(done, "lines")
    k = 1652 / 595.0
    l, b, r, t = page.marked(*A)
    box = (l * k, (842 - t) * k, r * k, (842 - b) * k)
    inner = (box[0] + 3, box[1] + 3, box[2] - 3, box[3] - 3)
    v.check(brightness(img, inner) < 0.05, "the mark is not black: %.3f" % brightness(img, inner))
    for name, band in (("left", (box[0] - 9, box[1], box[0] - 6, box[3])), ("right", (box[2] + 6, box[1], box[2] + 9, box[3])),
                       ("top", (box[0], box[1] - 9, box[2], box[1] - 6)), ("bottom", (box[0], box[3] + 6, box[2], box[3] + 9))):
        v.check(brightness(img, band) > 0.9, "black spills %s of the mark: %.3f" % (name, brightness(img, band)))
    bbox = (B[0] * k, (842 - B[3]) * k, B[2] * k, (842 - B[1]) * k)
    v.check(0.6 < brightness(img, bbox) < 0.99, "the unmarked line is not in the picture: %.3f" % brightness(img, bbox))
    checks_clean(done)

# Undo right after: the text is back, and no mark is drawn.
undone = run_saved([v.winpath(lines), "--run", "1109", "--drag", page.drag(*A), "--run", "1110,1026"], "redact-undone")
if undone:
    v.check(b"Alpha line to hide" in text(undone, 1, 1), "Ctrl+Z after redaction: %r" % text(undone, 1, 1))
    shot = os.path.join(v.tmpdir(), "redact-undone.png")
    again = Page(shot, 200, 595, 842)  # the select tool has no option bar: the page stands higher
    (l, t), (r, b) = again.px(A[0], A[3]), again.px(A[2], A[1])
    v.check(v.mean(shot, "%dx%d+%d+%d" % (r - l - 4, b - t - 4, l + 2, t + 2)) > 0.75, "a mark is drawn after undo")
# Undo before applying takes back the last mark: only A is redacted.
one = run_saved([v.winpath(lines), "--run", "1109", "--drag", page.drag(*A), "--drag", page.drag(*B),
                 "--run", "1026,1110"], "redact-one-mark")
if one:
    img = first_image(one, "one-mark")
    k = 1652 / 595.0
    for (l, b, r, t), dark in ((A, True), (B, False)):
        m = brightness(img, (l * k + 10, (842 - t) * k + 10, r * k - 10, (842 - b) * k - 10))
        v.check((m < 0.05) if dark else (m > 0.6), "mark %s: brightness %.3f" % ((l, b, r, t), m))

# Everything the secret page held leaves the file; pages 2 and 3 keep text, notes and fields.
secrets = v.fixture("redact-secrets.pdf")
red = run_saved([v.winpath(secrets), "--run", "1109", "--drag", page.drag(60, 300, 300, 450), "--run", "1110"],
                "redact-secrets")
if red:
    v.check(SECRET not in text(red), "pdftotext finds the secret")
    qdf = os.path.join(v.tmpdir(), "secrets.qdf")
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", red, qdf], check=True)
    with open(qdf, "rb") as f:
        data = f.read()
    wide = b"".join(b"\0" + bytes([c]) for c in SECRET)
    for what, needle in (("literal", SECRET), ("hex", SECRET.hex().encode()), ("UTF-16BE", wide),
                         ("UTF-16BE hex", wide.hex().encode())):
        v.check(needle.lower() not in data.lower(), "the secret is left in the file as %s" % what)
    objs, pages = qpdf_json(red)
    v.check(len(pages) == 3, "page count %d" % len(pages))
    res = objs[pages[0]].get("/Resources", {})
    res = objs.get(res, res) if isinstance(res, str) else res
    v.check(list(res.keys()) == ["/XObject"] and list(res["/XObject"].keys()) == ["/Im0"],
            "page 1 resources: %s" % res)
    v.check(page_images(red, 1) == [(1652, 2338, "rgb", "jpeg")], "page 1 images: %s" % page_images(red, 1))
    for n in (1, 2):
        annots = objs[pages[n]].get("/Annots", [])
        v.check(len(annots) == 2, "page %d annotations: %s" % (n + 1, annots))
    rest = text(red, 2, 3)
    v.check(b"Keep page two" in rest and b"kept value three" in rest, "pages 2 and 3: %r" % rest)
    fields = subprocess.run(["qpdf", "--json", "--json-key=acroform", red], capture_output=True, text=True).stdout
    names = [f.get("fullname") for f in json.loads(fields)["acroform"]["fields"]]
    v.check(names == ["keeptwo", "keepthree"], "form fields after: %s" % names)
    checks_clean(red)

# A page shown rotated is written upright at its displayed size and looks as before outside the mark.
rotated = v.fixture("redact-rotated.pdf")
rtool = v.shot([v.winpath(rotated), "--run", "1109"], "redact-rotated-tool.png")
if v.check(rtool, "no screenshot of the rotated page"):
    rpage = Page(rtool, 200, 792, 612)
    out = run_saved([v.winpath(rotated), "--run", "1109", "--drag", rpage.drag(300, 300, 340, 340), "--run", "1110"],
                    "redact-rotated")
    if out:
        objs, pages = qpdf_json(out)
        p = objs[pages[0]]
        v.check(p.get("/Rotate") == 0 and p.get("/MediaBox") == [0, 0, 792, 612], "page: %s" % p)
        v.check(page_images(out, 1) == [(2200, 1700, "rgb", "jpeg")], "images: %s" % page_images(out, 1))
        before, after = os.path.join(v.tmpdir(), "rot-before"), os.path.join(v.tmpdir(), "rot-after")
        subprocess.run(["pdftoppm", "-r", "30", "-png", "-singlefile", rotated, before], check=True)
        subprocess.run(["pdftoppm", "-r", "30", "-png", "-singlefile", out, after], check=True)
        v.check(v.image_size(before + ".png") == v.image_size(after + ".png"), "the rotated page changed its size")
        diff = subprocess.run(["compare", "-metric", "AE", "-fuzz", "30%", before + ".png", after + ".png", "null:"],
                              capture_output=True, text=True).stderr.split()
        v.check(diff and float(diff[0]) < 1200, "the rotated page looks different: %s pixels" % diff)

# Whole first pages of real-world files: no crash, no text left there, page count kept.
centre = ((page.px(0, 0)[0] + page.px(595, 0)[0]) // 2, 460)


def whole_page():
    """Drags from the middle of the window to its four corners: the whole page shown is marked."""
    drags = []
    for corner in ((1, 1), (1270, 1), (1, 830), (1270, 830)):  # four quarters, each cut at the page's edges
        drags += ["--drag", "%d,%d,%d,%d" % (centre + corner)]
    return drags


def sizes(pdf):
    """Page size and rotation lines of pdfinfo for every page."""
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "99", pdf], capture_output=True, text=True).stdout
    return [line.split(":", 1)[1].split() for line in out.splitlines()
            if line.startswith("Page") and (" size:" in line or " rot:" in line)]


# Odd page trees: the page PDFium shows is the one redacted, the secret leaves the file, the other pages keep size,
# rotation and text. 1008 steps to the next page (the gap file's first page names a missing object).
for name, steps, public in (("redact-kids-ref.pdf", "1013", [b"Public page two"]),
                            ("redact-kids-gap.pdf", "1013,1008", [b"Public page three"]),
                            ("redact-kids-nested.pdf", "1013", [b"Public page two", b"Public page three"])):
    src = v.fixture(name)
    out = run_saved([v.winpath(src), "--run", steps + ",1109", *whole_page(), "--run", "1110"], name[:-4])
    if not out:
        continue
    after = text(out)
    v.check(SECRET not in after and all(p in after for p in public), "%s: text after: %r" % (name, after))
    qdf = os.path.join(v.tmpdir(), name + ".qdf")
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", out, qdf])
    with open(qdf, "rb") as f:
        v.check(SECRET not in f.read(), "%s: the secret is left in the file" % name)
    if name != "redact-kids-gap.pdf":  # poppler numbers that one's pages differently
        v.check(page_images(out, 1) and len(page_images(out, 1)) == 1, "%s: page 1 images %s" % (name, page_images(out, 1)))
        v.check(sizes(out)[2:] == sizes(src)[2:], "%s: other pages %s, were %s" % (name, sizes(out), sizes(src)))
        checks_clean(out)  # the gap file keeps its missing kid, which qpdf reports



def streams_of(data):
    """Every stream of a file, as stored and inflated when it inflates, whether anything names it or not."""
    for m in re.finditer(rb"(?<!end)stream\r?\n", data):
        end = data.find(b"endstream", m.end())
        if end < 0:
            continue
        raw = data[m.end():end]
        yield raw
        for wbits in (15, -15):
            try:
                yield zlib.decompressobj(wbits).decompress(raw)
                break
            except zlib.error:
                pass


def decoded(pdf):
    """The file with every object kept, object streams undone and every stream decoded by qpdf (Flate, LZW,
    RunLength, ASCII85, ASCIIHex, with their predictors)."""
    out = os.path.join(v.tmpdir(), os.path.basename(pdf) + ".decoded")
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", "--decode-level=generalized",
                    "--preserve-unreferenced", pdf, out], capture_output=True)
    if not os.path.exists(out):
        return b""
    with open(out, "rb") as f:
        return f.read()


def left_in(pdf, needles):
    """The needles (bytes) found, case-blind, in the file, in any of its streams inflated, or in the file as qpdf
    decodes it."""
    with open(pdf, "rb") as f:
        data = f.read()
    blobs = [b.lower() for b in (data, *streams_of(data), decoded(pdf))]
    return [n for n in needles if any(n.lower() in b for b in blobs)]


def secret_forms(secret):
    wide = b"".join(b"\0" + bytes([c]) for c in secret)
    return [secret, secret.hex().encode(), wide, wide.hex().encode()]


def looks(pdf, first, last, prefix):
    """PNG paths of pages first..last rendered at 40 dpi."""
    out = os.path.join(v.tmpdir(), prefix)
    subprocess.run(["pdftoppm", "-r", "40", "-png", "-f", str(first), "-l", str(last), pdf, out], check=True)
    return sorted(os.path.join(v.tmpdir(), f) for f in os.listdir(v.tmpdir())
                  if f.startswith(prefix + "-") and f.endswith(".png"))


def same_look(src, out, name, pages):
    """Pages 2..pages of out render pixel for pixel as in src."""
    was, now = looks(src, 2, pages, name + "-was"), looks(out, 2, pages, name + "-now")
    v.check(len(was) == len(now) == pages - 1, "%s: rendered %d and %d pages" % (name, len(was), len(now)))
    for a, b in zip(was, now):
        diff = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True).stderr.split()
        v.check(diff and float(diff[0]) == 0, "%s: %s looks different: %s pixels" % (name, os.path.basename(b), diff))


def annots_of(pdf):
    with pikepdf.open(pdf) as p:
        return [len(page.obj.get("/Annots", [])) for page in p.pages]


def check_shared_res(out):
    v.check(not left_in(out, [b"/Logo", b"/Inner"]), "shared resources: names of page 1's drawings left")


def check_shared_annots(out):
    v.check(annots_of(out) == [0, 2, 2], "shared /Annots: annotations per page %s" % annots_of(out))


def check_tagged(out):
    with pikepdf.open(out) as p:
        v.check("/StructTreeRoot" not in p.Root and "/MarkInfo" not in p.Root, "tagged: the catalogue keeps its tags")
        with p.open_outline() as o:
            titles = [str(item.title) for item in o.root]
        v.check(titles == ["Chapter one", "Chapter two"], "tagged: outline %s" % titles)
    v.check(not left_in(out, [b"/SE", b"/StructParents", b"/StructElem"]), "tagged: references into the tree left")


def check_fields(out):
    with pikepdf.open(out) as p:
        fields = {str(f.T): f.get("/V") for f in p.Root.AcroForm.Fields}
    v.check(list(fields) == ["shared", "hidden"] and str(fields["shared"]) == "Public shared value"
            and fields["hidden"] is None, "fields after: %s" % fields)
    v.check(annots_of(out) == [0, 2], "fields: annotations per page %s" % annots_of(out))


def check_page_names(out):
    with pikepdf.open(out) as p:
        names = sorted(p.pages[1].Resources.XObject.keys())
    v.check(names == ["/Fx2", "/ImY", "/ImZ"], "names through the page: page 2 names %s" % names)


def check_widgets(out):
    with pikepdf.open(out) as p:
        fields = {str(f.T): f.get("/V") for f in p.Root.AcroForm.Fields}
    v.check(fields.get("tiny") is None and fields.get("away") is None
            and str(fields.get("printed")) == "Public printed value", "widgets: fields after %s" % fields)


def check_page_keys(out):
    with pikepdf.open(out) as p:
        keys = sorted(p.pages[0].obj.keys())
    v.check(keys == ["/Contents", "/CropBox", "/MediaBox", "/Parent", "/Resources", "/Rotate", "/Type"],
            "page keys: page 1 keeps %s" % keys)


def check_shared_form(out):
    # poppler takes /Seal from the page's resources and /Badge from the outer form's, as PDFium does not
    counts = [len(page_images(f, 2)) for f in (v.fixture("redact-shared-form.pdf"), out)]
    v.check(counts == [3, 3], "shared form: page 2 images before and after %s" % counts)


def check_named_space(out):
    with pikepdf.open(out) as p:
        spaces = sorted(p.pages[1].Resources.ColorSpace.keys())
    v.check(spaces == ["/CS0"], "named colour space: page 2 names %s" % spaces)


# What page 1 shared with the others: nothing of it is left in any stream, and the other pages look as before.
for name, pages, extra in (("redact-shared-res.pdf", 3, check_shared_res), ("redact-inherited-res.pdf", 2, None),
                           ("redact-shared-annots.pdf", 3, check_shared_annots), ("redact-tagged.pdf", 2, check_tagged),
                           ("redact-fields.pdf", 2, check_fields), ("redact-page-keys.pdf", 2, check_page_keys),
                           ("redact-annot-form.pdf", 2, None), ("redact-page-names.pdf", 2, check_page_names),
                           ("redact-widgets.pdf", 2, check_widgets), ("redact-tagged-unmarked.pdf", 2, check_tagged),
                           ("redact-shared-form.pdf", 2, check_shared_form),
                           ("redact-named-space.pdf", 2, check_named_space)):
    src = v.fixture(name)
    v.check(left_in(src, [SECRET]), "%s: the fixture has no secret" % name)
    out = run_saved([v.winpath(src), "--run", "1013,1109", *whole_page(), "--run", "1110"], name[:-4])
    if not out:
        continue
    v.check(not left_in(out, secret_forms(SECRET)), "%s: the secret is left: %s" % (name, left_in(out, secret_forms(SECRET))))
    v.check(len(page_images(out, 1)) == 1 and text(out, 1, 1).strip() == b"", "%s: page 1 is not bare" % name)
    same_look(src, out, name[:-4], pages)
    if extra:
        extra(out)
    checks_clean(out)

# Page 2 stays and shares page 1's resources, its content (and the logo only page 1 draws) encoded in each standard
# way, or drawing after an inline image whose data reads " EI(": the logo leaves the file, found by no decoder, and
# page 2 keeps both its pictures and looks as before.
for kind in ("lzw", "runlength", "png", "tiff", "cut", "chain", "inline"):
    name = "redact-inline.pdf" if kind == "inline" else "redact-filter-%s.pdf" % kind
    src = v.fixture(name)
    # The logo's pixels are stored only in the encoding under test: finding them shows that the search decodes it.
    needles = [SECRET] if kind == "inline" else [SECRET, SECRET + b"-logo-"]
    v.check(left_in(src, needles) == needles, "%s: the search finds %s" % (name, left_in(src, needles)))
    out = run_saved([v.winpath(src), "--run", "1013,1109", *whole_page(), "--run", "1110"], name[:-4])
    if not out:
        continue
    forms = secret_forms(SECRET) + needles
    v.check(not left_in(out, forms), "%s: the secret is left: %s" % (name, left_in(out, forms)))
    v.check(len(page_images(out, 1)) == 1 and text(out, 1, 1).strip() == b"", "%s: page 1 is not bare" % name)
    v.check(len(page_images(out, 2)) == len(page_images(src, 2)) >= 2,
            "%s: page 2 images %s, were %s" % (name, page_images(out, 2), page_images(src, 2)))
    same_look(src, out, name[:-4], 2)
    if kind not in ("cut", "inline"):  # qpdf finds the cut-short stream and the data " EI(" damaged in the fixture too
        checks_clean(out)

# Images in RunLength, Flate and DCT on nine pages of a real-world file: the pages after the first look as before.
src = os.path.join(v.CORPUS, "image-colorspaces-filters-9p.pdf")
if os.path.exists(src):
    out = run_saved([v.winpath(src), "--run", "1013,1109", *whole_page(), "--run", "1110"], "redact-colorspaces")
    if out:
        v.check(len(page_images(out, 1)) == 1, "colour spaces: page 1 images %s" % page_images(out, 1))
        same_look(src, out, "redact-colorspaces", 9)
        checks_clean(out)
else:
    print("skipped (no corpus file): image-colorspaces-filters-9p.pdf")

# Page 2's content is marked with an image filter: PDFium reads its bytes as they are, which this program cannot be
# sure of, so nothing is redacted and the saved file is the document as it was.
src = v.fixture("redact-filter-unread.pdf")
out = run_saved([v.winpath(src), "--run", "1013,1109", *whole_page(), "--run", "1110"], "redact-filter-unread")
if out:
    v.check(SECRET in text(out, 1, 1), "unread content: page 1 was redacted: %r" % text(out, 1, 1))
    v.check(page_images(out, 1) == page_images(src, 1), "unread content: page 1 images %s" % page_images(out, 1))

# A label sheet of 600 pages, each with resources of its own and drawing 30 label forms that have resources of their
# own: page 1 redacts, and the pages after it look and draw as before. Forms nested in 2^16 ways refuse, and the saved
# file is the document as it was.
src = v.fixture("redact-tiled-600p.pdf")
out = run_saved([v.winpath(src), "--run", "1013,1109", *whole_page(), "--run", "1110"], "redact-tiled-600p")
if out:
    v.check(not left_in(out, secret_forms(SECRET)), "label sheet: the secret is left")
    v.check(len(page_images(out, 1)) == 1 and text(out, 1, 1).strip() == b"", "label sheet: page 1 is not bare")
    for n in (2, 600):
        v.check(page_images(out, n) == page_images(src, n) and len(page_images(src, n)) == 31,
                "label sheet: page %d images %s, were %s" % (n, page_images(out, n), page_images(src, n)))
    same_look(src, out, "redact-tiled", 3)
    checks_clean(out)
src = os.path.join(v.tmpdir(), "nested-forms.pdf")
with open(src, "wb") as f:
    f.write(nested_doc())
out = run_saved([v.winpath(src), "--run", "1013,1109", *whole_page(), "--run", "1110"], "redact-nested-forms")
if out:
    v.check(SECRET in text(out, 1, 1) and page_images(out, 1) == [], "nested forms: page 1 was redacted")

# A 983-page document whose pages all share one resource dictionary: the logo that only page 1 draws leaves the file
# (its pixels are nowhere in any stream inflated) and the dictionary loses its name; pages 2 and 3 look as before.
big = os.path.join(v.CORPUS, "bench-deep-outline-pdf14-983p.pdf")
if os.path.exists(big):
    with pikepdf.open(big) as p:
        logo = bytes(p.pages[0].Resources.XObject["/Im1"].read_bytes())
    # The most varied stretch of its pixels, which no other stream holds by chance.
    at = max(range(0, max(len(logo) - 256, 1), 64), key=lambda i: len(set(logo[i:i + 256])))
    out = run_saved([v.winpath(big), "--run", "1013,1109", *whole_page(), "--run", "1110"], "redact-983p")
    if out:
        v.check(len(logo) > 1000 and not left_in(out, [logo[at:at + 256]]), "983 pages: the logo's pixels are left")
        with pikepdf.open(out) as p:
            names = list(p.pages[1].Resources.get("/XObject", {}).keys())
            v.check(len(p.pages) == 983 and names == [], "983 pages: %d pages, XObject names %s" % (len(p.pages), names))
        same_look(big, out, "redact-983p", 3)
else:
    print("skipped (no corpus file): bench-deep-outline-pdf14-983p.pdf")

# 20 scanned pages that all draw one JPEG: once page 1 is redacted, the others still draw it and look as before.
scan = os.path.join(v.CORPUS, "image-scan-gray-jpeg-20p.pdf")
if os.path.exists(scan):
    out = run_saved([v.winpath(scan), "--run", "1013,1109", *whole_page(), "--run", "1110"], "redact-scan-20p")
    if out:
        v.check([i[3] for i in page_images(out, 2)] == ["jpeg"], "scan: page 2 images %s" % page_images(out, 2))
        same_look(scan, out, "redact-scan-20p", 3)
else:
    print("skipped (no corpus file): image-scan-gray-jpeg-20p.pdf")

for name in ("thai-truetype-outline-links-5p.pdf", "form-all-field-types.pdf", "bench-images-links-137p.pdf",
             "rotated-pages-20p.pdf"):
    src = os.path.join(v.CORPUS, name)
    if not os.path.exists(src):
        print("skipped (no corpus file):", name)
        continue
    out = run_saved([v.winpath(src), "--run", "1013,1109", *whole_page(), "--run", "1110"], "redact-" + name[:-4])
    if not out:
        continue
    count = lambda f: subprocess.run(["pdfinfo", f], capture_output=True, text=True).stdout
    pages_of = lambda f: [line.split()[1] for line in count(f).splitlines() if line.startswith("Pages:")]
    v.check(pages_of(out) == pages_of(src), "%s: pages %s, was %s" % (name, pages_of(out), pages_of(src)))
    v.check(text(out, 1, 1).strip() == b"", "%s: text left on page 1: %r" % (name, text(out, 1, 1)[:80]))
    v.check(len(page_images(out, 1)) == 1, "%s: page 1 images %s" % (name, page_images(out, 1)))
    checks_clean(out)
v.finish()
