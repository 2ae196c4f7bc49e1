"""Signed documents open read-only: the option bar tells the four states apart, edits are refused."""
import os
import shutil
import subprocess
import varnel as v
from pictures import count_colour, differing, dp, dpi_of

RED = (205, 38, 38)

# Each signed file with the state it must show; files of one state show the same option bar.
STATES = {
    "sig-adbe.pdf": "unchanged", "sig-etsi.pdf": "unchanged",
    "sig-kid.pdf": "unchanged", "sig-deep.pdf": "unchanged", "sig-inherited.pdf": "unchanged",
    "sig-wrapped.pdf": "unchanged",
    "sig-appended.pdf": "appended", "sig-offset-start.pdf": "appended", "sig-wide-gap.pdf": "appended",
    "sig-negative.pdf": "unchecked", "sig-overflow.pdf": "unchecked", "sig-sha1-enveloping.pdf": "unchecked",
    "sig-tampered.pdf": "invalid", "sig-overlap.pdf": "invalid",
    "signed-pkcs7-valid.pdf": "unchanged", "signed-pkcs7-valid-2011.pdf": "unchanged",
    "signed-pkcs7-partial-coverage.pdf": "unchecked",
}
pngs = {}
for name in STATES:
    path = v.fixture(name) if name.startswith("sig-") else os.path.join(v.CORPUS, name)
    if os.path.exists(path):
        pngs[name] = v.shot([v.winpath(path)], "opt-" + name + ".png")
plain = v.shot([v.winpath(v.fixture("plain-3p.pdf"))], "opt-plain.png")
if v.check(plain and all(pngs.values()), "screenshots missing"):
    w, h = v.image_size(plain)
    dpi = dpi_of(plain)
    bar = (0, dp(82, dpi), w, dp(116, dpi))
    first = {}
    for name, png in pngs.items():
        state = STATES[name]
        if state not in first:
            first[state] = name
        else:
            d = differing(png, pngs[first[state]], bar)
            v.check(d == 0, "%s: option bar differs from %s (%d pixels)" % (name, first[state], d))
        v.check(differing(png, plain, bar) > 1000, "%s: no option bar for a signed document" % name)
        red = count_colour(png, bar, RED, tol=40)
        v.check((red > 50) == (state == "invalid"), "%s: %d red pixels in the option bar" % (name, red))
    states = sorted(first)
    for i, a in enumerate(states):
        for b in states[i + 1:]:
            v.check(differing(pngs[first[a]], pngs[first[b]], bar) > 50, "states %s and %s look alike" % (a, b))

# An editing command on a signed document shows the refusal toast.
png = v.shot([v.winpath(v.fixture("sig-adbe.pdf")), "--run", "1033"], "opt-refused.png")
if v.check(png, "no screenshot of the refused command"):
    w, h = v.image_size(png)
    dpi = dpi_of(png)
    toast = v.mean(png, "60x16+%d+%d" % ((w + dp(216, dpi)) // 2 - 30, h - dp(30, dpi) - dp(52, dpi)))
    v.check(toast < 0.45, "no toast for an edit of a signed document (brightness %.2f)" % toast)

# Saving writes a signed file back byte for byte whatever its state (sig-adbe.pdf is in test_save.py).
for name in ("sig-etsi.pdf", "sig-appended.pdf", "sig-tampered.pdf", "sig-negative.pdf"):
    out = os.path.join(v.tmpdir(), "saved-" + name)
    v.shot([v.winpath(v.fixture(name)), "--saveto", v.winpath(out)], "saved.png")
    v.check(os.path.exists(out) and open(out, "rb").read() == open(v.fixture(name), "rb").read(),
            "%s: not saved byte for byte" % name)
# Signatures below the top of the form, and one whose string is broken into lines: Rotate all is refused and
# a save writes the file back byte for byte, with the bar of a signature that holds.
for name in ("sig-kid.pdf", "sig-deep.pdf", "sig-inherited.pdf", "sig-wrapped.pdf"):
    out = os.path.join(v.tmpdir(), "rotated-" + name)
    png = v.shot([v.winpath(v.fixture(name)), "--run", "1048", "--saveto", v.winpath(out)], "rotated-" + name + ".png")
    v.check(os.path.exists(out) and open(out, "rb").read() == open(v.fixture(name), "rb").read(),
            "%s: Rotate all and save changed the file" % name)
    if v.check(png and pngs.get("sig-adbe.pdf"), "%s: no screenshot after Rotate all" % name):
        dpi = dpi_of(png)
        bar = (0, dp(82, dpi), v.image_size(png)[0], dp(116, dpi))
        v.check(differing(png, pngs["sig-adbe.pdf"], bar) == 0, "%s: not the bar of a signature that holds" % name)


def page_png(pdf, name):
    """The first page of a PDF as poppler draws it."""
    base = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdftoppm", "-r", "50", "-f", "1", "-l", "1", "-png", "-singlefile", pdf, base], check=True)
    return base + ".png"


# A signed page combined with a plain document: the result carries no signature other readers would list or
# check, and the page looks as it did, the signature drawn where it was.
for name in ("sig-kid.pdf", "sig-deep.pdf", "sig-inherited.pdf", "sig-wrapped.pdf", "sig-adbe.pdf"):
    folder = os.path.join(v.tmpdir(), "combine-" + name)
    os.makedirs(folder)
    shutil.copyfile(v.fixture(name), os.path.join(folder, "a.pdf"))
    shutil.copyfile(v.fixture("plain-3p.pdf"), os.path.join(folder, "b.pdf"))
    out = os.path.join(v.tmpdir(), "combined-" + name)
    v.run(["--shot", v.winpath(out + ".png"), "--saveto", v.winpath(out), "--convert",
           v.winpath(os.path.join(folder, "a.pdf")), v.winpath(os.path.join(folder, "b.pdf"))])
    if not v.check(os.path.exists(out), "%s: nothing combined" % name):
        continue
    sig = subprocess.run(["pdfsig", out], capture_output=True, text=True)
    v.check("Signature #" not in sig.stdout and "does not contain any signatures" in sig.stdout + sig.stderr,
            "%s: pdfsig lists a signature in the result: %s" % (name, sig.stdout[-300:]))
    qpdf = subprocess.run(["qpdf", "--json", out], capture_output=True, text=True)
    v.check(qpdf.returncode == 0 and '"/ByteRange"' not in qpdf.stdout and '"/Sig"' not in qpdf.stdout,
            "%s: qpdf finds a signature's parts in the result" % name)
    v.check(differing(page_png(v.fixture(name), "signed-" + name), page_png(out, "combined-" + name)) == 0,
            "%s: the signed page looks different in the result" % name)
v.finish()
