"""Commands, keys, full screen and tabs, checked by comparing screenshots of scripted runs."""
import os
import subprocess
from concurrent.futures import ThreadPoolExecutor
import varnel as v

SETTINGS = r"HKCU\Software\VarnelDesk\Settings"
_count = 0


def shot(args):
    global _count
    _count += 1
    png = v.shot(args, "cmd-%d.png" % _count)
    v.check(png, "no screenshot for %s" % args)
    return png


def differing(a, b, region=None):
    """Number of pixels that differ between two screenshots (optionally in a WxH+X+Y region)."""
    if not a or not b:
        return -1
    if region:
        crops = []
        for i, png in enumerate((a, b)):
            out = os.path.join(v.tmpdir(), "crop-%d-%s" % (i, os.path.basename(png)))
            subprocess.run(["convert", png, "-crop", region, "+repage", out], check=True)
            crops.append(out)
        a, b = crops
    p = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    try:
        return int(float(p.stderr.split()[0]))
    except (ValueError, IndexError):
        return -1  # different sizes


def same(a, b, region=None):
    return differing(a, b, region) == 0


def setting(name, value):
    """Writes a DWORD setting, or removes it for None; quiet runs read settings but never write them."""
    if value is None:
        cmd = ["reg", "delete", SETTINGS, "/v", name, "/f"]
    else:
        cmd = ["reg", "add", SETTINGS, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f"]
    subprocess.run([v.WINE, *cmd], capture_output=True)


doc = v.winpath(v.fixture("plain-3p.pdf"))
three = [doc, v.winpath(v.fixture("single-1p.pdf")), v.winpath(v.fixture("outline-5p.pdf"))]

# Without a document these ids do nothing: the start page stays as it is.
ignored = [1001, 1002, 1003, 1028, 1055, 1106, 1107]
for first, last in [(1007, 1026), (1032, 1037), (1047, 1053), (1058, 1063), (1109, 1117)]:
    ignored += range(first, last + 1)
start_page = shot([])
# Four runs of a quarter of the ids each; a run that changes the window is retried id by id.
chunks = [ignored[k::4] for k in range(4)]
with ThreadPoolExecutor(4) as pool:
    pngs = list(pool.map(lambda c: v.shot(["--run", ",".join(map(str, c))], "nodoc-%d.png" % c[0]), chunks))
for chunk, png in zip(chunks, pngs):
    if same(start_page, png):
        continue
    bad = [i for i in chunk if not same(start_page, shot(["--run", str(i)]))]
    v.fail("the start page changed after command(s) %s" % (bad or chunk))
# The screenshots do show a command that works without a document: the tools pane closes.
v.check(not same(start_page, shot(["--run", "1029"])), "closing the tools pane did not show")

# F11 without a document does nothing.
v.check(same(start_page, shot(["--key", "122"])), "F11 without a document changed the window")

# Zoom in stops at 800 %, zoom out at 10 %: the status bar's zoom label shows what a document opened
# at that zoom shows.
W, H = v.image_size(start_page)
label = "58x28+%d+%d" % (W - 72, H - 29)
for pct, run, near in [(800, [1016] + [1009] * 12, [1016] + [1009] * 11),
                       (10, [1016] + [1010] * 30, [1016] + [1010] * 12)]:
    setting("ZoomMode", 2)
    setting("ZoomPct", pct)
    try:
        opened = shot([doc])
    finally:
        setting("ZoomMode", None)
        setting("ZoomPct", None)
    stepped = shot([doc, "--run", ",".join(map(str, run))])
    before = shot([doc, "--run", ",".join(map(str, near))])
    v.check(same(opened, stepped, label), "zoom label after %s is not %d%%" % (run[1], pct))
    v.check(not same(opened, before, label), "zoom label does not change with the zoom (%d%%)" % pct)

# Tabs: closing the third of three leaves the first two, the second current; next tab wraps to the first.
v.check(same(shot(three + ["--run", "4002"]), shot(three[:2])), "--run 4002 did not leave two tabs")
wrapped = shot(three + ["--run", "5001"])
v.check(same(wrapped, shot(three + ["--run", "3000"])), "--run 5001 did not wrap to the first tab")
v.check(not same(wrapped, shot(three)), "--run 5001 did not switch tabs")

# Single page without continuous scrolling: Page Down at the bottom of a page goes to the next page,
# elsewhere it scrolls.
single = [doc, "--run", "1072,1075"]
next_page = shot([doc, "--run", "1072,1075,1008"])
v.check(same(shot(single + ["--key", "35", "--key", "34"]), next_page), "Page Down at the bottom stayed")
v.check(not same(shot(single + ["--key", "34"]), next_page), "Page Down above the bottom turned the page")

# Full screen shows the page counter at the bottom right while FsPageNo is set; F11 again restores.
corner = "126x26+%d+%d"
for value, shown in [(None, True), (0, False)]:
    setting("FsPageNo", value)
    try:
        full = shot([doc, "--key", "122"])
    finally:
        setting("FsPageNo", None)
    fw, fh = v.image_size(full)
    v.check(fw > W or fh > H, "F11 did not enter full screen (%dx%d)" % (fw, fh))
    colours = v.colours(full, corner % (fw - 140, fh - 34))
    v.check((colours > 1) == shown, "page counter %s with FsPageNo %s" % ("missing" if shown else "shown", value))
# Leaving restores the window, its bars and the zoom (the scroll position may differ).
left, plain = shot([doc, "--key", "122", "--key", "122"]), shot([doc])
v.check(v.image_size(left) == v.image_size(plain), "leaving full screen did not restore the window size")
for region in ["%dx80+0+0" % W, "%dx30+0+%d" % (W, H - 30)]:
    v.check(same(left, plain, region), "leaving full screen did not restore the bars (%s)" % region)
v.finish()
