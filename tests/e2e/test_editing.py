"""Page editing tools end to end: ink, highlight, removing, replacing and moving existing content (replaced words
keep how their line was painted), moving and resizing, additions on pages that leave a clip or a soft mask in force,
checked in the saved files with qpdf, poppler and ImageMagick."""
import json
import os
import re
import subprocess
import varnel as v
from pictures import count_colour, crop

KEY = r"HKCU\Software\VarnelDesk\Settings"
SETTINGS = {"ZoomMode": 2, "ZoomPct": 100, "StartPane": 0, "Cols": 1, "Cover": 0, "Continuous": 1}
Z = 96 / 72  # view pixels per point at 100 %


def set_settings():
    for name, value in SETTINGS.items():
        subprocess.run([v.WINE, "reg", "add", KEY, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f"],
                       capture_output=True)


def clear_settings():
    for name in SETTINGS:
        subprocess.run([v.WINE, "reg", "delete", KEY, "/v", name, "/f"], capture_output=True)


def dp(value):
    return value  # 96 dpi


def page_origin(w, size, bar):
    """Top-left corner of the first page in the view of a w-pixel-wide window, and the page's pixel size;
    bar: a tool other than select and hand shows its option bar above the view."""
    view_left, view_top, view_right = 0, dp(38) + dp(42) + (dp(38) if bar else 0), w - dp(44)
    vw = view_right - view_left
    pw, ph = max(1, int(Z * size[0] + 0.5)), max(1, int(Z * size[1] + 0.5))
    content_w = 2 * dp(16) + pw
    left = view_left + dp(16) + (max(content_w, vw) - content_w) // 2
    return left, view_top + dp(12), pw, ph


class Page:
    """Maps page points of the first page to client pixels."""

    def __init__(self, w, size, bar=True):
        self.left, self.top, self.pw, self.ph = page_origin(w, size, bar)
        self.size = size

    def pt(self, x, y):
        return int(self.left + x * self.pw / self.size[0]), int(self.top + (self.size[1] - y) * self.ph / self.size[1])


def arg(p):
    return "%d,%d" % p


def drag(a, b):
    return "%d,%d,%d,%d" % (a[0], a[1], b[0], b[1])


def edit(doc, args, name):
    """Runs the program on doc with the given actions and saves the result; the QDF text of the result."""
    out = os.path.join(v.tmpdir(), name + ".pdf")
    v.run([v.winpath(doc), *args, "--saveto", v.winpath(out), "--shot", v.winpath(out + ".png")])
    if not v.check(os.path.exists(out), "%s: nothing saved" % name):
        return None, ""
    qdf = out + ".qdf"
    subprocess.run(["qpdf", "--qdf", "--object-streams=disable", out, qdf], check=True)
    with open(qdf, "rb") as f:
        return out, f.read().decode("latin-1")


def text(path):
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout


def render(path, name, page=1):
    out = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdftoppm", "-r", "60", "-f", str(page), "-l", str(page), "-png", "-singlefile", path, out],
                   check=True)
    return out + ".png"


def same_render(a, b, name, page=1, outside=()):
    """The two files' page renders alike; outside: page-point boxes (l, b, r, t) left out, painted white in both."""
    ra, rb = render(a, name + "-a", page), render(b, name + "-b", page)
    if outside:
        h = v.image_size(ra)[1]
        k = 60 / 72
        boxes = ["rectangle %d,%d %d,%d" % (l * k - 3, h - t * k - 3, r * k + 3, h - b * k + 3) for l, b, r, t in outside]
        for png in (ra, rb):
            subprocess.run(["convert", png, "-fill", "white", *sum((["-draw", d] for d in boxes), []), png], check=True)
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", ra, rb, "null:"], capture_output=True, text=True)
    differ = int(float(r.stderr.split()[0])) if r.stderr.split() else -1
    v.check(differ == 0, "%s: %d pixels differ from the input" % (name, differ))


def page_text(path, page=1):
    return subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), path, "-"], capture_output=True,
                          text=True).stdout


def images(path):
    """pdfimages -list rows: (page, width, height, object number)."""
    rows = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout.splitlines()[2:]
    return [(int(r.split()[0]), int(r.split()[3]), int(r.split()[4]), r.split()[10]) for r in rows if r.split()]


def word_box(path, word, page=1):
    """(xMin, yMin, xMax, yMax) of the first such word from pdftotext -bbox, or None."""
    out = subprocess.run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), path, "-"], capture_output=True,
                         text=True).stdout
    m = re.search(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">' + re.escape(word) + "<", out)
    return tuple(float(x) for x in m.groups()) if m else None


def render72(path, name, page=1):
    """The page at 72 dpi: one pixel per point."""
    out = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdftoppm", "-r", "72", "-f", str(page), "-l", str(page), "-png", "-singlefile", path, out],
                   check=True)
    return out + ".png"


def inked(png, box):
    """Pixels not white within the box (left, top, right, bottom), and the extent (left, top, width, height) of
    them in the picture, or None."""
    part = crop(png, box, "inked.png")
    count = subprocess.run(["convert", part, "-colorspace", "gray", "-threshold", "94%", "-format",
                            "%[fx:round(w*h*(1-mean))]", "info:"], capture_output=True, text=True).stdout
    extent = subprocess.run(["convert", part, "-fuzz", "6%", "-trim", "-format", "%w %h %X %Y", "info:"],
                            capture_output=True, text=True).stdout.split()
    w, h, x, y = (int(e) for e in extent) if len(extent) == 4 else (0, 0, 0, 0)
    return int(count or 0), ((box[0] + x, box[1] + y, w, h) if w > 1 else None)


def ink(png, box):
    """The darkest colour poppler drew in the page-point box (l, b, r, t) of a 60 dpi render: the ink of the text
    there."""
    h, k = v.image_size(png)[1], 60 / 72
    l, b, r, t = box
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % ((r - l) * k, (t - b) * k, l * k, h - t * k),
                          "-format", "%c", "histogram:info:-"], capture_output=True, text=True).stdout
    found = re.findall(r"\(\s*(\d+),\s*(\d+),\s*(\d+)", out)
    darkest = min((tuple(int(c) for c in f) for f in found), key=sum, default=(255, 255, 255))
    return darkest


def ext_gstate(path, name):
    """The ExtGState that the resources of the file's first page give the name (with its slash), references followed;
    {} for none."""
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", path], capture_output=True, text=True).stdout
    objs = json.loads(out)["qpdf"][1]

    def value(v):
        return objs.get("obj:" + v, {}).get("value") if isinstance(v, str) and v.endswith(" R") else v

    page = value(value(value(objs["trailer"]["value"]["/Root"])["/Pages"])["/Kids"][0])
    states = value((value(page.get("/Resources")) or {}).get("/ExtGState")) or {}
    return value(states.get(name)) or {}


def hued(png, box):
    """Pixels with a hue (a channel 80 above another) that poppler drew in the page-point box (l, b, r, t) of a
    60 dpi render."""
    h, k = v.image_size(png)[1], 60 / 72
    l, b, r, t = box
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % ((r - l) * k, (t - b) * k, l * k, h - t * k),
                          "-format", "%c", "histogram:info:-"], capture_output=True, text=True).stdout
    n = 0
    for count, r_, g_, b_ in re.findall(r"(\d+):\s*\(\s*(\d+),\s*(\d+),\s*(\d+)", out):
        c = (int(r_), int(g_), int(b_))
        n += int(count) if max(c) - min(c) > 80 else 0
    return n


NUM = r"(-?[\d.]+)"


def floats(s):
    return [float(x) for x in s.split()]


def near(values, expected, tol):
    return len(values) == len(expected) and all(abs(a - b) <= tol for a, b in zip(values, expected))


lift = v.fixture("edit-lift.pdf")
set_settings()
try:
    png = v.shot([v.winpath(lift)], "calibrate.png")
    if v.check(png, "no screenshot of the editing fixture"):
        W, H = v.image_size(png)
        P = Page(W, (612, 792))  # with a tool's option bar
        S = Page(W, (612, 792), bar=False)  # the select tool
        # The page's corner is where the formula says.
        v.check(v.pixel(png, S.left + 3, S.top + 3) == (255, 255, 255), "page corner not white")
        v.check(v.pixel(png, S.left - 2, S.top + 3) != (255, 255, 255), "page edge not where expected")

        # Ink: one stroked path in the first palette colour, width 2, round caps and joins.
        a, b = P.pt(300, 350), P.pt(450, 300)
        out, q = edit(lift, ["--run", "1034", "--drag", drag(a, b)], "ink")
        v.check(re.search(r"\.10196\d* \.10196\d* \.10196\d* RG", q), "ink: stroke colour 26,26,26 missing")
        v.check(re.search(r"\b2 w\b", q) and re.search(r"\b1 J\b", q) and re.search(r"\b1 j\b", q),
                "ink: width 2 with round caps and joins missing")
        strokes = re.findall(NUM + " " + NUM + r" m((?: [-\d.]+ [-\d.]+ l)+) S", q)
        v.check(len(strokes) == 1, "ink: %d stroked paths" % len(strokes))
        if strokes:
            v.check(near([float(strokes[0][0]), float(strokes[0][1])], [300, 350], 1), "ink: starts at %s,%s" %
                    strokes[0][:2])
        # A tap leaves a dot 0.1 pt long.
        out, q = edit(lift, ["--run", "1034", "--tap", arg(P.pt(400, 560))], "dot")
        dot = re.search(NUM + " " + NUM + " m " + NUM + " " + NUM + " l S", q)
        v.check(dot and abs(float(dot.group(3)) - float(dot.group(1)) - 0.1) < 0.01 and dot.group(2) == dot.group(4),
                "ink: no 0.1 pt dot")

        # A stroke, Rotate all pages, Undo: the rotation, the newest step, goes back and the stroke drawn before it
        # stays; two more Undo change nothing, and what the first took back does not return.
        for undos in (1, 3):
            name = "ink-rotate-undo%d" % undos
            out, q = edit(lift, ["--run", "1034", "--drag", drag(a, b), "--run", ",".join(["1048"] + ["1026"] * undos)],
                          name)
            v.check(not re.search(r"/Rotate [1-9]", q), "%s: the page is still turned" % name)
            strokes = re.findall(NUM + " " + NUM + r" m((?: [-\d.]+ [-\d.]+ l)+) S", q)
            v.check(len(strokes) == 1 and near([float(strokes[0][0]), float(strokes[0][1])], [300, 350], 1),
                    "%s: %d strokes, expected the one drawn" % (name, len(strokes)))

        # Rotate all pages, a stroke, Crop, then Undo: first the crop goes back, then the stroke, drawn after the
        # rotation, and only then the rotation.
        T = Page(W, (792, 612))  # the page turned
        for undos, turned, drawn in ((0, True, 1), (1, True, 1), (2, True, 0), (3, False, 0)):
            name = "rotate-ink-crop-undo%d" % undos
            out, q = edit(lift, ["--run", "1048,1034", "--drag", drag(T.pt(300, 350), T.pt(450, 300)),
                                 "--run", ",".join(["1106"] + ["1026"] * undos)], name)
            v.check(bool(re.search(r"/Rotate 90", q)) == turned, "%s: rotation %s" % (name, "lost" if turned else "kept"))
            cropped = bool(re.search(r"/CropBox", q))
            v.check(cropped == (undos == 0), "%s: crop box %s" % (name, "kept" if cropped else "lost"))
            strokes = re.findall(NUM + " " + NUM + r" m((?: [-\d.]+ [-\d.]+ l)+) S", q)
            v.check(len(strokes) == drawn, "%s: %d strokes, expected %d" % (name, len(strokes), drawn))

        # Highlight over two lines: yellow rectangles multiplied over the text; undo gives the input back.
        h1, h2 = P.pt(74, 504), P.pt(150, 490)
        out, q = edit(lift, ["--run", "1035", "--drag", drag(h1, h2)], "highlight")
        v.check(len(re.findall(r"1 \.92156\d* \.23529\d* rg", q)) == 2, "highlight: not two yellow rectangles")
        v.check(re.search(r"/BM /Multiply", q), "highlight: no Multiply blend mode")
        out, q = edit(lift, ["--run", "1035", "--drag", drag(h1, h2), "--run", "1026"], "highlight-undo")
        same_render(lift, out, "highlight-undo")

        # Delete with the edit tool: the line leaves the page and the file; nothing covers it, the rest of the page
        # (the band too) looks as before, and Undo gives the input back.
        for name, base, words in (("plain", 400, "Plain line here"), ("band", 622, "Band text")):
            key = ["--run", "1086", "--tap", arg(P.pt(100, base + 8)), "--key", "46"]
            out, q = edit(lift, key, "delete-" + name)
            v.check(words not in text(out), "delete %s: the text is still in the file" % name)
            v.check(len(re.findall(r" re f", q)) == 1, "delete %s: a rectangle was added" % name)
            same_render(lift, out, "delete-" + name, outside=[(70, base - 5, 240, base + 20)])
            out, q = edit(lift, key + ["--run", "1026"], "delete-%s-undo" % name)
            v.check(words in text(out), "delete %s, undo: the text did not come back" % name)
            same_render(lift, out, "delete-%s-undo" % name)

        # A line box holds one line, however tall a glyph of it stands: on entries of a reference card (10 pt words
        # at 12 pt leading, one show per word, the first line of each entry in 14 pt brackets) a tap on a word and
        # Delete take that line's words only; a double-click and a short word replace that line only, at its size.
        entries = v.fixture("edit-entries.pdf")
        was = page_text(entries).split()
        line = "[ print the value of it ]".split()
        kept = sorted(was)
        for w in line:
            kept.remove(w)
        at = arg(P.pt(125, 679))
        for name, actions, more in (("entries-delete", ["--tap", at, "--key", "46"], []),
                                    ("entries-replace", ["--dbl", at, "--type", "Go"], ["Go"])):
            out, q = edit(entries, ["--run", "1086", *actions], name)
            if not out:
                continue
            now = page_text(out).split()
            v.check(sorted(now) == sorted(kept + more), "%s: %d of %d words left, expected %d: %r"
                    % (name, len(now), len(was), len(kept + more), now))
            new = word_box(out, "Go") if more else None
            v.check(not more or (new and 5 < new[3] - new[1] < 20),
                    "%s: the new word stands at %s, not at the line's 10 pt" % (name, new))

        # Lift by dragging: the line itself moves, no copy of it and nothing left under a cover.
        start = P.pt(100, 408)
        out, q = edit(lift, ["--run", "1086", "--drag", drag(start, (start[0] + 40, start[1]))], "lift")
        v.check("/Subtype /Form" not in q, "lift: a form copy was added")
        v.check(text(out).count("Plain line here") == 1, "lift: text found %d times" % text(out).count("Plain line here"))
        moved = word_box(out, "Plain")
        if v.check(moved, "lift: the moved words are not found"):
            v.check(abs(moved[0] - (72 + 40 / Z)) < 2.5, "lift: words at x %s" % moved[0])
        same_render(lift, out, "lift", outside=[(70, 395, 270, 425)])
        out, q = edit(lift, ["--run", "1086", "--drag", drag(start, (start[0] + 40, start[1])), "--run", "1026"],
                      "lift-undo")
        same_render(lift, out, "lift-undo")
        # Lift by the handle, resize, one undo: the page as before. "Plain line here" in 20 pt Helvetica ends
        # near x 198.7 on its baseline at y 400; the handle reaches 12 px beyond that corner.
        corner = P.pt(198.7, 400)
        handle = (corner[0] + 3, corner[1] + 3)
        grab = ["--run", "1086", "--tap", arg(P.pt(100, 408)), "--drag", drag(handle, (handle[0] + 60, handle[1]))]
        out, q = edit(lift, grab, "lift-resize")
        grown = word_box(out, "Plain")
        v.check(grown and grown[3] - grown[1] > 1.2 * 20, "lift by the handle: the words were not enlarged: %s" % (grown,))
        v.check(text(out).count("Plain line here") == 1, "lift by the handle: text found more than once")
        out, q = edit(lift, grab + ["--run", "1026"], "lift-resize-undo")
        same_render(lift, out, "lift-resize-undo")

        # Content the user removes leaves the file: a line of a paragraph deleted and the heading replaced (the
        # paragraph's three lines are one text object in the file), the photo deleted or moved. The rest of the
        # page renders as before, the program's Find finds nothing where the line was, and Undo brings it all back.
        remove = v.fixture("edit-remove.pdf")
        line, heading, photo = P.pt(100, 629), P.pt(100, 708), P.pt(390, 468)
        typed = ["--run", "1086", "--tap", arg(line), "--key", "46", "--dbl", arg(heading), "--type", "Replaced"]
        out, q = edit(remove, typed, "remove-text")
        words = page_text(out)
        v.check("Secret line" not in words and "Heading six" not in words,
                "remove text: old text in the saved page: %r" % words)
        v.check("Replaced" in words and "First kept line" in words and "Last kept line" in words,
                "remove text: kept or new text missing: %r" % words)
        same_render(remove, out, "remove-text", outside=[(70, 620, 240, 640), (60, 690, 240, 735)])
        out, q = edit(remove, typed + ["--run", "1026,1026"], "remove-text-undo")
        v.check("Secret line" in page_text(out) and "Heading six" in page_text(out), "remove text, undo: text missing")
        same_render(remove, out, "remove-text-undo")
        first = os.path.join(v.tmpdir(), "remove-page1.pdf")  # the second page has the same words
        subprocess.run(["qpdf", remove, "--pages", remove, "1", "--", first], check=True)
        for query, hits in (("Secret", False), ("First kept", True)):
            png = v.shot([v.winpath(first), "--run", "1086", "--tap", arg(line), "--key", "46", "--find", query],
                         "remove-find-%s.png" % query.split()[0])
            if v.check(png, "remove, find %s: no screenshot" % query):
                lit = count_colour(png, (P.left, P.top, P.left + P.pw, P.top + P.ph), (255, 201, 135), 6)
                v.check((lit > 50) == hits, "remove, find %s: %d highlighted pixels" % (query, lit))

        out, q = edit(remove, ["--run", "1086", "--tap", arg(photo), "--key", "46"], "remove-photo")
        v.check(not [r for r in images(out) if r[0] == 1], "remove photo: pdfimages lists %s" % images(out))
        v.check(q.count("/Subtype /Image") == 0, "remove photo: an image stream is still in the file")
        same_render(remove, out, "remove-photo", outside=[(320, 420, 464, 516)])
        out, q = edit(remove, ["--run", "1086", "--tap", arg(photo), "--key", "46", "--run", "1026"], "remove-photo-undo")
        v.check(len([r for r in images(out) if r[0] == 1]) == 1, "remove photo, undo: %s" % images(out))
        same_render(remove, out, "remove-photo-undo")

        moving = ["--run", "1086", "--drag", drag(photo, (photo[0] + 80, photo[1]))]
        out, q = edit(remove, moving, "move-photo")
        on_page = [r for r in images(out) if r[0] == 1]
        v.check(len(on_page) == 1 and q.count("/Subtype /Image") == 1, "move photo: images %s" % images(out))
        # The photo's own placing stays; a translation of its own moves it.
        placed = re.search(r"q 144 0 0 96 320 420 cm\s+q 1 0 0 1 " + NUM + " " + NUM + r" cm /Ph Do Q", q)
        v.check(placed and abs(320 + 144 * float(placed.group(1)) - (320 + 80 / Z)) < 1.5 and
                abs(96 * float(placed.group(2))) < 1,
                "move photo: not at the new place: %s" % (placed.groups() if placed else None,))
        same_render(remove, out, "move-photo", outside=[(320, 420, 530, 516)])
        out, q = edit(remove, moving + ["--run", "1026"], "move-photo-undo")
        same_render(remove, out, "move-photo-undo")

        # A 300 x 250 pt picture cropped to 200 x 150 pt by a clip of its own on an A4 page, dragged 230 pt to the
        # right: Poppler draws as much of it at its new place as at its old one, and nothing stays behind.
        cropped = v.fixture("edit-clip.pdf")
        A4 = Page(W, (595, 842))
        grab = A4.pt(200, 575)
        out, q = edit(cropped, ["--run", "1086", "--drag", drag(grab, (grab[0] + round(230 * Z), grab[1]))],
                      "move-cropped")
        if out:
            band = (0, 842 - 700, 595, 842 - 450)  # the rows of the picture, at 72 dpi
            was, now = inked(render72(cropped, "cropped-before"), band), inked(render72(out, "cropped-after"), band)
            v.check(abs(now[0] - was[0]) <= 0.02 * was[0],
                    "move cropped: %d picture pixels shown after the move, %d before" % (now[0], was[0]))
            v.check(now[1] and abs(now[1][0] - (100 + 230)) <= 2 and abs(now[1][2] - 200) <= 2,
                    "move cropped: the picture shows at %s (left, top, width, height), not at x 330, 200 wide"
                    % (now[1],))
            same_render(cropped, out, "move-cropped", outside=[(95, 495, 535, 655)])

        # Beside an inline image the line goes too, and the image stays as it was.
        inline = os.path.join(v.tmpdir(), "remove-inline-in.pdf")
        subprocess.run(["qpdf", remove, "--pages", remove, "2", "--", inline], check=True)
        out, q = edit(inline, ["--run", "1086", "--tap", arg(line), "--key", "46"], "remove-inline")
        v.check("Secret line" not in page_text(out), "remove beside an inline image: the line is still there")
        v.check("ID \x00\x40\x80\xc0\xff\xc0\x80\x40 EI" in q, "remove beside an inline image: the image changed")
        same_render(inline, out, "remove-inline", outside=[(70, 620, 240, 640)])

        # Only the operators of the deleted line leave the content: colours keep their spaces (black text in K
        # alone, a spot colour, CalGray), the lines of a justified letter keep their word spacing.
        spaces = v.fixture("edit-spaces.pdf")
        out, q = edit(spaces, ["--run", "1086", "--tap", arg(P.pt(100, 664)), "--key", "46"], "remove-cmyk")
        words = page_text(out)
        v.check("Secret black line" not in words and "Black text kept below" in words, "remove cmyk: %r" % words)
        content = [c for c in re.findall(r"stream\n(.*?)endstream", q, re.S) if "Black text kept above" in c]
        if v.check(len(content) == 1, "remove cmyk: page content not found"):
            ops = content[0]
            v.check(all(w in ops for w in ("0 0 0 1 k", "1 0 0 0 k", "/Spot cs 1 scn", "/Gr cs 0.5 sc")) and
                    not re.search(r"\b(rg|RG)\b", ops), "remove cmyk: colours written again: %r" % ops)
        same_render(spaces, out, "remove-cmyk", outside=[(70, 655, 260, 676)])
        out, q = edit(spaces, ["--run", "1086", "--tap", arg(P.pt(100, 664)), "--key", "46", "--run", "1026"],
                      "remove-cmyk-undo")
        v.check("Secret black line" in page_text(out), "remove cmyk, undo: the line did not come back")
        same_render(spaces, out, "remove-cmyk-undo")
        # A line replaced by typing over it: the new words are set with the colour operators of the line, in its
        # own colour space (K alone, a spot colour whose space stays in the page's resources), and no RGB colour
        # comes in; poppler draws them in the line's ink.
        colours = v.fixture("edit-colours.pdf")

        def page_of(src, page, name):
            """Page `page` of `src` alone, in a file of its own."""
            single = os.path.join(v.tmpdir(), "%s-in.pdf" % name)
            subprocess.run(["qpdf", src, "--pages", src, str(page), "--", single], check=True)
            return single

        def first_content(q):
            """The content of page 1 of qpdf's QDF output, its white space folded."""
            return re.sub(r"\s+", " ", "".join(re.findall(r"%% Contents for page 1\n.*?stream\n(.*?)endstream", q,
                                                          re.S)))

        for page, name, ops in ((1, "cmyk", "0 0 0 1 k 0 0 0 1 K"), (2, "spot", "/Spot cs 1 scn /Spot CS 1 SCN")):
            single = page_of(colours, page, "replace-" + name)
            out, q = edit(single, ["--run", "1086", "--dbl", arg(P.pt(100, 705)), "--type", "New words"],
                          "replace-" + name)
            if not out:
                continue
            words = page_text(out)
            v.check("New words" in words and "Line to replace" not in words and "Kept line" in words,
                    "replace %s: %r" % (name, words))
            content = first_content(q)
            v.check(re.search(re.escape(ops) + r"\s+" + NUM + " " + NUM + " m", content) and
                    not re.search(r"\b(rg|RG)\b", content), "replace %s: the new words are set otherwise: %r"
                    % (name, content))
            v.check(name != "spot" or re.search(r"/ColorSpace\s*<<\s*/Spot\s", q),
                    "replace spot: the colour space left the page's resources")
            line = (70, 695, 200, 715)
            was = ink(render(single, "replace-%s-in" % name), line)
            now = ink(render(out, "replace-%s-out" % name), line)
            v.check(max(abs(a - b) for a, b in zip(was, now)) <= 24,
                    "replace %s: the new words are drawn in %s, the line was in %s" % (name, now, was))
            same_render(single, out, "replace-" + name, outside=[line])
        # A line at half opacity, one that overprints, one filled and stroked and one stroked only, each replaced,
        # typed again and moved 60 points down: the new words are painted as the line was, under its ExtGState (whose
        # resource stays on the page), with B or S painting in the line's stroke colour and width on the page; poppler
        # draws them as translucent as the line was, and stroked in its hue.
        for page, name, ops, painting, state in ((5, "half", "/Half gs 0 0 1 rg 0 G", "f", "/Half"),
                                                 (6, "overprint", "/Over gs 0 0 0 1 k 0 G", "f", "/Over"),
                                                 (7, "stroke", "1 j 0 0 0 1 k 1 0 0 0 K 0.8 w", "B", None),
                                                 (8, "outline", "0 g 0 1 1 0 K 0.8 w", "S", None)):
            single = page_of(colours, page, "paint-" + name)
            at, to = P.pt(100, 705), P.pt(100, 645)
            out, q = edit(single, ["--run", "1086", "--dbl", arg(at), "--type", "New words", "--dbl", arg(at),
                                   "--type", "Other words", "--drag", drag(at, to)], "paint-" + name)
            if not out:
                continue
            words = page_text(out)
            v.check("Other words" in words and "New words" not in words and "Line to replace" not in words,
                    "paint %s: %r" % (name, words))
            content = first_content(q)
            # The ExtGState may stand under a name of its own once the page holds another under its name.
            pattern = re.escape(ops).replace(re.escape((state or "-") + " gs"), re.escape(state or "-") + r"(_\d+)? gs")
            found = re.search(pattern + " " + NUM + " " + NUM + " m .*? h " + re.escape(painting) + " Q", content)
            v.check(found, "paint %s: the new words are painted otherwise: %r" % (name, content))
            used = state and found and state + (found.group(1) or "")
            v.check(not used or ext_gstate(single, state) == ext_gstate(out, used) != {},
                    "paint %s: the ExtGState %s is %r on the page, was %r" % (name, used, ext_gstate(out, used),
                                                                           ext_gstate(single, state)))
            was_png, now_png = render(single, "paint-%s-in" % name), render(out, "paint-%s-out" % name)
            line, moved = (70, 695, 200, 715), (70, 635, 200, 655)
            was, now = ink(was_png, line), ink(now_png, moved)
            # Where a thin stroke runs around a fill, the darkest pixel mixes the two as the glyphs' shapes have it.
            v.check(max(abs(a - b) for a, b in zip(was, now)) <= (48 if painting == "B" else 24),
                    "paint %s: the new words are drawn in %s, the line was in %s" % (name, now, was))
            v.check(2 * hued(now_png, moved) >= hued(was_png, line),
                    "paint %s: %d pixels of the words have a hue, %d of the line had" %
                    (name, hued(now_png, moved), hued(was_png, line)))
            same_render(single, out, "paint-" + name, outside=[line, moved])
        # After a watermark that leaves 30 % opacity in force (no q and Q around it), a black line replaced comes out
        # as dark as it was; a magenta line stroked only at 60 % stroke opacity, replaced and saved, then opened
        # again and typed over, is still stroked only, in magenta at its opacity.
        for page, name, painting in ((11, "watermark", "f"), (12, "watermark-stroke", "S")):
            single = page_of(colours, page, "paint-" + name)
            at = P.pt(100, 705)
            first, _ = edit(single, ["--run", "1086", "--dbl", arg(at), "--type", "New words"], "paint-" + name)
            if not first:
                continue
            out, q = edit(first, ["--run", "1086", "--dbl", arg(at), "--type", "Later words"], "paint-%s-2" % name)
            if not out:
                continue
            words = page_text(out)
            v.check("Later words" in words and "New words" not in words and "Line to replace" not in words,
                    "paint %s: %r" % (name, words))
            content = first_content(q)
            v.check(re.search(NUM + " " + NUM + " m .*? h " + painting + " Q", content),
                    "paint %s: the new words are not painted with %s: %r" % (name, painting, content))
            line = (70, 695, 200, 715)
            was_png = render(single, "paint-%s-in" % name)
            for step, path in (("replaced", first), ("typed again the next day", out)):
                now_png = render(path, "paint-%s-%s" % (name, step.split()[0]))
                was, now = ink(was_png, line), ink(now_png, line)
                v.check(max(abs(a - b) for a, b in zip(was, now)) <= 24,
                        "paint %s, %s: the new words are drawn in %s, the line was in %s" % (name, step, now, was))
                v.check(2 * hued(now_png, line) >= hued(was_png, line),
                        "paint %s, %s: %d pixels of the words have a hue, %d of the line had" %
                        (name, step, hued(now_png, line), hued(was_png, line)))
            same_render(single, out, "paint-" + name, outside=[line])
        letter = os.path.join(v.tmpdir(), "remove-letter-in.pdf")
        subprocess.run(["qpdf", spaces, "--pages", spaces, "2", "--", letter], check=True)
        out, q = edit(letter, ["--run", "1086", "--tap", arg(P.pt(100, 689)), "--key", "46"], "remove-letter")
        v.check("line two" not in page_text(out) and "line three" in page_text(out), "remove letter: %r" % page_text(out))
        v.check(all(w in q for w in ("0.8 Tw 0.1 Tc", "1.3 Tw", "0.6 Tw", "/Sh1 sh")), "remove letter: spacing lost")
        same_render(letter, out, "remove-letter", outside=[(70, 682, 260, 697)])

        # Columns of vertical writing, in a vertical font and sideways: the edit tool's click and Delete take the
        # column under the pointer and leave the others.
        vertical = v.fixture("edit-vertical.pdf")
        for page, at in ((1, (380, 670)), (2, (375, 660))):
            single = os.path.join(v.tmpdir(), "vertical-%d-in.pdf" % page)
            subprocess.run(["qpdf", vertical, "--pages", vertical, str(page), "--", single], check=True)
            out, q = edit(single, ["--run", "1086", "--tap", arg(P.pt(*at)), "--key", "46"], "vertical-%d" % page)
            if out:
                found = page_text(out).split()
                v.check("SECOND" not in found and all(w in found for w in ("FIRST", "THIRD", "FOURTH")),
                        "vertical page %d: the text left is %s" % (page, found))

        # Moving a selected stroke by 60 px moves it 60 / zoom points; the handle scales about the top-left corner.
        a, b = P.pt(300, 350), P.pt(450, 300)
        sa, sb = S.pt(300, 350), S.pt(450, 300)
        mid = ((sa[0] + sb[0]) // 2, (sa[1] + sb[1]) // 2)
        out, q = edit(lift, ["--run", "1034", "--drag", drag(a, b), "--run", "1038", "--drag",
                             drag(mid, (mid[0] + 60, mid[1]))], "move")
        m = re.search(r"1 0 0 1 " + NUM + " " + NUM + r" cm", q)
        if v.check(m, "move: no translation"):
            v.check(abs(float(m.group(1)) - 60 / Z) < 0.8 and abs(float(m.group(2))) < 0.8,
                    "move: moved by %s,%s" % m.groups())
        handle = (sb[0] + 5, sb[1] + 5)
        out, q = edit(lift, ["--run", "1034", "--drag", drag(a, b), "--run", "1038", "--tap", arg(mid), "--drag",
                             drag(handle, (handle[0] + (b[0] - a[0]) // 2, handle[1]))], "resize")
        m = re.search(NUM + " 0 0 " + NUM + " " + NUM + " " + NUM + r" cm", q)
        if v.check(m, "resize: no scale"):
            s, s2, e, f = (float(g) for g in m.groups())
            v.check(s == s2 and 1.3 < s < 1.7, "resize: scale %s" % s)
            ax, ay = e / (1 - s), f / (1 - s)
            v.check(abs(ax - 299) < 2.5 and abs(ay - 351) < 2.5, "resize: fixed point %.1f,%.1f" % (ax, ay))

    # On a page turned by 90 degrees the lifted copy is an image.
    rotated = os.path.join(v.CORPUS, "rotated-pages-20p.pdf")
    if os.path.exists(rotated):
        single = os.path.join(v.tmpdir(), "rotate90.pdf")
        subprocess.run(["qpdf", rotated, "--pages", rotated, "4", "--", single], check=True)
        png = v.shot([v.winpath(single)], "rotated.png")
        if v.check(png, "no screenshot of the rotated page"):
            R = Page(v.image_size(png)[0], (792, 612))  # the edit tool's option bar
            # pdftotext: the word "Original" at x 716..730, y 72..122 from the top of the turned page.
            start = R.pt(723, 612 - 97)
            out, q = edit(single, ["--run", "1086", "--drag", drag(start, (start[0] + 40, start[1]))], "lift-rotated")
            v.check(len(images(out)) == len(images(single)) and "/Subtype /Form" not in q, "rotated lift: a copy was added")
            v.check(text(out).count("Original") == 1, "rotated lift: text found %d times" % text(out).count("Original"))
    # A scan whose recognised text lies invisible over its picture: the heading dragged 100 px down, or picked and
    # deleted, with the edit tool either changes what the page shows or changes nothing, never the text layer alone.
    scan = os.path.join(v.CORPUS, "image-jbig2-jpx-ocr-6p.pdf")
    if os.path.exists(scan):
        pages = int(re.search(r"Pages:\s+(\d+)", subprocess.run(["pdfinfo", scan], capture_output=True,
                                                                  text=True).stdout).group(1))
        found = next(((n, word_box(scan, "SIEGE", n)) for n in range(1, pages + 1) if word_box(scan, "SIEGE", n)),
                     None)
        if v.check(found, "scan: the heading is not in its text layer"):
            n, box = found
            single = os.path.join(v.tmpdir(), "scan-page.pdf")
            subprocess.run(["qpdf", scan, "--pages", scan, str(n), "--", single], check=True)
            size = [float(x) for x in re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", subprocess.run(
                ["pdfinfo", single], capture_output=True, text=True).stdout).groups()]
            png = v.shot([v.winpath(single)], "scan.png")
            if v.check(png, "no screenshot of the scan"):
                C = Page(v.image_size(png)[0], size)
                at = C.pt((box[0] + box[2]) / 2, size[1] - (box[1] + box[3]) / 2)
                for name, actions in (("drag", ["--drag", drag(at, (at[0], at[1] + 100))]),
                                      ("delete", ["--tap", arg(at), "--key", "46"])):
                    out, q = edit(single, ["--run", "1086", *actions], "scan-" + name)
                    if not out:
                        continue
                    ra, rb = render(single, "scan-%s-a" % name), render(out, "scan-%s-b" % name)
                    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", ra, rb, "null:"],
                                       capture_output=True, text=True)
                    differ = int(float(r.stderr.split()[0])) if r.stderr.split() else -1
                    heading = word_box(out, "SIEGE")
                    layer_same = heading and all(abs(a - b) < 0.5 for a, b in zip(heading, box)) and \
                        page_text(out) == page_text(single)
                    v.check(differ > 0 or layer_same,
                            "scan %s: the page looks the same (%d pixels differ) but its text layer changed: heading "
                            "at %s, was at %s" % (name, differ, heading, box))

    # A line drawn turned on a landscape page made as /Rotate 90, so that it reads upright, and a label turned on an
    # upright page, each typed over: pdftotext finds the new words where the line started, as thick across their
    # run as its words were (not laid out unturned and 200 points tall), and the old words gone.
    turned = v.fixture("edit-turned.pdf")
    for page, shown, name, start in ((6, (792, 612), "turned-landscape", 0), (2, (612, 792), "turned-label", 3)):
        single = os.path.join(v.tmpdir(), name + "-in.pdf")
        subprocess.run(["qpdf", turned, "--pages", turned, str(page), "--", single], check=True)
        old = word_box(single, "Sideways")
        png = v.shot([v.winpath(single)], name + ".png")
        if not v.check(old and png, "%s: no line %s or no screenshot" % (name, old)):
            continue
        T = Page(v.image_size(png)[0], shown)
        at = T.pt((old[0] + old[2]) / 2, shown[1] - (old[1] + old[3]) / 2)
        out, q = edit(single, ["--run", "1086", "--dbl", arg(at), "--type", "Fresh words"], name)
        if not out:
            continue
        words = page_text(out)
        v.check("Fresh words" in words and "Sideways" not in words and "Kept line" in words, "%s: %r" % (name, words))
        new = word_box(out, "Fresh")
        if v.check(new, "%s: the new words are not found" % name):
            # Across the run poppler's box spans the font's ascent and descent, which in the program's font
            # reach further than in Helvetica.
            thick, was = min(new[2] - new[0], new[3] - new[1]), min(old[2] - old[0], old[3] - old[1])
            v.check(0.8 * was < thick < 1.5 * was and abs(new[start] - old[start]) < 4,
                    "%s: the new words lie at %s, the line was at %s" % (name, new, old))

    # Pages whose content leaves a clip (in a q never closed) or a soft mask in force: typed words at the right, a
    # stamp, page numbers and a watermark are drawn in the saved file as on the page that leaves nothing in force,
    # poppler reads it without a word, and the band the page draws along its top is as it was.
    state = v.fixture("edit-open-state.pdf")
    pages = {}
    for page, name in ((1, "plain"), (2, "open-clip"), (3, "soft-mask")):
        pages[name] = os.path.join(v.tmpdir(), "state-%s-in.pdf" % name)
        subprocess.run(["qpdf", state, "--pages", state, str(page), "--", pages[name]], check=True)
    band, below = (0, 740, 612, 792), (0, 0, 612, 738)
    if png:  # the text tool is placed on the calibrated page
        routes = (("typed", ["--run", "1033", "--tap", arg(P.pt(380, 500)), "--type", "Typed words"]),
                  ("stamp", ["--run", "7100"]), ("numbers", ["--run", "1061"]), ("watermark", ["--run", "1062"]))
        for route, args in routes:
            plain, _ = edit(pages["plain"], args, "state-plain-" + route)
            for name in ("open-clip", "soft-mask"):
                out, _ = edit(pages[name], args, "state-%s-%s" % (name, route))
                if not (plain and out):
                    continue
                errors = []
                for cmd in (["pdftotext", out, "-"], ["pdftoppm", "-r", "20", "-png", out, out[:-4] + "-quiet"]):
                    errors += subprocess.run(cmd, capture_output=True, text=True).stderr.splitlines()
                v.check(errors == [], "%s, %s: poppler reports %s" % (name, route, errors))
                same_render(plain, out, "state-%s-%s-added" % (name, route), outside=[band])
                same_render(pages[name], out, "state-%s-%s-band" % (name, route), outside=[below])
finally:
    clear_settings()

v.finish()
