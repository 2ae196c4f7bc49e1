"""The bookmarks panel (command 1097): a contents list from a contents page, rows that expand and jump."""
import os
import shutil
import varnel as v
from pictures import differing, dp, dpi_of

PANEL = (247, 248, 250)


def shots(doc, runs, prefix):
    return {name: v.shot([v.winpath(doc), *args], "%s-%s.png" % (prefix, name)) for name, args in runs.items()}


toc = v.fixture("toc-links.pdf")
pngs = shots(toc, {
    "panel": ["--run", "1097"],
    "outline": [],  # filled below from another document
    "page5": ["--run", "1008,1008,1008,1008"],
    "page4": ["--run", "1008,1008,1008"],
}, "bm")
pngs["outline"] = v.shot([v.winpath(v.fixture("outline-5p.pdf")), "--run", "1097"], "bm-outline.png")
if v.check(all(pngs.values()), "screenshots missing"):
    w, h = v.image_size(pngs["panel"])
    dpi = dpi_of(pngs["panel"])
    left, top, right = w - dp(44, dpi) - dp(280, dpi), dp(80, dpi), w - dp(44, dpi)
    status = (0, h - dp(28, dpi), w // 3, h)

    def row_point(i, x=100):
        return "%d,%d" % (left + dp(x, dpi), top + dp(46, dpi) + i * dp(30, dpi) + dp(15, dpi))

    # "from contents page" beside the title for the list from toc-links.pdf, not for a real outline.
    note = (left + dp(128, dpi), top + dp(12, dpi), right - dp(46, dpi), top + dp(38, dpi))
    v.check(differing(pngs["panel"], pngs["outline"], note) > 50, "no note about the contents page")
    v.check(v.colours(pngs["outline"], "%dx%d+%d+%d" % (note[2] - note[0], note[3] - note[1], note[0], note[1])) == 1,
            "a note in the panel of a real outline")
    v.check(v.pixel(pngs["panel"], right - dp(20, dpi), top + dp(300, dpi)) == PANEL, "panel background")
    # Clicking the third row ("3 Results") opens page 5; the expander of "2 Methods" shows "2.1 Data sources",
    # whose target (page 4, y 500) is then one click away.
    jump = v.shot([v.winpath(toc), "--run", "1097", "--tap", row_point(2)], "bm-jump.png")
    expand = v.shot([v.winpath(toc), "--run", "1097", "--tap", row_point(1, 16)], "bm-expand.png")
    child = v.shot([v.winpath(toc), "--run", "1097", "--tap", row_point(1, 16), "--tap", row_point(2)],
                   "bm-child.png")
    if v.check(jump and expand and child, "screenshots of clicks missing"):
        v.check(differing(jump, pngs["page5"], status) == 0, "the row did not open page 5")
        rows = (left, top + dp(46, dpi), right - dp(14, dpi), top + dp(46 + 5 * 30, dpi))
        v.check(differing(expand, pngs["panel"], rows) > 100, "the expander did not show the child row")
        v.check(differing(child, pngs["page4"], status) == 0, "the child row did not open page 4")
        v.check(differing(child, pngs["page4"], (0, top, left, h - dp(30, dpi))) > 1000,
                "the child row's target is not scrolled to its y position")

# A real-world outline of 145 entries and a Thai outline show their top-level rows.
for name in ("outline-links-xrefstream-113p.pdf", "thai-truetype-outline-links-5p.pdf"):
    doc = os.path.join(v.CORPUS, name)
    if os.path.exists(doc):
        png = v.shot([v.winpath(doc), "--run", "1097"], "bm-%s.png" % name)
        if v.check(png, "no screenshot of " + name):
            w, h = v.image_size(png)
            dpi = dpi_of(png)
            left = w - dp(44, dpi) - dp(280, dpi)
            first_row = "%dx%d+%d+%d" % (dp(200, dpi), dp(24, dpi), left + dp(28, dpi), dp(80 + 46 + 3, dpi))
            v.check(v.colours(png, first_row) > 8, "%s: no first row" % name)

# Names in the scripts of the user's files: a file named in Chinese and Greek, whose bookmarks are titled in
# Chinese, Greek, Cyrillic, Japanese, Korean and Arabic. A second file has other letters in the same places: empty
# boxes would draw both alike, letters do not.
named = {}
for key, (fixture, name) in {"a": ("outline-scripts.pdf", "第一章 Ελληνικά.pdf"),
                             "b": ("outline-scripts-b.pdf", "序言篇 Αλφάβητο.pdf")}.items():
    path = os.path.join(v.tmpdir(), name)
    shutil.copyfile(v.fixture(fixture), path)
    named[key] = v.shot([v.winpath(path), "--run", "1097"], "bm-scripts-%s.png" % key)
if v.check(all(named.values()), "screenshots of the names in other scripts missing"):
    w, h = v.image_size(named["a"])
    dpi = dpi_of(named["a"])
    left, top, right = w - dp(44, dpi) - dp(280, dpi), dp(80, dpi), w - dp(44, dpi)
    tab = (dp(8, dpi), 0, w // 2, dp(40, dpi))
    v.check(differing(named["a"], named["b"], tab) > 150, "the tab draws the two file names alike: boxes")
    for i in range(7):
        row = (left + dp(28, dpi), top + dp(46 + 30 * i, dpi), right - dp(14, dpi), top + dp(46 + 30 * i + 30, dpi))
        v.check(differing(named["a"], named["b"], row) > 60, "bookmark row %d drawn alike in both files: boxes" % i)
v.finish()
