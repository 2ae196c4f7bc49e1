"""Text search through --find: the hit page and counter, stepping, case changes, no results, a word broken by a
line-end hyphen, Thai text.

search-10p.pdf has "needle" on pages 3, 6 and 10 (as "needle", "NEEDLE" and "Needle"). Pictures are compared
with each other: the status bar of a search that lands on page 6 must show what plain paging to page 6 shows.
"""
import os
import subprocess
import varnel as v
from pictures import count_colour, crop, differing, dp, dpi_of

CURRENT = (255, 201, 135)  # 0x78FF8C00 over white
OTHER = (255, 244, 165)    # 0x5AFFE100 over white

doc = v.winpath(v.fixture("search-10p.pdf"))
to_page5 = ["--run", "1008,1008,1008,1008"]
runs = {
    "find": [*to_page5, "--find", "needle"],                          # page 6, hit 2 / 3
    "from-start": ["--find", "needle", "--find", "needle"],           # 1 / 3 on page 3, then 2 / 3
    "case": [*to_page5, "--find", "needle", "--find", "NEEDLE"],      # a new search from page 6: stays
    "step": [*to_page5, "--find", "needle", "--find", "needle"],      # page 10, 3 / 3
    "page5": to_page5,
    "page6": ["--run", "1008,1008,1008,1008,1008"],
    "page10": ["--run", ",".join(["1008"] * 9)],
    "zzz": [*to_page5, "--find", "zzz"],
}
pngs = {name: v.shot([doc, *args], "search-%s.png" % name) for name, args in runs.items()}
if v.check(all(pngs.values()), "screenshots missing: %s" % [k for k, p in pngs.items() if not p]):
    w, h = v.image_size(pngs["find"])
    dpi = dpi_of(pngs["find"])
    status = (0, h - dp(28, dpi), w // 3, h)
    toolbar = (w - dp(300, dpi), dp(40, dpi), w, dp(78, dpi))
    view = (dp(320, dpi), dp(82, dpi), w - dp(62, dpi), h - dp(32, dpi))

    def same(a, b, box, what):
        d = differing(pngs[a], pngs[b], box)
        v.check(d == 0, "%s: %s and %s differ in %d pixels" % (what, a, b, d))

    def unlike(a, b, box, what):
        v.check(differing(pngs[a], pngs[b], box) > 20, "%s: %s and %s should differ" % (what, a, b))

    # The search from page 5 lands on the hit of page 6 ("Page 6 / 10"), as does stepping from page 1 to the
    # second hit, and a changed case that searches again from page 6: the same picture each time.
    same("find", "page6", status, "status bar")
    same("find", "from-start", (0, 0, w, h), "whole window")
    same("find", "case", (0, 0, w, h), "whole window")
    # A second --find with the same text steps to page 10 and "3 / 3".
    same("step", "page10", status, "status bar")
    unlike("step", "find", toolbar, "hit counter")
    unlike("find", "page6", toolbar, "hit navigation")
    # The current hit is drawn in orange; no other hit is on screen.
    v.check(count_colour(pngs["find"], view, CURRENT) > 300, "current hit not highlighted")
    v.check(count_colour(pngs["find"], view, OTHER) < 30, "another hit highlighted on page 6")
    v.check(count_colour(pngs["page6"], view, CURRENT) == 0, "a highlight without a search")
    # No results: the toast, and the view stays where it was.
    toast = v.mean(pngs["zzz"], "60x16+%d+%d" % ((w + dp(216, dpi)) // 2 - 30, h - dp(30, dpi) - dp(52, dpi)))
    v.check(toast < 0.45, "no toast for a search without results (brightness %.2f)" % toast)
    same("zzz", "page5", status, "status bar after no results")
    same("zzz", "page5", (view[0], view[1], view[2], view[1] + (view[3] - view[1]) // 2), "view after no results")

# Pages turned 90, 180 and 270 degrees (search-rotated.pdf, one "needle" on each of its four pages, where the turn
# takes it far down the page): each step brings the hit into view, drawn as the current one.
rotated = v.winpath(v.fixture("search-rotated.pdf"))
for steps, turn in ((2, 90), (3, 180), (4, 270)):
    png = v.shot([rotated, *["--find", "needle"] * steps], "search-turned-%d.png" % turn)
    if v.check(png, "no screenshot of the search on the page turned %d degrees" % turn):
        w, h = v.image_size(png)
        dpi = dpi_of(png)
        view = (dp(320, dpi), dp(82, dpi), w - dp(62, dpi), h - dp(32, dpi))
        v.check(count_colour(png, view, CURRENT) > 300, "page turned %d degrees: the hit is not in view" % turn)

# A word broken at a line end by a hyphen ("contin-" ending line 1, "ues" starting line 2): the hit is found and
# both parts are highlighted, the end of the upper line and the start of the lower one.
png = v.shot([v.winpath(v.fixture("text-hyphen.pdf")), "--find", "continues"], "search-hyphen.png")
if v.check(png, "no screenshot of the hyphen search"):
    w, h = v.image_size(png)
    dpi = dpi_of(png)
    view = (dp(320, dpi), dp(82, dpi), w - dp(62, dpi), h - dp(32, dpi))
    part = crop(png, view, "search-hyphen-view.png")
    # The bounds of the highlight colour, once the odd edge pixel of the text that comes near it is worn away.
    box = subprocess.run(["convert", part, "-fuzz", "3%", "-fill", "black", "+opaque", "rgb(%d,%d,%d)" % CURRENT,
                          "-morphology", "Erode", "Square:1", "-format", "%@", "info:"],
                         capture_output=True, text=True).stdout.strip()
    if v.check("x" in box and "+" in box, "hyphen search: no highlight (%r)" % box):
        size, x, y = box.split("+")
        bw, bh = (int(n) for n in size.split("x"))
        left, top = view[0] + int(x), view[1] + int(y)
        half = [(left, top, left + bw // 2, top + bh // 2), (left + bw // 2, top, left + bw, top + bh // 2),
                (left, top + bh // 2, left + bw // 2, top + bh), (left + bw // 2, top + bh // 2, left + bw, top + bh)]
        counts = [count_colour(png, q, CURRENT) for q in half]
        # upper left, upper right, lower left, lower right
        v.check(counts[1] > 50 and counts[2] > 20 and counts[0] + counts[3] < 5,
                "hyphen search: highlight %s in a box of %dx%d" % (counts, bw, bh))

# Thai text in a real-world document: the hits are on page 4.
thai = os.path.join(v.CORPUS, "thai-truetype-outline-links-5p.pdf")
if os.path.exists(thai):
    png = v.shot([v.winpath(thai), "--find", "ภาษาไทย"], "search-thai.png")
    plain = v.shot([v.winpath(thai), "--run", "1008,1008,1008"], "search-thai-page4.png")
    if v.check(png and plain, "no screenshots of the Thai search"):
        w, h = v.image_size(png)
        dpi = dpi_of(png)
        status = (0, h - dp(28, dpi), w // 3, h)
        v.check(differing(png, plain, status) == 0, "the Thai search did not go to page 4")
        view = (dp(320, dpi), dp(82, dpi), w - dp(62, dpi), h - dp(32, dpi))
        v.check(count_colour(png, view, CURRENT, tol=6) > 100, "Thai hit not highlighted")
v.finish()
