"""Page view pictures: every view mode in both themes, the start page, tooltips and failed loads, checked
against the layout formulas with pixel probes."""
import os
import shutil
import subprocess
import varnel as v

KEY = r"HKCU\Software\VarnelDesk\Settings"
VALUES = ["Cols", "Cover", "Continuous", "StartPane", "ZoomMode", "ZoomPct", "Recent", "FsBg"]

BG = {"light": (233, 235, 239), "dark": (28, 29, 32)}
FRAME = {"light": (196, 200, 208), "dark": (12, 12, 14)}
WHITE = (255, 255, 255)
ACCENT = {"light": (79, 70, 229), "dark": (140, 150, 255)}


def settings(**values):
    """Sets the given settings and removes the other values this test uses, in one registry import."""
    lines = ["Windows Registry Editor Version 5.00", "", "[%s]" % KEY.replace("HKCU", "HKEY_CURRENT_USER")]
    for name in VALUES:
        if name not in values:
            lines.append('"%s"=-' % name)
        elif isinstance(values[name], str):
            lines.append('"%s"="%s"' % (name, values[name]))
        else:
            lines.append('"%s"=dword:%08x' % (name, values[name]))
    path = os.path.join(v.tmpdir(), "settings.reg")
    with open(path, "w", encoding="utf-16") as f:
        f.write("\r\n".join(lines) + "\r\n")
    for _ in range(5):
        subprocess.run([v.WINE, "reg", "import", v.winpath(path)], capture_output=True)
        out = subprocess.run([v.WINE, "reg", "query", KEY], capture_output=True, text=True).stdout
        if all(name in out for name in values):
            return
    v.fail("could not set %s" % values)


GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden", "view")


def like_golden(png, name):
    """The picture matches the reviewed one within a small tolerance (VARNEL_UPDATE_GOLDEN=1 rewrites it)."""
    ref = os.path.join(GOLDEN, name)
    if os.environ.get("VARNEL_UPDATE_GOLDEN"):
        os.makedirs(GOLDEN, exist_ok=True)
        shutil.copy(png, ref)
        return
    if not v.check(os.path.exists(ref), "no reference picture " + name):
        return
    if not v.check(v.image_size(png) == v.image_size(ref), "%s: size differs from the reference" % name):
        return
    r = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", png, ref, "null:"], capture_output=True, text=True)
    differ = int(float(r.stderr.split()[0])) if r.stderr.split() else -1
    w, h = v.image_size(png)
    v.check(0 <= differ <= w * h // 400, "%s: %d pixels differ from the reference" % (name, differ))


def dp(value, dpi):
    """A 96-dpi design measure at the given dpi, rounded as MulDiv rounds."""
    return (value * dpi + 48) // 96


def view_rect(w, h, pane, dpi=96):
    """The page view of a window with a document: below tab bar and toolbar, above the status bar."""
    return (dp(260, dpi) if pane else 0, dp(38, dpi) + dp(42, dpi), w - dp(44, dpi), h - dp(30, dpi))


def page_rects(view, sizes, cols=1, cover=False, continuous=True, mode=0, pct=100, cur=0, dpi=96):
    """Device rectangles (left, top, right, bottom) of the pages, unscrolled."""
    vw, vh = view[2] - view[0], view[3] - view[1]
    mx, my, gap = dp(16, dpi), dp(12, dpi), dp(4, dpi)
    n = len(sizes)

    def row(p):
        return p if cols != 2 else ((p + 1) // 2 if cover else p // 2)

    def left_col(p):
        return p % 2 == 1 if cover else p % 2 == 0

    avail = vw - dp(120, dpi)
    if cols == 2:
        avail = (avail - gap) // 2
    cur_row = row(cur)
    if mode == 0:
        z = avail / max(s[0] for s in sizes)
    elif mode == 1:
        rw = max(s[0] for i, s in enumerate(sizes) if row(i) == cur_row)
        rh = max(s[1] for i, s in enumerate(sizes) if row(i) == cur_row)
        z = min((vh - 2 * my) / rh, avail / rw)
    else:
        z = dpi * pct / 100 / 72
    z = min(max(z, 0.1), 12)
    pw = [max(1, int(z * s[0] + 0.5)) for s in sizes]
    ph = [max(1, int(z * s[1] + 0.5)) for s in sizes]
    shown = [continuous or row(i) == cur_row for i in range(n)]
    maxw = max([pw[i] for i in range(n) if shown[i]] + [1])
    content_w = 2 * mx + (2 * maxw + gap if cols == 2 else maxw)
    rects = [None] * n
    y, i = my, 0
    while i < n:
        r, j = row(i), i
        while j < n and row(j) == r:
            j += 1
        rh = max(ph[i:j])
        if shown[i]:
            if not continuous:
                y = max(my, (vh - rh) // 2)
            for p in range(i, j):
                if cols != 2:
                    x = mx + (maxw - pw[p]) // 2
                elif left_col(p):
                    x = mx + maxw - pw[p]
                else:
                    x = mx + maxw + gap
                left = view[0] + x + (max(content_w, vw) - content_w) // 2
                top = view[1] + y + (rh - ph[p]) // 2
                rects[p] = (left, top, left + pw[p], top + ph[p])
            y += rh + my
        i = j
    return rects


def near(a, b, tol=6):
    return all(abs(x - y) <= tol for x, y in zip(a, b))


def check_page(png, rect, view, theme, what, dpi=96):
    left, top, right, bottom = rect
    mid = min((top + bottom) // 2, view[3] - 20)
    v.check(near(v.pixel(png, left + 3, top + 3), WHITE), "%s: page corner not white at %d,%d" % (what, left, top))
    if left - 4 > view[0] + dp(56, dpi):  # the floating tool strip covers the view's left edge
        v.check(near(v.pixel(png, left - 1, mid), FRAME[theme], 2), "%s: no frame left of %d" % (what, left))
        v.check(near(v.pixel(png, left - 2, mid), BG[theme], 2), "%s: no background left of %d" % (what, left))
    if right + 4 < view[2] - dp(14, dpi):  # left of the vertical scroll bar
        v.check(near(v.pixel(png, right, mid), FRAME[theme], 2), "%s: no frame at right edge %d" % (what, right))
    if top > view[1] + 2:
        v.check(near(v.pixel(png, (left + right) // 2, top - 1), FRAME[theme], 2), "%s: no frame above" % what)
    if bottom + 2 < view[3]:
        v.check(near(v.pixel(png, (left + right) // 2, bottom), FRAME[theme], 2), "%s: no frame below" % what)


MODES = [
    # name, settings, layout arguments
    ("single-continuous", {"Cols": 1, "Cover": 0, "Continuous": 1}, dict(cols=1)),
    ("single-page", {"Cols": 1, "Cover": 0, "Continuous": 0, "ZoomMode": 1}, dict(cols=1, continuous=False, mode=1)),
    ("two-pages", {"Cols": 2, "Cover": 0, "Continuous": 1}, dict(cols=2)),
    ("two-pages-cover", {"Cols": 2, "Cover": 1, "Continuous": 1}, dict(cols=2, cover=True)),
    ("two-pages-single-row", {"Cols": 2, "Cover": 0, "Continuous": 0, "ZoomMode": 2, "ZoomPct": 50},
     dict(cols=2, continuous=False, mode=2, pct=50)),
]

doc = v.fixture("plain-3p.pdf")
sizes = [(612, 792)] * 3
try:
    for theme in ("light", "dark"):
        for name, values, args in MODES:
            pane = name == "single-continuous"
            settings(StartPane=1 if pane else 0, **values)
            png = v.shot([v.winpath(doc), "--theme", theme], "%s-%s.png" % (name, theme))
            what = "%s/%s" % (name, theme)
            if not v.check(png, "no screenshot for " + what):
                continue
            w, h = v.image_size(png)
            v.check(1000 <= w <= 1280 and 700 <= h <= 860, "%s: size %dx%d" % (what, w, h))
            view = view_rect(w, h, pane)
            rects = page_rects(view, sizes, **args)
            for i, r in enumerate(rects):
                if r and r[1] < view[3] - 30:
                    check_page(png, r, view, theme, "%s page %d" % (what, i + 1))
            # Background: below the pages of a single row, or beside a page in the view.
            first = rects[0]
            if args.get("cover"):
                probe = ((view[0] + first[0]) // 2 + 30, first[1] + 40)  # the empty left column of row 0
            elif not args.get("continuous", True):
                probe = ((first[0] + first[2]) // 2, min(first[3] + 6, view[3] - 3))
            else:
                right = max(r[2] for r in rects if r and r[1] == first[1])
                probe = (right + 6, first[1] + 40)
            v.check(near(v.pixel(png, *probe), BG[theme], 2), "%s: view background at %s is %s" %
                    (what, probe, v.pixel(png, *probe)))
            # Not continuous: pages of other rows are not drawn.
            if args.get("continuous") is False:
                shown = [r for r in rects if r]
                v.check(len(shown) == (2 if args["cols"] == 2 else 1), "%s: %d pages laid out" % (what, len(shown)))

    # At 144 dpi every measure scales: bars, margins and the fitted page.
    settings(StartPane=0)
    desktop = r"HKCU\Control Panel\Desktop"
    subprocess.run([v.WINE, "reg", "add", desktop, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "144", "/f"],
                   capture_output=True)
    try:
        png = v.shot([v.winpath(doc)], "dpi144.png")
    finally:
        subprocess.run([v.WINE, "reg", "delete", desktop, "/v", "LogPixels", "/f"], capture_output=True)
    if v.check(png, "no screenshot at 144 dpi"):
        w, h = v.image_size(png)
        view = view_rect(w, h, False, 144)
        first = page_rects(view, sizes, dpi=144)[0]
        check_page(png, first, view, "light", "144 dpi", 144)
        v.check(near(v.pixel(png, first[0] + 3, view[1] - 3), (255, 255, 255), 2), "144 dpi: toolbar not above the view")
        v.check(near(v.pixel(png, w // 2, h - dp(30, 144) - 3), WHITE), "144 dpi: page not down to the status bar")

    # Reviewed pictures: a document with the tool pane; two pages with a cover page, the thumbnails and a
    # tooltip in the dark theme; the start page in Thai.
    settings(StartPane=1)
    png = v.shot([v.winpath(doc)], "golden-document.png")
    if v.check(png, "no document picture"):
        like_golden(png, "document-light.png")
    settings(StartPane=0, Cols=2, Cover=1)
    png = v.shot([v.winpath(v.fixture("outline-5p.pdf")), "--theme", "dark", "--run", "-1028"], "golden-cover.png")
    if v.check(png, "no cover picture"):
        like_golden(png, "cover-thumbnails-dark.png")
    settings(StartPane=1)
    png = v.shot(["--lang", "th"], "golden-start.png")
    if v.check(png, "no start page picture"):
        like_golden(png, "start-light-th.png")

    # Full screen: one page fitted on the chosen background, the page number at the bottom right.
    for fs_bg, colour in ((0, (0, 0, 0)), (1, (0x30, 0x32, 0x38)), (2, WHITE)):
        settings(StartPane=1, FsBg=fs_bg)
        png = v.shot([v.winpath(doc), "--run", "1098"], "fullscreen-%d.png" % fs_bg)
        if not v.check(png, "no full-screen screenshot"):
            continue
        w, h = v.image_size(png)
        v.check(w >= 1280 and h >= 900, "full screen: picture %dx%d is not the monitor" % (w, h))
        z = min(h / 792, w / 612)
        pw, ph = int(z * 612 + 0.5), int(z * 792 + 0.5)
        left, top = (w - pw) // 2, max(0, (h - ph) // 2)
        v.check(near(v.pixel(png, 5, h // 2), colour, 2), "full screen %d: background %s" % (fs_bg, v.pixel(png, 5, h // 2)))
        v.check(near(v.pixel(png, left + 3, top + 3), WHITE), "full screen %d: page not at %d,%d" % (fs_bg, left, top))
        v.check(near(v.pixel(png, left - 1, h // 2), FRAME["light"], 2), "full screen %d: no page frame" % fs_bg)
        v.check(near(v.pixel(png, left - 3, h // 2), colour, 2), "full screen %d: frame wider than 1 px" % fs_bg)
        v.check(v.colours(png, "126x26+%d+%d" % (w - 140, h - 34)) > 2, "full screen %d: no page number" % fs_bg)
    settings(StartPane=0)
    png = v.shot(["--run", "1098"], "fullscreen-empty.png")
    if v.check(png, "no screenshot of full screen without a document"):
        w, h = v.image_size(png)
        v.check(w <= 1280 and near(v.pixel(png, (w - 44) // 2, 100), BG["light"], 2),
                "full screen without a document does not paint the normal window")

    # The start page without a document: accent button, no status bar.
    for theme in ("light", "dark"):
        settings(StartPane=0)
        png = v.shot(["--theme", theme], "start-%s.png" % theme)
        if v.check(png, "no start page screenshot"):
            w, h = v.image_size(png)
            cx = (w - 44) // 2
            column = [v.pixel(png, cx, y) for y in range(h // 2 - 60, h // 2 + 200, 2)]
            v.check(sum(near(p, ACCENT[theme], 8) for p in column) >= 10, "start page: no accent button (%s)" % theme)
            v.check(near(v.pixel(png, cx, h - 3), BG[theme], 2), "start page: something below the view (%s)" % theme)
            v.check(near(v.pixel(png, cx, 100), BG[theme], 2), "start page: background (%s)" % theme)

    # A tooltip after clicking the thumbnails button of the rail: a dark box left of the button.
    settings(StartPane=0)
    base = v.shot([v.winpath(doc)], "no-tip.png")
    tip = v.shot([v.winpath(doc), "--run", "-1028"], "tip.png")
    if v.check(base and tip, "no tooltip screenshots"):
        w, h = v.image_size(tip)
        bx, by = w - 44 + 5, 80 + 8 + 17  # the button's left edge and centre
        box = "40x16+%d+%d" % (bx - 8 - 44, by - 8)
        v.check(v.mean(tip, box) < 0.35, "no tooltip box left of the thumbnails button")
        v.check(v.mean(base, box) > 0.6, "tooltip region dark without the click")

    # Files that do not load leave the open document as it was, with a toast.
    settings(StartPane=0)
    bad = [v.fixture(n) for n in ("damaged.pdf", "empty.pdf", "not-a-pdf.pdf")] + [v.fixture("missing.pdf")]
    bad += [os.path.join(v.CORPUS, n) for n in ("broken-not-a-pdf.pdf", "broken-fuzzed-unopenable.pdf")
            if os.path.exists(os.path.join(v.CORPUS, n))]
    for path in bad:
        png = v.shot([v.winpath(doc), v.winpath(path)], "bad.png")
        if not v.check(png, "no screenshot with " + path):
            continue
        w, h = v.image_size(png)
        view = view_rect(w, h, False)
        first = page_rects(view, sizes)[0]
        check_page(png, first, view, "light", os.path.basename(path))
        v.check(v.mean(png, "120x20+%d+%d" % ((view[0] + view[2]) // 2 - 60, view[3] - 54)) < 0.45,
                "%s: no toast" % os.path.basename(path))
    # Broken files that do open are shown, and none of them hangs or crashes.
    for name in ("broken-xref-offsets.pdf", "broken-xref-prev-loop-30p.pdf", "broken-damaged-stream.pdf",
                 "broken-page-tree-loop.pdf"):
        path = os.path.join(v.CORPUS, name)
        if os.path.exists(path):
            png = v.shot([v.winpath(doc), v.winpath(path)], "broken.png")
            v.check(png, "no screenshot with " + name)
finally:
    settings()
v.finish()
