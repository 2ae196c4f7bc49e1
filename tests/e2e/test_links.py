"""Links: a hand-tool click on a link jumps to its page, a drag does not; a select-tool click follows too; a link
made with the link tool is a real GoTo action without a frame, and Ctrl+Z takes it back."""
import os
import subprocess
import varnel as v
from markup import Page, page_annots
from pictures import differing, dp, dpi_of

links = v.fixture("links-3p.pdf")
plain = v.fixture("plain-3p.pdf")


base = v.shot([v.winpath(plain)], "links-plain.png")
page3 = v.shot([v.winpath(links), "--run", "1008,1008"], "links-page3.png")
page1 = v.shot([v.winpath(links)], "links-page1.png")
if v.check(base and page3 and page1, "screenshots missing"):
    w, h = v.image_size(base)
    dpi = dpi_of(base)
    status = (0, h - dp(28, dpi), w // 3, h)
    page = Page(base, h // 2)
    big = page.arg(300, 400)  # inside the GoTo action to page 3
    v.check(differing(page1, page3, status) > 0, "the status bar does not tell page 1 from page 3")
    hand = v.shot([v.winpath(links), "--run", "1104", "--tap", big], "links-hand.png")
    if v.check(hand, "no screenshot of the hand click"):
        v.check(differing(hand, page3, status) == 0, "a hand-tool click on the link did not open page 3")
    x, y = page.pt(300, 400)
    drag = v.shot([v.winpath(links), "--run", "1104", "--drag", "%d,%d,%d,%d" % (x, y, x + 4, y)], "links-drag.png")
    if v.check(drag, "no screenshot of the hand drag"):
        v.check(differing(drag, page1, status) == 0, "a 4 px hand drag followed the link")
    select = v.shot([v.winpath(links), "--run", "1032", "--tap", big], "links-select.png")
    if v.check(select, "no screenshot of the select click"):
        v.check(differing(select, page3, status) == 0, "a select-tool click on the link did not open page 3")

    # The link tool: a link to page 2 (the dialog's default in quiet mode) over the dragged rectangle.
    l, t = page.pt(100, 500)
    r, b = page.pt(300, 400)
    rect = "%d,%d,%d,%d" % (l, t, r, b)
    made = os.path.join(v.tmpdir(), "link-made.pdf")
    undone = os.path.join(v.tmpdir(), "link-undone.pdf")
    v.shot([v.winpath(plain), "--run", "1117", "--drag", rect, "--saveto", v.winpath(made)], "links-made.png")
    v.shot([v.winpath(plain), "--run", "1117", "--drag", rect, "--run", "1026", "--saveto", v.winpath(undone)],
           "links-undone.png")
    if v.check(os.path.exists(made), "the file with the new link was not saved"):
        annots, pages = page_annots(made)
        v.check(len(annots) == 1, "expected one link, found %d" % len(annots))
        if annots:
            a = annots[0]
            action = a.get("/A", {})
            dest = action.get("/D", [])
            v.check(a.get("/Subtype") == "/Link", "not a link annotation: %s" % a)
            v.check(action.get("/S") == "/GoTo", "not a GoTo action: %s" % action)
            v.check(dest[:1] == [pages[1]] and dest[1:] == ["/Fit"], "not [page 2 /Fit]: %s" % dest)
            v.check(a.get("/Border") == [0, 0, 0], "the link has a frame: %s" % a.get("/Border"))
            rc = a.get("/Rect", [0, 0, 0, 0])
            v.check(abs(rc[0] - 100) < 3 and abs(rc[2] - 300) < 3 and abs(rc[1] - 400) < 3 and abs(rc[3] - 500) < 3,
                    "link rectangle %s" % rc)
        qdf = os.path.join(v.tmpdir(), "link-made.qdf")
        subprocess.run(["qpdf", "--qdf", "--object-streams=disable", made, qdf], check=True)
        with open(qdf, "rb") as f:
            v.check(b"Varnelgoto" not in f.read(), "the private link scheme is left in the file")
    if v.check(os.path.exists(undone), "the undone file was not saved"):
        v.check(page_annots(undone)[0] == [], "Ctrl+Z left the link")
v.finish()
