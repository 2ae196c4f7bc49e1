"""Page numbers, header and footer, watermark: where the ink lands on the saved pages."""
import os
import subprocess
import varnel as v


def gray(pdf, page, dpi):
    """(width, height, bytes) of a page rendered in gray by pdftoppm (crop box and /Rotate applied)."""
    base = os.path.join(v.tmpdir(), "render")
    subprocess.run(["pdftoppm", "-cropbox", "-gray", "-r", str(dpi), "-f", str(page), "-l", str(page), "-singlefile", pdf, base],
                   check=True)
    data = open(base + ".pgm", "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:  # P5, width, height, maximum
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h]


def ink(img, box, level=200):
    """Bounding box (left, top, right, bottom) in pixels of pixels darker than level inside box; None when none."""
    w, h, px = img
    l, t, r, b = (max(0, int(box[0])), max(0, int(box[1])), min(w, int(box[2])), min(h, int(box[3])))
    xs, ys = [], []
    for y in range(t, b):
        row = px[y * w + l:y * w + r]
        for x, value in enumerate(row):
            if value < level:
                xs.append(l + x)
                ys.append(y)
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1) if xs else None


def differing_rows(a, b):
    """Rows (top-down) in which two same-sized renderings differ, and the columns where they do."""
    w, h, pa = a
    rows, cols = set(), set()
    pb = b[2]
    for y in range(h):
        ra, rb = pa[y * w:(y + 1) * w], pb[y * w:(y + 1) * w]
        if ra != rb:
            rows.add(y)
            cols.update(x for x in range(w) if ra[x] != rb[x])
    return rows, cols


def stamp(fixture, run, name):
    out = os.path.join(v.tmpdir(), name)
    v.shot([v.winpath(v.fixture(fixture)), "--run", run, "--saveto", v.winpath(out)], name + ".png")
    return out if v.check(os.path.exists(out), "%s --run %s: nothing saved" % (fixture, run)) else None


MM10 = 72 / 25.4 * 10  # points, and pixels at 72 dpi

# Page numbers: only a band around y = 22 pt at the bottom centre changes; with undo nothing does.
src = v.fixture("plain-3p.pdf")
numbered = stamp("plain-3p.pdf", "1061", "numbers.pdf")
if numbered:
    for page in (1, 3):
        rows, cols = differing_rows(gray(src, page, 72), gray(numbered, page, 72))
        v.check(rows and min(rows) >= 792 - 36 and max(rows) <= 792 - 20,
                "page numbers, page %d: rows %s changed" % (page, sorted(rows)[:3] + sorted(rows)[-3:]))
        v.check(cols and abs((min(cols) + max(cols)) / 2 - 306) < 3 and max(cols) - min(cols) < 60,
                "page numbers, page %d: columns %s..%s changed" % (page, min(cols or [0]), max(cols or [0])))
    a, b = (os.path.join(v.tmpdir(), n) for n in ("src.png", "numbered.png"))
    subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", numbered, b[:-4]], check=True)
    subprocess.run(["pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", "-png", src, a[:-4]], check=True)
    ae = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True).stderr
    v.check(int(float(ae.split()[0])) > 0, "page numbers: no pixel changed (%s)" % ae)
undone = stamp("plain-3p.pdf", "1061,1026", "numbers-undone.pdf")
if undone:
    for page in (1, 2, 3):
        rows, _ = differing_rows(gray(src, page, 72), gray(undone, page, 72))
        v.check(not rows, "page numbers undone, page %d: %d rows differ" % (page, len(rows)))

# Header and footer (quiet: <file> left, <date> right, <page> / <pages> centred below), 10 mm in.
for fixture in ("a4-2p.pdf", "rotated-a4-4p.pdf", "cropbox-a4.pdf"):
    out = stamp(fixture, "1107", "hf-" + fixture)
    if not out:
        continue
    count = int(next(l.split()[1] for l in subprocess.run(["pdfinfo", out], capture_output=True, text=True)
                     .stdout.splitlines() if l.startswith("Pages:")))
    for page in range(1, count + 1):
        img = gray(out, page, 72)
        w, h, _ = img
        what = "%s page %d" % (fixture, page)
        left = ink(img, (0, 0, w / 2, MM10 + 20))
        right = ink(img, (w / 2, 0, w, MM10 + 20))
        foot = ink(img, (w / 4, h - MM10 - 20, 3 * w / 4, h))
        # Header texts sit 10 mm below the displayed top, read along it (wider than tall), and keep 10 mm
        # from the sides; the footer is centred 10 mm above the displayed bottom.
        for name, box in (("left header", left), ("right header", right), ("footer", foot)):
            if v.check(box is not None, "%s: no %s" % (what, name)):
                v.check(box[2] - box[0] > 1.5 * (box[3] - box[1]), "%s: %s %s does not run across" % (what, name, box))
        if left:
            v.check(abs(left[0] - MM10) <= 2 and abs(left[1] - MM10) <= 3, "%s: left header at %s" % (what, left))
        if right:
            v.check(abs(w - right[2] - MM10) <= 2 and abs(right[1] - MM10) <= 3, "%s: right header at %s" % (what, right))
        if foot:
            v.check(abs(h - foot[3] - MM10) <= 3 and abs((foot[0] + foot[2]) / 2 - w / 2) <= 2,
                    "%s: footer at %s" % (what, foot))

def page_count(pdf):
    return int(next(l.split()[1] for l in subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
                    .stdout.splitlines() if l.startswith("Pages:")))


def added_ink(before, after):
    """Bounding box (left, top, right, bottom) of the pixels that changed, and the set of them; None when none."""
    w, h, pa = before
    pb = after[2]
    changed = {(i % w, i // w) for i in range(w * h) if pa[i] != pb[i]}
    if not changed:
        return None, changed
    xs, ys = [x for x, _ in changed], [y for _, y in changed]
    return (min(xs), min(ys), max(xs) + 1, max(ys) + 1), changed


# Page numbers and the watermark on turned and cropped pages, as the pages are displayed: the number sits
# 22 pt above the bottom edge of the visible area, centred and reading across; the watermark is centred
# and rises to the right.
for fixture in ("rotated-a4-4p.pdf", "cropbox-a4.pdf", "cropbox-rotated-a4.pdf"):
    src = v.fixture(fixture)
    numbered = stamp(fixture, "1061", "numbers-" + fixture)
    marked = stamp(fixture, "1062", "watermark-" + fixture)
    for page in range(1, page_count(src) + 1):
        what = "%s page %d" % (fixture, page)
        before = gray(src, page, 72)
        w, h, _ = before
        if numbered:
            box, _ = added_ink(before, gray(numbered, page, 72))
            if v.check(box is not None, "%s: no page number" % what):
                v.check(box[2] - box[0] > 1.5 * (box[3] - box[1]), "%s: page number %s does not run across" % (what, box))
                v.check(abs(h - box[3] - 22) <= 2, "%s: page number %s is not 22 pt above the bottom" % (what, box))
                v.check(abs((box[0] + box[2]) / 2 - w / 2) <= 2, "%s: page number %s is not centred" % (what, box))
        if marked:
            box, changed = added_ink(before, gray(marked, page, 72))
            if v.check(box is not None, "%s: no watermark" % what):
                v.check(abs((box[0] + box[2]) / 2 - w / 2) < 8 and abs((box[1] + box[3]) / 2 - h / 2) < 8,
                        "%s: watermark %s is not centred" % (what, box))
                # Rising to the right: ink in the top-right and bottom-left corners of its box, none in the others.
                side = min(box[2] - box[0], box[3] - box[1]) // 5
                corners = {name: sum(1 for x, y in changed if x0 <= x < x0 + side and y0 <= y < y0 + side)
                           for name, x0, y0 in (("top left", box[0], box[1]), ("top right", box[2] - side, box[1]),
                                                ("bottom left", box[0], box[3] - side),
                                                ("bottom right", box[2] - side, box[3] - side))}
                v.check(corners["top right"] and corners["bottom left"] and not corners["top left"]
                        and not corners["bottom right"], "%s: watermark does not rise to the right: %s" % (what, corners))

# Watermark (quiet: CONFIDENTIAL): light gray ink across the centre, rising to the right.
src = v.fixture("a4-2p.pdf")
marked = stamp("a4-2p.pdf", "1062", "watermark.pdf")
if marked:
    img = gray(marked, 2, 72)
    w, h, px = img
    box = ink(img, (0, 150, w, h - 100), level=250)
    if v.check(box, "watermark: no ink"):
        v.check(abs((box[0] + box[2]) / 2 - w / 2) < 8 and abs((box[1] + box[3]) / 2 - h / 2) < 8,
                "watermark: ink %s is not centred" % (box,))
        v.check(box[2] - box[0] <= 0.8 * w + 2, "watermark wider than 80 %%: %s" % (box,))
        values = [px[y * w + x] for y in range(box[1], box[3]) for x in range(box[0], box[2])]
        darkest = min(values)
        v.check(190 <= darkest <= 240, "watermark: darkest ink %d is not light gray" % darkest)
v.finish()
