"""Properties and the signatures viewer in automation runs: no box waits, the text becomes the toast."""
import subprocess
import varnel as v
from pictures import differing, dp, dpi_of


def toast_box(png):
    """The band at the bottom of the page view where the toast is painted."""
    w, h = v.image_size(png)
    dpi = dpi_of(png)
    return (dp(216, dpi), h - dp(30, dpi) - dp(70, dpi), w, h - dp(30, dpi))


def shot(doc, run, name):
    png = v.shot([v.winpath(v.fixture(doc)), "--run", run], name)
    v.check(png is not None, "%s --run %s: no screenshot (a box may have waited)" % (doc, run))
    return png


plain = shot("plain-3p.pdf", "1104", "plain.png")  # the hand tool: a command that shows nothing
props = shot("info-props.pdf", "1099", "props.png")
unsigned = shot("plain-3p.pdf", "1084", "unsigned.png")
unsigned2 = shot("a4-2p.pdf", "1084", "unsigned2.png")
signed = shot("sig-adbe.pdf", "1084", "signed.png")
if plain and props and unsigned and unsigned2 and signed:
    box = toast_box(plain)
    v.check(differing(props, plain, box) > 300, "properties: no toast")
    v.check(differing(unsigned, plain, box) > 300, "signatures of an unsigned file: no toast")
    # The same short text on any unsigned file, a different (the first signature's) text on a signed one.
    v.check(differing(unsigned, unsigned2, box) == 0, "signatures: unsigned files show different toasts")
    v.check(differing(signed, unsigned, box) > 300, "signatures of a signed file: the unsigned toast")
    # The first signature's text on one line runs much wider than the short notice.
    region = "%dx%d+%d+%d" % (box[2] - box[0], box[3] - box[1], box[0], box[1])
    v.check(v.mean(signed, region) < v.mean(unsigned, region) - 0.1, "signatures of a signed file: a short toast")
    v.check(v.mean(props, region) < v.mean(unsigned, region) - 0.1, "properties: a short toast")
v.finish()
