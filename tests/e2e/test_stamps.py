"""Stamps and drawn signatures placed by automation runs, read back from the saved file's content."""
import os
import subprocess
import varnel as v
from pdf_paths import paths, near

GREEN = (22, 128, 61)
INK = (20, 30, 110)


def placed(fixture, *args, name="out.pdf"):
    out = os.path.join(v.tmpdir(), name)
    if os.path.exists(out):
        os.remove(out)
    # --shot makes the run quiet and ends it: the picker is not shown, the sample signature is placed at once.
    shot = out[:-4] + ".png"
    v.run([v.winpath(fixture), *args, "--saveto", v.winpath(out), "--shot", v.winpath(shot)])
    return out if v.check(os.path.exists(out), "%s %s wrote no file" % (fixture, args)) else None


def stamp_parts(pdf, colour):
    """(outer frame, inner frame, filled text paths) of the stamp in that colour."""
    ps = paths(pdf)
    frames = sorted([p for p in ps if p.stroked and p.stroke_rgb == colour and p.rects], key=lambda p: -p.width)
    texts = [p for p in ps if p.filled and p.fill_rgb == colour]
    return frames, texts


def frame_edges(p):
    """(left, bottom, right, top) of a frame's rectangle (without the line width)."""
    xs = [c[0] for c in p.rects[0]]
    ys = [c[1] for c in p.rects[0]]
    return min(xs), min(ys), max(xs), max(ys)


a4 = v.fixture("a4-1p.pdf")

# APPROVED: two stroked rectangles 4 points apart, widths 2.4 and 0.8, the label inside, centred.
out = placed(a4, "--run", "7100")
if out:
    frames, texts = stamp_parts(out, GREEN)
    if v.check(len(frames) == 2 and len(texts) == 1, "7100: frames %d, label paths %d" % (len(frames), len(texts))):
        outer, inner = frame_edges(frames[0]), frame_edges(frames[1])
        v.check(near(frames[0].width, 2.4, 0.01) and near(frames[1].width, 0.8, 0.01),
                "frame widths %.2f %.2f" % (frames[0].width, frames[1].width))
        v.check(all(near(inner[k], outer[k] + (4 if k < 2 else -4), 0.01) for k in range(4)),
                "inner frame 4 points inside: %s %s" % (outer, inner))
        label = texts[0].box
        v.check(near((outer[0] + outer[2]) / 2, 595 / 2, 0.5), "stamp centred on the view's centre line")
        v.check(near((label[0] + label[2]) / 2, (outer[0] + outer[2]) / 2, 0.05), "label centred")
        v.check(near(outer[2] - outer[0], label[2] - label[0] + 28, 0.05), "frame 28 wider than the label")
        v.check(near(label[1] - outer[1], 11, 0.05), "label bottom 11 above the frame's")
        english_width = label[2] - label[0]

# With name and date: the date line 9 points above the frame's bottom; the frame 28 wider than the wider line.
out = placed(v.fixture("a4-1p.pdf"), "--run", "7203", name="dated.pdf")
if out:
    red = (200, 30, 30)
    frames, texts = stamp_parts(out, red)
    if v.check(len(frames) == 2 and len(texts) == 2, "7203: frames %d, text paths %d" % (len(frames), len(texts))):
        outer = frame_edges(frames[0])
        date, label = sorted(texts, key=lambda p: p.box[1])
        v.check(near(date.box[1] - outer[1], 9, 0.05), "date line 9 above the bottom: %.2f" % (date.box[1] - outer[1]))
        wider = max(date.size()[0], label.size()[0])
        v.check(near(outer[2] - outer[0], wider + 28, 0.05), "frame 28 wider than the wider line")
        v.check(date.size()[1] < label.size()[1], "the date line is the smaller text")

# Thai interface: the Thai label, narrower than APPROVED's.
out = placed(a4, "--lang", "th", "--run", "7100", name="thai.pdf")
if out:
    frames, texts = stamp_parts(out, GREEN)
    if v.check(len(texts) == 1, "Thai stamp label"):
        v.check(abs(texts[0].size()[0] - english_width) > 5, "Thai label differs from APPROVED")

# Rotated pages: the stamp shows upright (wider than high once the page's rotation is applied).
rotated = [v.fixture("a4-rotate%d.pdf" % r) for r in (90, 180, 270)]
corpus = os.path.join(v.CORPUS, "rotated-pages-20p.pdf")
if os.path.exists(corpus):
    rotated.append(corpus)
for i, doc in enumerate(rotated):
    out = placed(doc, "--run", "7100", name="rot%d.pdf" % i)
    if not out:
        continue
    png = os.path.join(v.tmpdir(), "rot%d" % i)
    subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", out, png], check=True)
    box = subprocess.run(["convert", png + ".png", "-fill", "white", "+opaque", "rgb(22,128,61)", "-trim",
                          "-format", "%w %h", "info:"], capture_output=True, text=True).stdout.split()
    if v.check(len(box) == 2, "%s: stamp pixels found" % doc):
        w, h = int(box[0]), int(box[1])
        v.check(w > 2 * h, "%s: stamp upright as shown (%dx%d)" % (os.path.basename(doc), w, h))

# The demo places its sample signature directly: one path in (20, 30, 110), 30% of an A4 page wide.
out = placed(a4, "--demo", name="demo.pdf")
if out:
    ink = [p for p in paths(out) if p.stroked and p.stroke_rgb == INK]
    if v.check(len(ink) == 1, "one signature path, found %d" % len(ink)):
        sig = ink[0]
        v.check(near(sig.width, 2.2 * 178.5 / 180, 0.01), "stroke about 2.18 pt: %.3f" % sig.width)
        v.check(near(sig.size()[0], 178.5, 0.5), "178.5 pt wide: %.2f" % sig.size()[0])

v.finish()
