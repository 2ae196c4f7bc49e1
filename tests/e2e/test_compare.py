"""Compare with another file: the report document's pages, pictures and colours, and the size limit."""
import os
import subprocess
import time
import varnel as v


def info(path):
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "99", path], capture_output=True, text=True).stdout
    pages = int(next(l.split()[1] for l in out.splitlines() if l.startswith("Pages:")))
    sizes = [tuple(float(x) for x in l.split(":", 1)[1].split()[0:3:2]) for l in out.splitlines()
             if l.startswith("Page") and "size:" in l]
    return pages, sizes


def images(path):
    """(width, height, encoding) of every image, page by page."""
    out = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout.splitlines()[2:]
    return [(int(l.split()[3]), int(l.split()[4]), l.split()[8]) for l in out if l.strip()]


def compare(left, right, name):
    out = os.path.join(v.tmpdir(), name + ".pdf")
    png = v.shot([v.winpath(v.fixture(left)), "--compare", v.winpath(v.fixture(right)), "--run", "1111",
                  "--saveto", v.winpath(out)], name + ".png")
    return out, png


def rgb(jpeg, x, y):
    return v.pixel(jpeg, x, y)


# A document compared with itself: A4 pages become 1241.02 x 887.56 pt, one 1896 x 1356 JPEG each.
out, png = compare("a4-2p.pdf", "a4-2p.pdf", "same")
if v.check(os.path.exists(out), "same: nothing saved"):
    pages, sizes = info(out)
    v.check(pages == 2, "same: %d pages" % pages)
    v.check(all(abs(w - 1241.02) < 0.01 and abs(h - 887.56) < 0.01 for w, h in sizes), "same: page sizes %s" % sizes)
    v.check(images(out) == [(1896, 1356, "jpeg")] * 2, "same: images %s" % images(out))
    base = os.path.join(v.tmpdir(), "same")
    subprocess.run(["pdfimages", "-j", "-f", "1", "-l", "1", out, base], check=True)
    jpg = base + "-000.jpg"
    # No cell is tinted: the paper inside both frames stays white.
    for x in (26 + 450, 909 + 52 + 450):
        r, g, b = rgb(jpg, x, 44 + 600)
        v.check(min(r, g, b) > 240, "same: paper at x %d is %s" % (x, (r, g, b)))
    # A gray frame of 150 around each side.
    r, g, b = rgb(jpg, 26, 44 + 600)
    v.check(abs(r - 150) < 12 and abs(g - 150) < 12, "same: frame is %s" % ((r, g, b),))
    v.check(png and v.mean(png, "200x16+%d+%d" % (v.image_size(png)[0] // 2 - 100, v.image_size(png)[1] - 82)) < 0.9,
            "same: no toast")

# 3 pages against 5: pages 4 and 5 exist on the right only, fully tinted, beside a light-gray empty frame.
out, png = compare("plain-3p.pdf", "compare-5p.pdf", "three-five")
if v.check(os.path.exists(out), "three-five: nothing saved"):
    pages, sizes = info(out)
    v.check(pages == 5, "three-five: %d pages" % pages)
    W = int(612 * (110 / 72))
    base = os.path.join(v.tmpdir(), "tf")
    subprocess.run(["pdfimages", "-j", out, base], check=True)
    for page in range(5):
        jpg = "%s-%03d.jpg" % (base, page)
        left = rgb(jpg, 26 + W // 2, 44 + 900)
        right = rgb(jpg, W + 52 + W // 2, 44 + 900)
        if page < 3:
            v.check(min(left) > 240 and min(right) > 240, "three-five page %d: %s %s" % (page + 1, left, right))
        else:
            v.check(all(abs(c - 232) < 8 for c in left), "three-five page %d: left %s is not gray 232" % (page + 1, left))
            v.check(right[0] > 235 and 135 < right[1] < 175 and 135 < right[2] < 175,
                    "three-five page %d: right %s is not red" % (page + 1, right))

# A pair of pages over 12,000,000 pixels opens nothing: the saved file would be the open document.
out, png = compare("huge-2300.pdf", "huge-2300.pdf", "huge")
if v.check(os.path.exists(out), "huge: nothing saved"):
    pages, sizes = info(out)
    v.check(pages == 1 and abs(sizes[0][0] - 2300) < 0.01, "huge: a report was opened (%s)" % sizes)
# A long document compared with itself: while it runs the window answers, a box tells the page it is at, and
# Cancel ends the run without a result.
MAIN, PROGRESS = "VarnelDeskMain", "VarnelModal"
big = os.path.join(v.CORPUS, "bench-vector-links-930p.pdf")
if not os.path.exists(big):
    print("skipped (no corpus file): bench-vector-links-930p.pdf")
else:
    main = v.start(["--lang", "en", v.winpath(big), "--compare", v.winpath(big), "--run", "1111"])
    try:
        if v.check(v.probe("wait", PROGRESS, "1", "60000")[0] == 0, "long: no progress box"):
            answers = []
            for _ in range(5):
                answers.append(v.probe("ping", MAIN, "2000")[0] == 0)
                time.sleep(1)
            v.check(all(answers), "long: the window did not answer while comparing: %s" % answers)
            shown = v.probe("text", PROGRESS, "101")[1]
            v.check(shown.startswith("Page ") and shown.endswith(" of 930"), "long: progress %r" % shown)
            v.probe("snap", PROGRESS, v.winpath(os.path.join(v.tmpdir(), "progress.png")))
            v.probe("click", PROGRESS, "2")
            v.check(v.probe("gone", PROGRESS, "20000")[0] == 0, "long: Cancel did not end the run")
            time.sleep(1)
            titles = v.probe("titles", MAIN)[1]
            v.check(main.poll() is None and "Compare" not in titles, "long: after Cancel: %r" % titles)
            v.check(v.probe("ping", MAIN, "2000")[0] == 0, "long: the window does not answer after Cancel")
    finally:
        v.probe("close", MAIN)
        try:
            main.wait(30)
        except subprocess.TimeoutExpired:
            main.kill()
v.finish()
