"""Signed documents open read-only: the option bar tells the four states apart, edits are refused."""
import os
import varnel as v
from pictures import count_colour, differing, dp, dpi_of

RED = (205, 38, 38)

# Each signed file with the state it must show; files of one state show the same option bar.
STATES = {
    "sig-adbe.pdf": "unchanged", "sig-etsi.pdf": "unchanged",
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
v.finish()
