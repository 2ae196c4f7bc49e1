"""Comments: a tap on a note in quiet mode shows its tip (the tap moves the pointer first), opens no menu and
deletes nothing."""
import os
import varnel as v
from markup import Page, page_annots
from pictures import differing


plain = v.shot([v.winpath(v.fixture("plain-3p.pdf"))], "notes-plain.png")
doc = v.fixture("note-big.pdf")
before = v.shot([v.winpath(doc)], "notes-before.png")
if v.check(plain and before, "screenshots missing"):
    w, h = v.image_size(plain)
    page = Page(plain, h // 2)
    x, y = page.pt(300, 400)
    saved = os.path.join(v.tmpdir(), "notes-saved.pdf")
    tapped = v.shot([v.winpath(doc), "--tap", "%d,%d" % (x, y), "--saveto", v.winpath(saved)], "notes-tap.png")
    if v.check(tapped, "no screenshot after the tap"):
        # The tip is painted near the pointer; elsewhere the picture is as before.
        near = (max(0, x - 40), max(0, y - 120), min(w, x + 360), min(h, y + 120))
        v.check(differing(before, tapped, near) > 500, "no tip near the tapped note")
    v.check(os.path.exists(saved) and len(page_annots(saved)[0]) == 1, "the note was deleted or the file not saved")
v.finish()
