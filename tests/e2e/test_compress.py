"""Reduce file size from the command line (quiet: Medium): the photo becomes a 750 x 500 JPEG, masks and
1-bit, colour-key and JPEG 2000 alpha images stay as they were, soft masks are kept."""
import os
import subprocess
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
v.finish()
