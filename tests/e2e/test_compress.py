"""Reduce file size from the command line (quiet: Medium): the photo becomes a 750 x 500 JPEG, masks and
1-bit, colour-key and JPEG 2000 alpha images stay as they were, soft masks are kept; images that share one
stream's bytes under other dictionaries keep their look."""
import os
import subprocess
import pictures
import varnel as v


def images(path):
    """pdfimages -list rows as (type, width, height, color, bpc, enc)."""
    out = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout.splitlines()[2:]
    return [(p[2], int(p[3]), int(p[4]), p[5], p[7], p[8]) for p in (line.split() for line in out)]


src = v.fixture("compress-images.pdf")
out = os.path.join(v.tmpdir(), "reduced.pdf")
v.shot([v.winpath(src), "--run", "1112", "--saveto", v.winpath(out)], "reduced.png")
if v.check(os.path.exists(out), "--run 1112: nothing saved"):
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
back = os.path.join(v.tmpdir(), "reduced-undone.pdf")
v.shot([v.winpath(src), "--run", "1112,1026", "--saveto", v.winpath(back)], "reduced-undone.png")
if v.check(os.path.exists(back), "--run 1112,1026: nothing saved"):
    v.check(images(back)[0][:3] == ("image", 3000, 2000) and images(back)[0][5] == "image",
            "after undo: %s" % images(back))

def render(pdf, name):
    """The first page at 50 dpi (poppler)."""
    base = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdftoppm", "-r", "50", "-singlefile", "-png", pdf, base], check=True)
    return base + ".png"


def rmse(a, b, box):
    """Normalised RMSE of one part (left, top, right, bottom) of two renders."""
    crops = [pictures.crop(png, box, "part-%d.png" % i) for i, png in enumerate((a, b))]
    p = subprocess.run(["compare", "-metric", "RMSE", *crops, "null:"], capture_output=True, text=True)
    return float(p.stderr.split("(")[1].split(")")[0])


# Twin images drawn from one stream's bytes: each keeps its own look, inverted, palette and masked alike.
twins = v.fixture("compress-twins.pdf")
out = os.path.join(v.tmpdir(), "twins.pdf")
v.shot([v.winpath(twins), "--run", "1112", "--saveto", v.winpath(out)], "twins.png")
if v.check(os.path.exists(out), "twins: nothing saved"):
    before, after = render(twins, "twins-before"), render(out, "twins-after")
    for x, y in [(330, 600), (60, 600), (330, 420), (60, 420), (60, 240), (330, 240)]:
        # the image's 200 x 133 pt box at 50 dpi, a few pixels inside its edges
        box = (x * 50 // 72 + 3, (792 - y - 133) * 50 // 72 + 3, (x + 200) * 50 // 72 - 3, (792 - y) * 50 // 72 - 3)
        diff = rmse(before, after, box)
        v.check(diff < 0.06, "twin image at %d,%d changed its look: RMSE %.3f" % (x, y, diff))
    v.check(sum(row[5] == "jpeg" for row in images(out)) == 2, "twins: %s" % images(out))
v.finish()
