"""Text on the page: typed text as glyph outlines with an invisible searchable copy, bold text, sticky notes,
replacing a paragraph of existing text, text typed on a page shown rotated, and copied text of words a hyphen
breaks at line ends."""
import json
import os
import re
import subprocess
import time
import varnel as v

SETTINGS = r"HKCU\Software\VarnelDesk\Settings"
os.environ["TZ"] = "Asia/Bangkok"


def setting(name, kind, value):
    if value is None:
        cmd = ["reg", "delete", SETTINGS, "/v", name, "/f"]
    else:
        cmd = ["reg", "add", SETTINGS, "/v", name, "/t", kind, "/d", str(value), "/f"]
    subprocess.run([v.WINE, *cmd], capture_output=True)


def text_of(pdf):
    return subprocess.run(["pdftotext", "-q", pdf, "-"], capture_output=True).stdout.decode("utf-8", "replace")


def objects(pdf):
    p = subprocess.run(["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized", pdf],
                       capture_output=True)
    return json.loads(p.stdout)["qpdf"][1]


def page_content(pdf):
    """Decoded content of every content stream, joined."""
    import base64
    out = b""
    for key, o in objects(pdf).items():
        if isinstance(o, dict) and "stream" in o and "data" in o["stream"]:
            d = o["stream"]["dict"]
            if "/Subtype" not in d and "/Length1" not in d and "/Type" not in d:
                out += base64.b64decode(o["stream"]["data"]) + b"\n"
    return out.decode("latin-1")


def render(pdf, name, dpi=72, page=1):
    """A page rendered as shown (rotation applied) at `dpi`; 1 pixel = 1 point at 72."""
    stem = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdftoppm", "-r", str(dpi), "-f", str(page), "-l", str(page), "-png", "-singlefile", pdf, stem],
                   check=True)
    return stem + ".png"


def ink_box(png, region=None):
    """Bounding box (left, top, right, bottom) of the non-white pixels, or None."""
    cmd = ["convert", png]
    if region:
        l, t, r, b = region
        cmd += ["-crop", "%dx%d+%d+%d" % (r - l, b - t, l, t), "+repage"]
    cmd += ["-fuzz", "12%", "-format", "%@", "info:"]
    out = subprocess.run(cmd, capture_output=True, text=True).stdout.strip()
    m = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out)
    w, h, x, y = map(int, m.groups()) if m else (0, 0, 0, 0)
    if w == 0 or h == 0:
        return None
    ox, oy = (region[0], region[1]) if region else (0, 0)
    return x + ox, y + oy, x + ox + w, y + oy + h


def dark(png, region):
    l, t, r, b = region
    return v.mean(png, "%dx%d+%d+%d" % (r - l, b - t, l, t)) < 0.995


def line_pixels(png, box):
    """RGB triples of a one-pixel-wide or one-pixel-high strip (left, top, right, bottom)."""
    l, t, r, b = box
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (r - l, b - t, l, t), "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout.splitlines()[1:]
    return [tuple(int(float(c)) for c in line.split("(")[1].split(")")[0].split(",")[:3]) for line in out]


def white_run(pixels, at):
    """The run of white pixels around index `at`: (first, last + 1)."""
    a = b = at
    while a > 0 and pixels[a - 1] == (255, 255, 255):
        a -= 1
    while b < len(pixels) and pixels[b] == (255, 255, 255):
        b += 1
    return a, b


def page_rect(png, hint=None):
    """The white page in a screenshot of the page view: (left, top, right, bottom) in client pixels.
    The widest white run across the middle row is the page (the tool pane beside it is narrower); with a
    hint (x, y) on the page's white margin, the runs through that point."""
    w, h = v.image_size(png)
    if hint:
        row = line_pixels(png, (0, hint[1], w, hint[1] + 1))
        left, right = white_run(row, hint[0])
        col = line_pixels(png, (left + 4, 0, left + 5, h))
        top, bottom = white_run(col, hint[1])
        return left, top, right, bottom
    row = line_pixels(png, (0, h // 2, w, h // 2 + 1))
    runs, x = [], 0
    while x < w:
        if row[x] == (255, 255, 255):
            a, b = white_run(row, x)
            runs.append((b - a, a, b))
            x = b
        else:
            x += 1
    _, left, right = max(runs)
    col = line_pixels(png, ((left + right) // 2, 0, (left + right) // 2 + 1, h))
    top, bottom = white_run(col, h // 2)
    return left, top, right, bottom


def run(doc, args, out):
    """Runs the actions on the document, saves it to `out` and ends with a screenshot beside it."""
    png = out[:-4] + "-window.png"
    v.run([v.winpath(doc), *args, "--saveto", v.winpath(out), "--shot", v.winpath(png)])
    return v.check(os.path.exists(out), "nothing saved for %s" % args)


setting("TextFont", "REG_SZ", "Sarabun")
setting("Author", "REG_SZ", "Tester")
setting("AuthorPc", "REG_DWORD", 0)
tmp = v.tmpdir()
blank = v.fixture("text-blank.pdf")

# Where the page lies: A4 shown at the window's zoom; page points from its rectangle.
shot = v.shot([v.winpath(blank), "--run", "1033"], "text-tool.png")
left, top, right, bottom = page_rect(shot)
zoom = (right - left) / 595.0
v.check(zoom > 0.3, "page not found in the screenshot: %s" % ((left, top, right, bottom),))


def at(x, y):
    """Client point of page point (x, y) of the A4 page."""
    return "%d,%d" % (left + round(x * zoom), top + round((842 - y) * zoom))


# ---------------------------------------------------------------- typed text
out = os.path.join(tmp, "typed.pdf")
if run(blank, ["--run", "1033", "--tap", at(100, 700), "--type", "Hello ทดสอบ"], out):
    found = text_of(out)
    v.check("Hello" in found and "ทดสอบ" in found, "typed text not found by pdftotext: %r" % found)
    content = page_content(out)
    fills = [t for t in content.split() if t in ("f", "f*")]
    v.check(len(fills) == 1, "expected one filled path, found %d" % len(fills))
    v.check(" 3 Tr" in content or "\n3 Tr" in content, "no invisible text (3 Tr)")
    fonts = subprocess.run(["pdffonts", out], capture_output=True, text=True).stdout.splitlines()[2:]
    v.check(fonts and all(line.split()[-5] == "yes" for line in fonts), "search text font not embedded: %s" % fonts)
    png = render(out, "typed")
    box = ink_box(png)
    v.check(box and abs(box[0] - 100) < 4 and 842 - 700 < box[1] < 842 - 700 + 12,
            "text not at the clicked point: %s" % (box,))

plain = os.path.join(tmp, "regular.pdf")
bold = os.path.join(tmp, "bold.pdf")
if run(blank, ["--run", "1033", "--tap", at(100, 700), "--type", "Bold"], plain) and \
        run(blank, ["--run", "1033", "--tap", at(100, 700), "--run", "1089", "--type", "Bold"], bold):
    a, b = ink_box(render(plain, "regular", 288)), ink_box(render(bold, "bold", 288))
    v.check(a and b and b[2] - b[0] > a[2] - a[0], "bold outlines are not wider: %s %s" % (a, b))

# ---------------------------------------------------------------- sticky note
out = os.path.join(tmp, "note.pdf")
if run(blank, ["--run", "1087", "--tap", at(200, 500), "--type", "Check this"], out):
    objs = objects(out)
    annots = []
    for o in objs.values():
        if isinstance(o, dict) and isinstance(o.get("value"), dict) and o["value"].get("/Type") == "/Page":
            for a in o["value"].get("/Annots", []):
                annots.append(objs.get("obj:" + a, {}).get("value", {}) if isinstance(a, str) else a)
    notes = [a for a in annots if a.get("/Subtype") == "/Text"]
    if v.check(len(notes) == 1, "expected one text annotation, found %d" % len(notes)):
        n = notes[0]
        v.check(n.get("/Contents") == "u:Check this", "Contents %r" % n.get("/Contents"))
        v.check(n.get("/T") == "u:Tester", "T %r" % n.get("/T"))
        v.check(str(n.get("/M", "")).endswith("+07'00'"), "M %r" % n.get("/M"))
        v.check(n.get("/F") == 28, "F %r" % n.get("/F"))
        r = n.get("/Rect", [0, 0, 0, 0])
        v.check(abs(abs(r[2] - r[0]) - 20) < 0.01 and abs(abs(r[3] - r[1]) - 20) < 0.01, "Rect %r" % r)
        v.check(abs(min(r[0], r[2]) - 200) < 2 and abs(max(r[1], r[3]) - 500) < 2, "note not at the click: %r" % r)

# ---------------------------------------------------------------- typed words and a stamp after a save
def poppler_look(pdf, name):
    """What poppler makes of the page: the ink box (points from the top-left), the words pdftotext -bbox finds
    with their boxes, and what either tool said on stderr (but that a page holds no words)."""
    stem = os.path.join(tmp, name)
    drawn = subprocess.run(["pdftoppm", "-r", "72", "-png", "-singlefile", pdf, stem], capture_output=True, text=True)
    found = subprocess.run(["pdftotext", "-bbox", pdf, "-"], capture_output=True, text=True)
    words = [(m.group(5), tuple(float(x) for x in m.groups()[:4])) for m in re.finditer(
        r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<', found.stdout)]
    said = [line for line in (drawn.stderr + found.stderr).splitlines() if line.strip() != "no word list"]
    return ink_box(stem + ".png"), words, "\n".join(said)


def agree(ink, words, what):
    """The words a reader extracts lie where the page draws them."""
    if not words:
        return v.check(ink is None, "%s: drawn at %s, nothing extracted" % (what, ink))
    l, t = min(w[1][0] for w in words), min(w[1][1] for w in words)
    r, b = max(w[1][2] for w in words), max(w[1][3] for w in words)
    return v.check(ink and abs(l - ink[0]) < 6 and abs(r - ink[2]) < 6 and abs((t + b - ink[1] - ink[3]) / 2) < 6,
                   "%s: drawn at %s, extracted at %s" % (what, ink, (l, t, r, b)))


def ink_change(a, b):
    """Bounding box of the pixels that differ between two renders, or None."""
    out = subprocess.run(["convert", a, b, "-compose", "difference", "-composite", "-fuzz", "12%", "-format", "%@",
                          "info:"], capture_output=True, text=True).stdout
    m = re.match(r"(\d+)x(\d+)\+(\d+)\+(\d+)", out)
    w, h, x, y = map(int, m.groups()) if m else (0, 0, 0, 0)
    return (x, y, x + w, y + h) if w and h else None


def sound(pdf, what):
    check = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    return v.check(check.returncode == 0, "%s: qpdf --check: %s" % (what, check.stdout[-300:] + check.stderr[-300:]))


# Typed words saved and opened again are one object for the edit tool: a drag moves their outlines and their copy
# as far as the pointer, Delete takes both, a double click types over them. A stamp moves and goes whole. Each
# time poppler draws what it extracts, and says nothing on stderr.
once = os.path.join(tmp, "typed-once.pdf")
stamp = os.path.join(tmp, "stamp-once.pdf")
for doc, make, kept in ((once, ["--run", "1033", "--tap", at(100, 700), "--type", "Typed words here"],
                         ["Typed", "words", "here"]),
                        (stamp, ["--run", "7100"], [])):
    if not run(blank, make, doc):
        continue
    ink, words, said = poppler_look(doc, os.path.basename(doc)[:-4])
    if not v.check(ink and [w for w, _ in words] == kept and not said, "%s: %s %s %s" % (doc, ink, words, said)):
        continue
    if kept:
        agree(ink, words, doc)
    cx, cy = (ink[0] + ink[2]) / 2, (ink[1] + ink[3]) / 2
    centre = at(cx, 842 - cy)
    cases = [("drag", ["--run", "1086", "--drag", centre + "," + at(cx + 40, 842 - cy - 173)], kept, (40, 173)),
             ("delete", ["--run", "1086", "--tap", centre, "--key", "46"], [], None)]
    if kept:
        cases.append(("retype", ["--run", "1086", "--dbl", centre, "--type", "Fixed words"], ["Fixed", "words"], (0, 0)))
    for name, args, expect, moved in cases:
        what = "%s %s" % (os.path.basename(doc)[:-4], name)
        out = os.path.join(tmp, "%s-%s.pdf" % (os.path.basename(doc)[:-4], name))
        if not run(doc, args, out) or not sound(out, what):
            continue
        now, found, said = poppler_look(out, os.path.basename(out)[:-4])
        v.check(not said, "%s: poppler says %r" % (what, said))
        v.check([w for w, _ in found] == expect, "%s: extracted %s" % (what, found))
        if expect or moved is None:
            agree(now, found, what)
        if moved is None:
            v.check(now is None, "%s: still drawn at %s" % (what, now))
        elif v.check(now, "%s: nothing drawn" % what):
            v.check(abs(now[0] - ink[0] - moved[0]) < 3 and abs(now[1] - ink[1] - moved[1]) < 3,
                    "%s: drawn at %s, was %s" % (what, now, ink))

# ---------------------------------------------------------------- typed words beside a line edited another day
# "John Smith" typed over the blank of a form's "Name: ____" line and saved. Opened again, the label is deleted,
# dragged or replaced with the edit tool: the typed words stay one block, their copy found where they are drawn.
TYPED = ("John", "Smith")


def typed_words(words):
    return [(w, box) for w, box in words if w in TYPED]


def same_boxes(a, b):
    return [w for w, _ in a] == [w for w, _ in b] and \
        all(abs(p - q) < 0.5 for (_, x), (_, y) in zip(a, b) for p, q in zip(x, y))


form = v.fixture("text-form-line.pdf")
filled = os.path.join(tmp, "form-filled.pdf")
if run(form, ["--run", "1033", "--tap", at(125, 716), "--type", " ".join(TYPED)], filled):
    _, words, said = poppler_look(filled, "form-filled")
    typed, label = typed_words(words), [w for w in words if w[0] not in TYPED]
    drawn = ink_change(render(form, "form-in"), render(filled, "form-typed"))
    if v.check([w for w, _ in typed] == list(TYPED) and [w for w, _ in label][:1] == ["Name:"] and not said,
               "form filled: %s %s" % (words, said)) and agree(drawn, typed, "form filled"):
        grab = at(80, 704)  # on "Name:", away from the typed words
        for name, args, shown, shift in (
                ("delete", ["--tap", grab, "--key", "46"], [], None),
                ("drag", ["--drag", grab + "," + at(80, 604)], [w for w, _ in label], 100),
                ("replace", ["--dbl", grab, "--type", "Surname:"], ["Surname:"], None)):
            what = "form label %s" % name
            out = os.path.join(tmp, "form-label-%s.pdf" % name)
            if not run(filled, ["--run", "1086", *args], out) or not sound(out, what):
                continue
            now, found, said = poppler_look(out, "form-label-" + name)
            v.check(not said, "%s: poppler says %r" % (what, said))
            v.check(same_boxes(typed_words(found), typed), "%s: typed words extracted as %s, drawn as %s" %
                    (what, typed_words(found), typed))
            rest = [w for w in found if w[0] not in TYPED]
            v.check([w for w, _ in rest] == shown, "%s: the label reads %s" % (what, rest))
            if shift is not None and len(rest) == len(label):
                v.check(all(abs(b[1] - a[1] - shift) < 1 for (_, a), (_, b) in zip(label, rest)),
                        "%s: label at %s, was %s" % (what, rest, label))
            if not rest:
                agree(now, found, what)

# ---------------------------------------------------------------- Thai opened in the editor first thing
# The first edit of a start opens the editor on Thai words whose marks stack: on typed words saved and opened
# again, and on a document's own line. The program stays up, saves, and the new words read back. A line whose font
# has no Thai (the code lines of the corpus page, matched to no installed family, typed in a text font without
# Thai) still gets Thai glyphs: drawn as in the program's Sarabun, not as empty boxes.
THAI_TYPED, THAI_NEW = "ที่นี่ น้ำใส", "แก้ไขที่นี่แล้ว"


def retype_thai(doc, page, click, what, face="Sarabun"):
    """Double-clicks Thai words with the edit tool as the first thing after the start, types THAI_NEW in the text
    font `face` and saves; the saved file, or None."""
    nav = ["--run", ",".join(["1008"] * (page - 1))] if page > 1 else []
    out = os.path.join(tmp, "thai-retyped-%s.pdf" % what)
    setting("TextFont", "REG_SZ", face)
    p = v.run([v.winpath(doc), *nav, "--run", "1086", "--dbl", click, "--type", THAI_NEW, "--saveto", v.winpath(out),
               "--shot", v.winpath(out[:-4] + "-window.png")], check_exit=False)
    setting("TextFont", "REG_SZ", "Sarabun")
    if v.check(p.returncode == 0, "%s: the program ended with %d: %s" % (what, p.returncode, p.stderr[-300:])) and \
            v.check(os.path.exists(out), "%s: nothing saved" % what) and sound(out, what):
        found = subprocess.run(["pdftotext", "-q", "-f", str(page), "-l", str(page), out, "-"], capture_output=True)
        words = found.stdout.decode("utf-8", "replace")
        if v.check(THAI_NEW in words, "%s: the Thai words do not read back: %r" % (what, words)):
            return out
    return None


def word_picture(pdf, word, name, page=4, dpi=150):
    """The drawing of a word of the page (found with pdftotext -bbox) as black and white, trimmed to its ink and
    scaled to 240 x 40 pixels; None when the word is not found."""
    bbox = subprocess.run(["pdftotext", "-bbox", "-f", str(page), "-l", str(page), pdf, "-"], capture_output=True,
                          text=True).stdout
    m = next((m for m in re.finditer(r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<',
                                     bbox) if m.group(5) == word), None)
    if not m:
        return None
    x0, y0, x1, y1 = (float(g) * dpi / 72 for g in m.groups()[:4])
    out = os.path.join(tmp, name + "-word.png")
    subprocess.run(["convert", render(pdf, name, dpi, page), "-crop", "%dx%d+%d+%d" % (x1 - x0 + 4, y1 - y0, x0 - 2, y0),
                    "+repage", "-colorspace", "gray", "-threshold", "60%", "-trim", "+repage", "-resize", "240x40!", out],
                   check=True)
    return out


thai = os.path.join(tmp, "thai-typed.pdf")
if run(blank, ["--run", "1033", "--tap", at(100, 700), "--type", THAI_TYPED], thai):
    ink, words, _ = poppler_look(thai, "thai-typed")
    if v.check(ink and THAI_TYPED.split()[0] in text_of(thai), "thai typed: %s %s" % (ink, words)):
        retype_thai(thai, 1, at((ink[0] + ink[2]) / 2, 842 - (ink[1] + ink[3]) / 2), "typed")
corpus = os.path.join(v.CORPUS, "thai-truetype-outline-links-5p.pdf")
if not os.path.exists(corpus):
    print("skipped (no corpus file): Thai line of a document opened in the editor first thing")
else:
    view = v.shot([v.winpath(corpus), "--run", "1008,1008,1008,1086"], "thai-corpus-view.png")
    bbox = subprocess.run(["pdftotext", "-bbox", "-f", "4", "-l", "4", corpus, "-"], capture_output=True,
                          text=True).stdout
    size = re.search(r'<page width="([\d.]+)" height="([\d.]+)"', bbox)
    thai_word = next((m for m in re.finditer(
        r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<', bbox)
        if any("\u0e00" <= c <= "\u0e7f" for c in m.group(5))), None)
    if v.check(view and size and thai_word, "thai corpus: no page view or no Thai word on page 4"):
        # Page 4 stands at the top of the view; lines of text break its white across the middle, so the page is
        # found through its top margin.
        _, top4, _, _ = page_rect(view)
        l, t, r, _ = page_rect(view, (v.image_size(view)[0] // 2, top4 + 8))
        k = (r - l) / float(size.group(1))
        x0, y0, x1, y1 = (float(g) for g in thai_word.groups()[:4])
        click = "%d,%d" % (l + round((x0 + x1) / 2 * k), t + round((y0 + y1) / 2 * k))
        drawn = {face: retype_thai(corpus, 4, click, "corpus-" + face.replace(" ", ""), face)
                 for face in ("Sarabun", "DejaVu Sans Mono")}
        for face, out in drawn.items():
            if out:
                was, now = text_of(corpus), text_of(out)
                v.check(now.count(thai_word.group(5)) == was.count(thai_word.group(5)) - 1,
                        "corpus %s: the clicked line was not replaced: %r" % (face, now))
                fonts = subprocess.run(["pdffonts", "-f", "4", "-l", "4", out], capture_output=True, text=True)
                v.check(not fonts.stderr.strip() and "Sarabun" in fonts.stdout,
                        "corpus %s: fonts %s %s" % (face, fonts.stdout, fonts.stderr))
        if all(drawn.values()):
            # The face without Thai draws nothing of its own: the new words look as they do in Sarabun (scaled to
            # one box, since the size is fitted to the line in its own face); empty boxes would differ by far.
            pics = [word_picture(drawn[face], THAI_NEW, "corpus-%d" % i) for i, face in enumerate(drawn)]
            diff = subprocess.run(["compare", "-metric", "RMSE", *pics, "null:"], capture_output=True, text=True)
            rmse = re.search(r"\(([\d.e-]+)\)", diff.stderr)
            v.check(all(pics) and rmse and float(rmse.group(1)) < 0.35,
                    "corpus: Thai typed in a face without Thai is not drawn as in Sarabun: %s" % diff.stderr)

# ---------------------------------------------------------------- words of every script
# Words of every script read back as typed: the copy holds the characters the outlines draw. A character beyond
# the BMP is drawn from a face that has it (DejaVu Sans has the emoji), as that face draws it; one no face has (a
# CJK Extension B name) is refused, and the page stays as it was.
SCRIPTS = [("russian", "Иванов Пётр", True), ("greek", "Καλημέρα κόσμε", True), ("chinese", "王小明", True),
           ("hebrew", "שלום עולם", True), ("formula", "p < 0.05 with α = 0.05, β blocker", True),
           ("emoji", "Smile \U0001F600", True), ("emoji-alone", "\U0001F600", True),
           ("extension-b", "\U00020BB7野家", False)]
for name, words, kept in SCRIPTS:
    out = os.path.join(tmp, "script-%s.pdf" % name)
    v.run([v.winpath(blank), "--run", "1033", "--tap", at(100, 700), "--type", words, "--saveto", v.winpath(out),
           "--shot", v.winpath(out[:-4] + "-window.png")])
    if not kept:
        v.check(not os.path.exists(out) or (not text_of(out).strip() and ink_box(render(out, "script-" + name)) is None),
                "%s: refused text reached the page" % name)
        continue
    if not v.check(os.path.exists(out), "%s: nothing saved" % name):
        continue
    # pdftotext puts right-to-left text between embedding marks.
    found = " ".join(re.sub("[\u202a-\u202e]", "", text_of(out)).split())
    v.check(found == words, "%s: pdftotext reads %r, typed %r" % (name, found, words))
    ink = ink_box(render(out, "script-" + name))
    v.check(ink and abs(ink[0] - 100) < 4, "%s: not drawn at the click: %s" % (name, ink))


def glyph_shape(png, name):
    """The ink of a picture as black and white, trimmed and scaled to 64 x 64."""
    out = os.path.join(tmp, name + "-shape.png")
    subprocess.run(["convert", png, "-threshold", "60%", "-trim", "+repage", "-resize", "64x64!", out], check=True)
    return out


# The emoji alone looks as DejaVu Sans draws it, not as empty boxes.
emoji = os.path.join(tmp, "script-emoji-alone.pdf")
if os.path.exists(emoji):
    ref = os.path.join(tmp, "emoji-reference.png")
    subprocess.run(["convert", "-background", "white", "-fill", "black", "-font",
                    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "-pointsize", "96", "label:\U0001F600", ref],
                   check=True)
    diff = subprocess.run(["compare", "-metric", "RMSE", glyph_shape(render(emoji, "emoji-drawn", 288), "emoji-drawn"),
                           glyph_shape(ref, "emoji-reference"), "null:"], capture_output=True, text=True)
    rmse = re.search(r"\(([\d.e-]+)\)", diff.stderr)
    v.check(rmse and float(rmse.group(1)) < 0.3, "the emoji is not drawn as its face draws it: %s" % diff.stderr)

# A Russian line replaced with Russian words: the new words are found, the old ones are gone.
cyrillic = v.fixture("text-cyrillic.pdf")
out = os.path.join(tmp, "cyrillic-replaced.pdf")
if run(cyrillic, ["--run", "1086", "--dbl", at(120, 705), "--type", "Новая строка"], out) and \
        sound(out, "replaced Russian line"):
    found = " ".join(text_of(out).split())
    v.check(found == "Новая строка", "replaced Russian line reads %r" % found)

# ---------------------------------------------------------------- replacing a paragraph
emb = v.fixture("text-embedded.pdf")
middle = at(150, 700 - 18 + 4)  # on the second of three lines (baselines 700, 682, 664)
out = os.path.join(tmp, "replaced.pdf")
undone = os.path.join(tmp, "replaced-undone.pdf")
if run(emb, ["--run", "1086", "--dbl", middle, "--type", "Replaced"], out) and \
        run(emb, ["--run", "1086", "--dbl", middle, "--type", "Replaced", "--run", "1026"], undone):
    v.check("Replaced" in text_of(out), "replacement not found by pdftotext")
    v.check("embedded in the file" not in text_of(out), "the replaced paragraph is still in the file")
    v.check("embedded in the file" in text_of(undone), "undo did not bring the paragraph back")
    before, after, back = render(emb, "emb-in"), render(out, "emb-out"), render(undone, "emb-undone")
    # The old lines (x 72..400, baselines 700..664) are gone; the new word stands at the paragraph's top-left.
    v.check(not dark(after, (200, 842 - 720, 398, 842 - 655)), "old paragraph still visible")
    new = ink_box(after)
    v.check(new and abs(new[0] - 72) < 4 and abs(new[1] - (842 - 711)) < 5, "new text misplaced: %s" % (new,))
    v.check(ink_box(before) and dark(before, (200, 842 - 720, 398, 842 - 655)), "fixture paragraph missing")
    diff = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", before, back, "null:"], capture_output=True,
                          text=True).stderr.split()
    v.check(diff and float(diff[0]) < 30, "undo did not give the input back: %s pixels differ" % diff)

# ---------------------------------------------------------------- a page shown rotated by 90 degrees
def upright(doc, name, page, shown_width, rect=None):
    """Types on a page shown rotated and checks that the text stands upright at the click and one undo
    removes it. rect: the page's place in the view when known from a page of the same size."""
    nav = ["--run", ",".join(["1008"] * (page - 1))] if page > 1 else []
    shot = v.shot([v.winpath(doc), *nav, "--run", "1033"], name + "-tool.png")
    rl, rt, rr, rb = page_rect(shot, (rect[0] + 6, rect[1] + 12) if rect else None)
    rz = (rr - rl) / shown_width
    px, py = 150, 200  # points from the top-left of the page as shown
    click = "%d,%d" % (rl + round(px * rz), rt + round(py * rz))
    out, undone = os.path.join(tmp, name + ".pdf"), os.path.join(tmp, name + "-undone.pdf")
    if run(doc, [*nav, "--run", "1033", "--tap", click, "--type", "Upright text"], out) and \
            run(doc, [*nav, "--run", "1033", "--tap", click, "--type", "Upright text", "--run", "1026"], undone):
        before = render(doc, name + "-in", page=page)
        box = ink_change(before, render(out, name + "-out", page=page))
        v.check(box and box[2] - box[0] > 2 * (box[3] - box[1]), "%s: text is not upright: %s" % (name, box))
        v.check(box and abs(box[0] - px) < 6 and py <= box[1] < py + 14,
                "%s: text not at the clicked point: %s" % (name, box))
        v.check("Upright text" in text_of(out).replace("\n", " "), "%s: search copy not found" % name)
        v.check(ink_change(before, render(undone, name + "-undone", page=page)) is None,
                "%s: one undo did not remove the text" % name)
    return rl, rt, rr, rb


fixture_rect = upright(v.fixture("text-rotate90.pdf"), "rotated", 1, 792.0)
corpus = os.path.join(v.CORPUS, "rotated-pages-20p.pdf")
if os.path.exists(corpus):
    upright(corpus, "corpus-rotated", 4, 792.0, rect=fixture_rect)  # page 4 is 612 x 792 with /Rotate 90

# ---------------------------------------------------------------- Ctrl+S while typing
MAIN = "VarnelDeskMain"
WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, VK_CONTROL = 0x201, 0x202, 1, 0x11


def live_title():
    return v.probe("title", MAIN)[1]


def typed_then_saved_by_keys(note):
    """In a running window, text typed from the keyboard into a text box (or a note), then Ctrl+S: the title
    shows the change while typing, and the file then holds the text, as the Save button would have written."""
    kind = "note" if note else "text box"
    doc = os.path.join(tmp, "keys-%s.pdf" % ("note" if note else "text"))
    with open(blank, "rb") as f, open(doc, "wb") as g:
        g.write(f.read())
    name = os.path.basename(doc)
    main = v.start([v.winpath(doc), "--run", "1087" if note else "1033"])
    try:
        if not v.check(v.probe("wait", MAIN, "1", "20000")[0] == 0, "%s: main window did not appear" % kind):
            return
        v.check(v.wait_for(lambda: live_title() == name + " - VarnelDesk", 20), "%s: title %r" % (kind, live_title()))
        snap = os.path.join(tmp, "keys-%s.png" % kind.replace(" ", "-"))
        if not v.check(v.probe("snap", MAIN, v.winpath(snap))[0] == 0, "%s: window not captured" % kind):
            return
        l, t, r, _ = page_rect(snap)
        scale = (r - l) / 595.0
        point = (t + round((842 - 600) * scale)) << 16 | (l + round(100 * scale))
        v.probe("post", MAIN, str(WM_LBUTTONDOWN), str(MK_LBUTTON), str(point), str(WM_LBUTTONUP), "0", str(point))
        if not v.check(v.wait_for(lambda: v.probe("focus", MAIN)[1] == "501", 10), "%s: no editor" % kind):
            return
        for key in "KEYS":
            v.probe("input", MAIN, str(ord(key)))
        v.check(v.wait_for(lambda: live_title() == "*" + name + " - VarnelDesk", 10),
                "%s: typing did not mark the title: %r" % (kind, live_title()))
        v.probe("input", MAIN, str(VK_CONTROL), str(ord("S")))
        v.check(v.wait_for(lambda: live_title() == name + " - VarnelDesk", 20),
                "%s: Ctrl+S did not save: %r" % (kind, live_title()))
        if note:
            objs, contents = objects(doc), []
            for o in objs.values():
                if isinstance(o, dict) and isinstance(o.get("value"), dict) and o["value"].get("/Type") == "/Page":
                    for a in o["value"].get("/Annots", []):
                        a = objs.get("obj:" + a, {}).get("value", {}) if isinstance(a, str) else a
                        if a.get("/Subtype") == "/Text":
                            contents.append(str(a.get("/Contents")).lower())
            v.check(contents == ["u:keys"], "note: the saved notes hold %r" % contents)
        else:
            found = text_of(doc)
            v.check("KEYS" in found.upper(), "text box: the saved file holds %r" % found)
        v.probe("close", MAIN)
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "%s: the window did not close unasked" % kind)
    finally:
        if main.poll() is None:
            main.kill()
            main.wait(30)


typed_then_saved_by_keys(False)
typed_then_saved_by_keys(True)

# Copy of a paragraph whose words a hyphen breaks at line ends ("contin-" / "ues", "compli-" / "cated"): the
# clipboard holds the words joined and none of the marks PDFium puts in their place.
hyphen_doc = v.winpath(v.fixture("text-hyphen.pdf"))
shown = v.shot([hyphen_doc], "hyphen-shown.png")
box = ink_box(shown, (330, 100, 1160, 500)) if shown else None
if v.check(box, "hyphen: no text shown"):
    l, t, r, b = box
    p = v.start([hyphen_doc, "--drag", "%d,%d,%d,%d" % (l - 4, t + 2, r + 2, b - 2), "--run", "1025"])
    # The clipboard is read once the window has come and the program waits for messages.
    v.probe("wait", "VarnelDeskMain", "1", "30000")
    time.sleep(5)
    copied = v.probe("clip", "-")[1]
    v.probe("close", "VarnelDeskMain")
    p.wait(timeout=30)
    v.check("continues on the next one" in copied and "just as complicated. A well-known" in copied,
            "hyphen: copied %r" % copied)
    v.check(not any(c in copied for c in "\ufffe\uffff\x02"), "hyphen: marks in the copied text %r" % copied)

setting("TextFont", "REG_SZ", None)
setting("Author", "REG_SZ", None)
setting("AuthorPc", "REG_DWORD", None)
v.finish()
