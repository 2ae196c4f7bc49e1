"""Page editing tools end to end: ink, highlight, covering and lifting existing content, moving and resizing,
checked in the saved files with qpdf, poppler and ImageMagick."""
import os
import re
import subprocess
import varnel as v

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


def same_render(a, b, name, page=1):
    ra, rb = render(a, name + "-a", page), render(b, name + "-b", page)
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "3%", ra, rb, "null:"], capture_output=True, text=True)
    differ = int(float(r.stderr.split()[0])) if r.stderr.split() else -1
    v.check(differ == 0, "%s: %d pixels differ from the input" % (name, differ))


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

        # Delete with the edit tool: a cover in the colour just outside the box; the text stays in the file.
        for name, base, colour in (("plain", 400, (1, 1, 1)), ("band", 622, (0.2, 0.502, 0.8))):
            out, q = edit(lift, ["--run", "1086", "--tap", arg(P.pt(100, base + 8)), "--key", "46"], "cover-" + name)
            cover = re.search(r"gs q " + " ".join([NUM] * 3) + r" rg [^\n]*?" + " ".join([NUM] * 4) + " re f", q)
            # The rectangle follows the graphics state the program's own content starts with.
            if v.check(cover, "cover %s: no filled rectangle" % name):
                g = [float(x) for x in cover.groups()]
                v.check(near(g[:3], colour, 0.01), "cover %s: colour %s" % (name, g[:3]))
                x0, y0, w, h = g[3:]
                # Glyph bounds of 20 pt Helvetica capitals from x 72 on the baseline, grown by 0.4 pt.
                v.check(71 < x0 < 74.5 and base - 1 < y0 < base and base + 14 < y0 + h < base + 16,
                        "cover %s: rectangle %s" % (name, g[3:]))
            words = "Plain line here" if name == "plain" else "Band text"
            v.check(words in text(out), "cover %s: the text is gone from the file" % name)

        # Lift by dragging: a form copy marked with an empty replacement text; the words are found once.
        start = P.pt(100, 408)
        out, q = edit(lift, ["--run", "1086", "--drag", drag(start, (start[0] + 40, start[1]))], "lift")
        v.check(re.search(r"/Span <<\s*/ActualText\s*\(\)\s*>> BDC", q), "lift: no Span with empty ActualText")
        v.check(re.search(r"/Subtype /Form", q), "lift: no form XObject")
        v.check(text(out).count("Plain line here") == 1, "lift: text found %d times" % text(out).count("Plain line here"))
        moved = re.search(r"BDC\nq 1 0 0 1 " + NUM + " " + NUM + " cm /FX", q)
        if v.check(moved, "lift: the copy is not placed with a translation"):
            v.check(abs(float(moved.group(1)) - (72 - 0.8 + 40 / Z)) < 2.5, "lift: copy at x %s" % moved.group(1))
        out, q = edit(lift, ["--run", "1086", "--drag", drag(start, (start[0] + 40, start[1])), "--run", "1026"],
                      "lift-undo")
        same_render(lift, out, "lift-undo")
        # Lift by the handle, resize, one undo: the page as before. "Plain line here" in 20 pt Helvetica ends
        # near x 198.7 on its baseline at y 400; the handle reaches 12 px beyond that corner.
        corner = P.pt(198.7, 400)
        handle = (corner[0] + 3, corner[1] + 3)
        grab = ["--run", "1086", "--tap", arg(P.pt(100, 408)), "--drag", drag(handle, (handle[0] + 60, handle[1]))]
        out, q = edit(lift, grab, "lift-resize")
        m = re.search(r"BDC\nq " + NUM + " 0 0 " + NUM + " " + NUM + " " + NUM + " cm /FX", q)
        v.check(m and float(m.group(1)) > 1.2, "lift by the handle: the copy was not enlarged")
        out, q = edit(lift, grab + ["--run", "1026"], "lift-resize-undo")
        same_render(lift, out, "lift-resize-undo")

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
            v.check(q.count("/Subtype /Image") == 1 and "/Subtype /Form" not in q, "rotated lift: not an image copy")
            v.check(text(out).count("Original") == 1, "rotated lift: text found %d times" % text(out).count("Original"))
finally:
    clear_settings()

v.finish()
