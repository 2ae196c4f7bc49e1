"""Reduce file size from the command line (quiet: Medium), checked with poppler, qpdf and ImageMagick.

compress-images.pdf: the photo becomes a 750 x 500 JPEG; masks and 1-bit, colour-key and JPEG 2000 alpha
images stay as they were, soft masks are kept; undo gives the input back. Then a table of small files, each
a way an image is drawn: every use keeps 150 ppi (or what it had) along both of its axes (pdfimages -list),
each image keeps or changes its encoding as expected, the pages look as they did (pdftoppm and compare), and
the saved file is smaller than the file on disk, or the document was left as it was: among them images larger
than the page or its crop box, a soft mask with /Matte and images under default colour spaces. Then page units
of several points, counted on the sheet."""
import os
import subprocess
import pictures
import varnel as v


def uses(path):
    """pdfimages -list rows as dicts; the object column is "[inline]" for an inline image."""
    out = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout.splitlines()[2:]
    rows = []
    for p in (line.split() for line in out):
        rows.append({"type": p[2], "w": int(p[3]), "h": int(p[4]), "color": p[5], "bpc": p[7], "enc": p[8],
                     "object": p[10] if p[10] == "[inline]" else int(p[10]), "xppi": int(p[-4]), "yppi": int(p[-3])})
    return rows


def images(path):
    """pdfimages -list rows as (type, width, height, color, bpc, enc)."""
    return [(r["type"], r["w"], r["h"], r["color"], r["bpc"], r["enc"]) for r in uses(path)]


def render(pdf, name, dpi=50, page=1):
    """One page (poppler) as PNG."""
    base = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page), "-singlefile", "-png", pdf, base],
                   check=True)
    return base + ".png"


def rmse(a, b, box=None, blur=None):
    """Normalised RMSE of two renders, or of one part (left, top, right, bottom) of them; a blur first keeps
    the moire of fine patterns resampled out of the measure."""
    if box:
        a, b = (pictures.crop(png, box, "part-%d.png" % i) for i, png in enumerate((a, b)))
    if blur:
        blurred = [os.path.join(v.tmpdir(), "blurred-%d.png" % i) for i in range(2)]
        for png, dest in zip((a, b), blurred):
            subprocess.run(["convert", png, "-blur", blur, dest], check=True)
        a, b = blurred
    p = subprocess.run(["compare", "-metric", "RMSE", a, b, "null:"], capture_output=True, text=True)
    return float(p.stderr.split("(")[1].split(")")[0])


def reduce(src, name, commands="1112"):
    out = os.path.join(v.tmpdir(), name)
    v.shot([v.winpath(src), "--run", commands, "--saveto", v.winpath(out)], name + ".png")
    return out if v.check(os.path.exists(out), "%s: --run %s saved nothing" % (name, commands)) else None


src = v.fixture("compress-images.pdf")
out = reduce(src, "reduced.pdf")
if out:
    got = images(out)
    want = [("image", 750, 500, "rgb", "8", "jpeg"), ("stencil", 400, 400, "-", "1", "image"),
            ("image", 400, 400, "gray", "1", "image"), ("image", 200, 100, "rgb", "8", "image"),
            ("image", 333, 250, "rgb", "8", "jpeg"), ("smask", 400, 300, "gray", "8", "image"),
            ("image", 200, 200, "rgb", "8", "jpx")]
    v.check(got == want, "images %s, expected %s" % (got, want))
    v.check(os.path.getsize(out) < os.path.getsize(src) * 0.98,
            "%d bytes from %d" % (os.path.getsize(out), os.path.getsize(src)))
    check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
    v.check(check.returncode == 0, "qpdf --check: %s" % check.stdout[-400:])

# Undo after it gives the input back.
back = reduce(src, "reduced-undone.pdf", "1112,1026")
if back:
    v.check(images(back)[0][:3] == ("image", 3000, 2000) and images(back)[0][5] == "image",
            "after undo: %s" % images(back))

# file, commands, whether the reduction is kept, the encoding of each use after it (pdfimages lists no use
# through a pattern or a glyph), the pages compared
CASES = [
    # one object drawn 1.5 in wide, then across the page: sized for the page-wide use
    ("compress-two-sizes.pdf", "1112", True, ["jpeg", "jpeg"]),
    # twin objects, the later drawn small first: each gets the size of its own use
    ("compress-twin-objects.pdf", "1112", True, ["jpeg", "jpeg"]),
    # turned a quarter, 4 in along its width and 1 in along its height
    ("compress-rotated.pdf", "1112", True, ["jpeg"]),
    # an inline image with the bytes of an inverted image object: the inline image stays, the object keeps its look
    ("compress-inline.pdf", "1112", True, ["image", "jpeg"]),
    # a colour-key mask in an array object of its own: the image stays, so nothing is gained
    ("compress-keyed-ref.pdf", "1112", False, ["image"]),
    # object streams: kept through a bookmark's rewrite and the save, so the smaller photo makes a smaller file
    ("compress-objstm-outline.pdf", "1114,1112", True, ["jpeg"]),
    # six twins from three streams under other dictionaries: each keeps its own look; the soft masks stay
    ("compress-twins.pdf", "1112", True, ["jpeg"] * 5 + ["image", "jpeg", "image"]),
    # a photo drawn small on page 1 and across page 2 through a pattern, a glyph, a stamp's appearance or a
    # soft mask stays; the other photo is re-encoded
    ("compress-pattern.pdf", "1112", True, ["image", "jpeg"], [1, 2]),
    ("compress-glyph.pdf", "1112", True, ["image", "jpeg"], [1, 2]),
    ("compress-stamp.pdf", "1112", True, ["image", "jpeg", "image"], [1, 2]),
    ("compress-mask-group.pdf", "1112", True, ["image", "jpeg", "image"], [1, 2]),
    # turned a quarter inside a form, directly or through a nested form's matrix: 150 ppi along its width
    ("compress-rotated-form.pdf", "1112", True, ["jpeg"]),
    ("compress-rotated-nested.pdf", "1112", True, ["jpeg"]),
    # a soft mask also drawn on its own stays a gray mask, so the masked photo is still drawn
    ("compress-mask-drawn.pdf", "1112", True, ["jpeg", "image", "image"]),
    # a second Reduce finds nothing and adds no step: Undo takes back the first one
    ("compress-two-sizes.pdf", "1112,1112,1026", False, ["image", "image"]),
    # drawn 10 in wide across a 4 in page: 150 ppi over the whole photo
    ("compress-zoomed.pdf", "1112", True, ["jpeg"]),
    # a full-page photo after Crop pages: 150 ppi where the page still shows it (the crop changes the page, so
    # no picture is compared)
    ("compress-full-page.pdf", "1106,1112", True, ["jpeg"], []),
    # a photo premultiplied under a soft mask with /Matte stays with its mask; the plain photo is re-encoded
    ("compress-matte.pdf", "1112", True, ["image", "image", "jpeg"]),
    # images drawn through a page's or a form's default colour space stay and the pages look as they did;
    # the others are re-encoded
    ("compress-default-cmyk.pdf", "1112", True, ["image", "jpeg"]),
    ("compress-default-gray.pdf", "1112", True, ["image", "jpeg"]),
    ("compress-default-rgb.pdf", "1112", True, ["jpeg", "image", "image"]),
    ("compress-default-forms.pdf", "1112", True, ["image", "image", "image", "image", "jpeg"], [1, 2]),
]
for name, commands, kept, encs, *pages in CASES:
    src = v.fixture(name)
    out = reduce(src, "out-" + ("" if commands == "1112" else commands.replace(",", "-") + "-") + name, commands)
    if not out:
        continue
    before, after = uses(src), uses(out)
    if not v.check(len(before) == len(after), "%s: uses %s, then %s" % (name, before, after)):
        continue
    v.check([r["enc"] for r in after] == encs, "%s: encodings %s, expected %s" % (name, after, encs))
    for b, a in zip(before, after):
        # Never below 150 ppi along either axis of any use, unless it had less to begin with.
        for axis in ("xppi", "yppi"):
            v.check(a[axis] >= min(b[axis], 149), "%s: %s %d from %d (%s)" % (name, axis, a[axis], b[axis], a))
    disk, saved = os.path.getsize(src), os.path.getsize(out)
    if kept:
        v.check(saved < disk * 0.98, "%s: saved %d bytes from %d" % (name, saved, disk))
    for page in pages[0] if pages else [1]:
        diff = rmse(render(src, "%s-%d-before" % (name, page), page=page),
                    render(out, "%s-%d-after" % (name, page), page=page), blur="0x1")
        v.check(diff < 0.02, "%s: page %d looks different: RMSE %.3f" % (name, page, diff))

# Page units of 4 points (the page's own /UserUnit) and 2 (from the page tree): each photo is shown 6 x 4 in
# on the sheet and keeps 150 ppi there, which pdfimages, counting points, does not see.
out = reduce(v.fixture("compress-user-unit.pdf"), "user-unit.pdf")
if out:
    got = [(r["w"], r["h"], r["enc"]) for r in uses(out)]
    v.check(got == [(900, 600, "jpeg")] * 2, "user units: %s" % got)

# The /Matte mask and its image keep one size.
out = os.path.join(v.tmpdir(), "out-compress-matte.pdf")
if os.path.exists(out):
    image, mask = uses(out)[:2]
    v.check(mask["type"] == "smask" and (image["w"], image["h"]) == (mask["w"], mask["h"]),
            "the /Matte mask and its image: %s, %s" % (image, mask))

# The twins, image by image: each keeps its own look, inverted, palette and masked alike.
twins, out = v.fixture("compress-twins.pdf"), os.path.join(v.tmpdir(), "out-compress-twins.pdf")
if os.path.exists(out):
    before, after = render(twins, "twins-before"), render(out, "twins-after")
    for x, y in [(330, 600), (60, 600), (330, 420), (60, 420), (60, 240), (330, 240)]:
        # the image's 200 x 133 pt box at 50 dpi, a few pixels inside its edges
        box = (x * 50 // 72 + 3, (792 - y - 133) * 50 // 72 + 3, (x + 200) * 50 // 72 - 3, (792 - y) * 50 // 72 - 3)
        diff = rmse(before, after, box)
        v.check(diff < 0.06, "twin image at %d,%d changed its look: RMSE %.3f" % (x, y, diff))
v.finish()
