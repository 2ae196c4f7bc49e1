"""The smoke run of every build: start-up, a document shown, --saveto with and without --password, a damaged
file and the open request. Time limits are generous: the 32-bit build may run under emulation."""
import os
import subprocess
import varnel as v

LIMIT = 900  # seconds for one run of the program


def shot(args, name):
    out = os.path.join(v.tmpdir(), name)
    v.run([*args, "--shot", v.winpath(out)], timeout=LIMIT)
    return out if os.path.exists(out) else None


def pages(path, pw=None):
    p = subprocess.run(["pdfinfo", *(["-upw", pw] if pw else []), path], capture_output=True, text=True)
    for line in p.stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return -1


def toast_shown(png):
    w, h = v.image_size(png)
    # A dark toast box at the bottom centre of the page view (with or without the tool pane).
    return min(v.mean(png, "60x16+%d+%d" % (cx - 30, h - 30 - 52)) for cx in ((w - 44) // 2, (w + 216) // 2)) < 0.45


# Start-up without a document: the start page, drawn.
png = shot([], "start.png")
if v.check(png, "no screenshot at start-up"):
    w, h = v.image_size(png)
    v.check(w >= 900 and h >= 560, "start-up window %dx%d" % (w, h))
    v.check(v.colours(png) > 8, "start page not painted")

# A document: the page is white with text on it, in the middle of the window.
png = shot([v.winpath(v.fixture("plain-3p.pdf"))], "doc.png")
if v.check(png, "no screenshot of a document"):
    w, h = v.image_size(png)
    v.check(v.pixel(png, w // 2, h // 3) == (255, 255, 255), "page not painted at the centre")
    v.check(v.colours(png, "%dx%d+%d+%d" % (w // 2, h // 2, w // 4, 40)) > 8, "page without content")

# --saveto, plain and with --password: the file written opens (with that password) with every page.
for name, pw in [("plain-3p.pdf", None), ("aes-user.pdf", "secret")]:
    out = os.path.join(v.tmpdir(), "saved-" + name)
    args = (["--password", pw] if pw else []) + [v.winpath(v.fixture(name)), "--saveto", v.winpath(out)]
    png = shot(args, "save-%s.png" % name)
    if v.check(os.path.exists(out), "%s: --saveto wrote nothing" % name):
        v.check(pages(out, pw) == 3, "%s: the saved file has %d pages" % (name, pages(out, pw)))
        if pw:
            v.check(pages(out) == -1, "%s: the saved file opens without its password" % name)
    v.check(png and toast_shown(png), "%s: no toast after saving" % name)

# A damaged file is refused with a toast; the document beside it stays shown and the program ends normally.
png = shot([v.winpath(v.fixture("plain-3p.pdf")), v.winpath(v.fixture("damaged.pdf"))], "damaged.png")
if v.check(png, "no screenshot with a damaged file"):
    v.check(toast_shown(png), "damaged file: no toast")

# The open request: a second start hands its document to the running window and exits 0.
main = v.start([v.winpath(v.fixture("single-1p.pdf"))])
try:
    v.check(v.probe("wait", "VarnelDeskMain", "1", str(LIMIT * 1000), timeout=LIMIT + 60)[0] == 0,
            "main window did not appear")
    v.check(v.wait_for(lambda: "single-1p.pdf" in v.probe("title", "VarnelDeskMain", timeout=LIMIT)[1], LIMIT),
            "first document not shown")
    p = v.run([v.winpath(v.fixture("outline-5p.pdf"))], timeout=LIMIT)
    v.check(p.returncode == 0, "forwarding process exited %d" % p.returncode)
    v.check(v.probe("count", "VarnelDeskMain", timeout=LIMIT)[1] == "1", "a second main window appeared")
    v.check(v.wait_for(lambda: v.probe("title", "VarnelDeskMain", timeout=LIMIT)[1] == "outline-5p.pdf - VarnelDesk",
                       LIMIT), "forwarded document not current")
finally:
    v.probe("close", "VarnelDeskMain", timeout=LIMIT)
    try:
        main.wait(LIMIT)
    except subprocess.TimeoutExpired:
        main.kill()

v.finish()
