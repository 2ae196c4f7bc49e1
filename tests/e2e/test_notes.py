"""Comments: a tap on a note in quiet mode shows its tip (the tap moves the pointer first), opens no menu and
deletes nothing. A note added after Rotate all pages is taken back by Undo before the rotation, and one added
before it comes back with the rotation's Undo and is taken back by the next. A comment deleted from its menu
leaves nothing of itself, its pop-up or its reply in the saved file."""
import os
import subprocess
import pdf_objects
import varnel as v
from markup import Page, page_annots, page_box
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


def rotations(pdf):
    """Each page's rotation as pdfinfo reads it."""
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "99", pdf], capture_output=True, text=True).stdout
    return [int(line.split("rot:")[1]) for line in out.splitlines() if "rot:" in line]


def notes_of(pdf):
    """Contents of the sticky notes of the first page, as qpdf reads them."""
    return [a.get("/Contents", "") for a in page_annots(pdf)[0] if a.get("/Subtype") == "/Text"]


# Where a note goes: on the first page shown upright, page point (300, 500); shown turned by Rotate all pages,
# (200, 300). Both are clear of the page's own note and link.
undo_doc = v.fixture("annots-undo.pdf")
upright = v.shot([v.winpath(undo_doc), "--run", "1087"], "undo-upright.png")
turned = v.shot([v.winpath(undo_doc), "--run", "1048,1087"], "undo-turned.png")
if v.check(upright and turned, "screenshots of the undo fixture missing"):
    left, top, scale = page_box(upright, v.image_size(upright)[1] // 2)
    on_upright = "%d,%d" % (left + 300 * scale, top + (792 - 500) * scale)
    left, top, scale = page_box(turned, v.image_size(turned)[1] // 2, 792.0, 612.0)
    on_turned = "%d,%d" % (left + 300 * scale, top + 200 * scale)
    old, new = "u:Old note", "u:After the turn"
    rotate, note, undo = ["--run", "1048"], ["--run", "1087", "--tap", on_turned, "--type", new[2:]], ["--run", "1026"]
    note_first = ["--run", "1087", "--tap", on_upright, "--type", new[2:]]
    cases = [
        # (name, actions, rotation of every page, notes of page 1)
        ("turned-noted", rotate + note, 90, [old, new]),
        ("turned-noted-undone", rotate + note + undo, 90, [old]),
        ("turned-noted-undone-twice", rotate + note + undo + undo, 0, [old]),
        ("noted-turned-undone", note_first + rotate + undo, 0, [old, new]),
        ("noted-turned-undone-twice", note_first + rotate + undo + undo, 0, [old]),
    ]
    for name, actions, rotation, notes in cases:
        out = os.path.join(v.tmpdir(), name + ".pdf")
        v.shot([v.winpath(undo_doc), *actions, "--saveto", v.winpath(out)], name + ".png")
        if not v.check(os.path.exists(out), "%s: nothing saved" % name):
            continue
        v.check(rotations(out) == [rotation] * 3, "%s: rotations %s, expected %d" % (name, rotations(out), rotation))
        v.check(notes_of(out) == notes, "%s: notes %s, expected %s" % (name, notes_of(out), notes))
        v.check(subprocess.run(["qpdf", "--check", out], capture_output=True).returncode == 0,
                "%s: qpdf --check fails" % name)

# A comment deleted from its menu, then saved: the copy keeps the other note and its pop-up; no object, reached
# or not, holds the comment's or its reply's author or text, and every object is reached from the trailer. From
# a plain file and from one with object streams; and from a tagged file, plain and under AES-256, where the
# comment, its pop-up and its reply leave the structure tree too, and the rest of the tree stays.
MAIN, MENU = "VarnelDeskMain", "#32768"
DELETED = ["Reviewer", "PRIVATE-NOTE-QZX 4711", "Replier", "REPLY-TEXT-KJW 9023"]


def delete_from_menu(name, note_at, out, pw=None):
    """Opens the fixture, taps the comment at note_at, chooses "Delete this comment" and saves to out; whether the
    file was saved."""
    args = (["--password", pw] if pw else []) + [v.winpath(v.fixture(name)), "--tap", note_at, "--saveto", v.winpath(out)]
    app = v.start(args)
    try:
        if not v.check(v.wait_for(lambda: v.probe("count", MENU)[1] not in ("", "0"), 60),
                       "%s: the comment's menu did not open" % name):
            return False
        v.probe("key", MENU, "35")  # End: the last entry, Delete this comment
        v.probe("key", MENU, "13")
        return v.check(v.wait_for(lambda: os.path.exists(out), 60), "%s: nothing saved" % name)
    finally:
        v.probe("close", MAIN)
        try:
            app.wait(timeout=60)
        except subprocess.TimeoutExpired:
            app.kill()


KEPT = [("/Text", "u:Keeper"), ("/Popup", "")]
TAGGED_KEPT = [("/Highlight", "u:Highlighter"), ("/Ink", "u:Inker"), ("/Stamp", "u:Stamper"), ("/FreeText", "u:Typist"),
               ("/Square", "u:Squarer"), ("/Link", "")]
TAGGED_LEFT = ("Document(P(0) Annot(1) Annot(Keeper) Annot(Highlighter) Annot(Inker) Annot(Stamper) Annot(Typist) "
               "Annot(Squarer) Link(2 Link)) | 0:[P(0) Annot(1) Link(2 Link)] 4:Annot(Keeper) 5:Annot(Highlighter) "
               "6:Annot(Inker) 7:Annot(Stamper) 8:Annot(Typist) 9:Annot(Squarer) 10:Link(2 Link)")
thread_png = v.shot([v.winpath(v.fixture("note-thread.pdf"))], "thread.png")
if v.check(thread_png, "no screenshot of the comment thread"):
    note_at = Page(thread_png, v.image_size(thread_png)[1] // 2).arg(50, 710)
    for name, pw in (("note-thread.pdf", None), ("note-thread-objstm.pdf", None),
                     ("tagged-comments.pdf", None), ("tagged-comments-aes256.pdf", "secret")):
        out = os.path.join(v.tmpdir(), "deleted-" + name)
        if not delete_from_menu(name, note_at, out, pw):
            continue
        tagged = name.startswith("tagged")
        kept = [(a.get("/Subtype"), a.get("/T", "")) for a in page_annots(out, 0, pw)[0]]
        v.check(kept == KEPT + (TAGGED_KEPT if tagged else []), "%s: annotations left %s" % (name, kept))
        holding = pdf_objects.holding(out, DELETED, pw)
        v.check(not holding, "%s: %s" % (name, holding))
        v.check(not pdf_objects.unreached(out, pw), "%s: unreached %s" % (name, pdf_objects.unreached(out, pw)))
        if tagged:
            v.check(pdf_objects.struct_outline(out, pw) == TAGGED_LEFT, "%s: structure tree %s" % (name, pdf_objects.struct_outline(out, pw)))
            continue
        text = subprocess.run(["pdftotext", out, "-"], capture_output=True, text=True).stdout
        v.check(not any(w in text for w in DELETED), "%s: pdftotext reads the deleted comment" % name)
v.finish()
