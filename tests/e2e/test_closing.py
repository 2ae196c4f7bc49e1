"""A live window closing. With two changed tabs, closing asks for each of them, and Cancel keeps the window.
Text typed into a form field is asked about and saved whichever way the window is left: the title-bar close,
Alt+F4, Menu > Exit, Setup's close request and the session-end query of an installer's restart; while the
window is minimized, the question lies on the screen."""
import os
import re
import shutil
import subprocess
import time
import varnel as v
from markup import longest_white, column, row

MAIN, BOX = "VarnelDeskMain", "VarnelMsg"
first, second = v.fixture("plain-3p.pdf"), v.fixture("single-1p.pdf")
WM_CLOSE, WM_QUERYENDSESSION, WM_ENDSESSION, WM_COMMAND = 0x10, 0x11, 0x16, 0x111
WM_SYSKEYDOWN, WM_CHAR, WM_SYSCOMMAND = 0x104, 0x102, 0x112
WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON = 0x200, 0x201, 0x202, 1
SC_CLOSE, SC_MINIMIZE, VK_F4, KF_ALTDOWN, ENDSESSION_CLOSEAPP, CMD_EXIT = 0xF060, 0xF020, 0x73, 0x2000, 1, 1005


def title():
    return v.probe("title", MAIN)[1]


def box_count():
    return int(v.probe("count", BOX)[1] or 0)


def post(*messages):
    v.probe("post", MAIN, *[str(m) for m in messages])


def stop(process):
    if process.poll() is None:
        process.kill()
    try:
        process.wait(30)
    except subprocess.TimeoutExpired:
        pass


def two_changed_tabs():
    # Both tabs are marked changed by the remove-password command; the first one is current.
    main = v.start([v.winpath(first), v.winpath(second), "--run", "1063,3000,1063"])
    try:
        v.check(v.probe("wait", MAIN, "1", "20000")[0] == 0, "main window did not appear")
        v.check(v.wait_for(lambda: title() == "*plain-3p.pdf - VarnelDesk"), "first tab not changed: %r" % title())
        v.probe("close", MAIN)
        # The first question is about the first tab; No lets it close.
        if v.check(v.wait_for(lambda: box_count() == 1, 20), "no question for the first tab"):
            v.probe("key", BOX, str(ord("N")))
            # The second question shows the second tab.
            v.check(v.wait_for(lambda: title() == "*single-1p.pdf - VarnelDesk", 20),
                    "second tab not shown for its question: %r" % title())
            if v.check(v.wait_for(lambda: box_count() == 1, 20), "no question for the second tab"):
                v.probe("key", BOX, "27")  # Esc: Cancel
                v.check(v.wait_for(lambda: box_count() == 0, 20), "question did not close")
        time.sleep(1)
        v.check(main.poll() is None and v.probe("count", MAIN)[1] == "1", "Cancel did not keep the window open")
        # Called off, the close shows the tab that was shown before it.
        v.check(title() == "*plain-3p.pdf - VarnelDesk", "the tab shown before the close is not back: %r" % title())
    finally:
        stop(main)


def text_field_point(png):
    """Client pixels of page point (300, 550), inside the text field of form-text-check.pdf, which covers
    (80, 200)-(530, 600): the page's top is where the white of the middle column starts (above the field), its
    sides the white run of a row just below."""
    w, _ = v.image_size(png)
    top, _ = longest_white(column(png, w // 2))
    left, right = longest_white(row(png, top + 4))
    scale = (right - left) / 612.0
    return int(left + 300 * scale), int(top + (792 - 550) * scale)


def name_value(pdf):
    for name, value, _, _ in v.form_fields(pdf) or []:
        if name == "name":
            return value[2:] if isinstance(value, str) and value.startswith("u:") else value
    return None


def on_screen(way):
    """The question lies wholly on the work area of its monitor and is shown."""
    out = v.probe("rect", BOX)[1].split()
    if not v.check(len(out) == 9, "%s: no place of the question: %r" % (way, out)):
        return
    left, top, right, bottom, wl, wt, wr, wb, shown = map(int, out)
    v.check(shown == 1 and wl <= left and wt <= top and right <= wr and bottom <= wb,
            "%s: the question lies at %d,%d-%d,%d, off the work area %d,%d-%d,%d (shown %d)"
            % (way, left, top, right, bottom, wl, wt, wr, wb, shown))


def typed_then_left(way, leave, minimized=False):
    """A text field clicked and "abc" typed, then the window left (minimized first, when asked); the question
    comes on the screen, Yes saves the text and the program ends."""
    doc = os.path.join(v.tmpdir(), "form-%s.pdf" % way.replace(" ", "-").replace(">", "").replace("'", ""))
    shutil.copyfile(v.fixture("form-text-check.pdf"), doc)
    name = os.path.basename(doc)
    main = v.start([v.winpath(doc)])
    try:
        if not v.check(v.probe("wait", MAIN, "1", "20000")[0] == 0, "%s: main window did not appear" % way):
            return
        v.check(v.wait_for(lambda: title() == name + " - VarnelDesk", 20), "%s: title %r" % (way, title()))
        time.sleep(1)
        png = os.path.join(v.tmpdir(), "form-%d.png" % time.time_ns())
        if not v.check(v.probe("snap", MAIN, v.winpath(png))[0] == 0, "%s: window not captured" % way):
            return
        x, y = text_field_point(png)
        at = y << 16 | x
        post(WM_MOUSEMOVE, 0, at, WM_LBUTTONDOWN, MK_LBUTTON, at, WM_LBUTTONUP, 0, at,
             *[n for c in "abc" for n in (WM_CHAR, ord(c), 1)])
        time.sleep(1)
        v.check(title() == name + " - VarnelDesk", "%s: the typing marked the document before it left the field "
                "(%r): the question would come anyway" % (way, title()))
        if minimized:
            post(WM_SYSCOMMAND, SC_MINIMIZE, 0)
            time.sleep(1)
        answered = leave()  # the session end's query waits for its answer
        if v.check(v.wait_for(lambda: box_count() == 1, 20), "%s: no question about the typed text" % way):
            if minimized:
                on_screen(way)
            v.probe("key", BOX, str(ord("Y")))
        if callable(answered):
            answered()
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "%s: the program did not end" % way)
        got = name_value(doc)
        v.check(got == "abc", "%s: the saved field holds %r" % (way, got))
    finally:
        stop(main)


def session_end():
    """What Restart Manager sends: the query, whose questions the caller answers, then the end of the session."""
    query = subprocess.Popen([v.WINE, v.PROBE, "send", MAIN, str(WM_QUERYENDSESSION), "0", str(ENDSESSION_CLOSEAPP)],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def answered():
        try:
            out, _ = query.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            query.kill()
            out, _ = query.communicate()
        v.check(out.decode().strip() == "1", "session end: the query was answered %r" % out)
        v.probe("send", MAIN, str(WM_ENDSESSION), "1", str(ENDSESSION_CLOSEAPP))
    return answered


ways = [("title-bar close", lambda: post(WM_SYSCOMMAND, SC_CLOSE, 0)),
        ("Alt+F4", lambda: post(WM_SYSKEYDOWN, VK_F4, 1 | KF_ALTDOWN << 16)),
        ("Menu > Exit", lambda: post(WM_COMMAND, CMD_EXIT, 0)),
        ("Setup's close request", lambda: v.probe("close", MAIN)),
        ("session end", session_end)]

def close_during_insert():
    """Eight copies of a long document inserted into a changed document; a close request while the box counts
    the files stops the insertion first, then the usual question comes. Yes saves the document as it was before
    the insertion, with the change, and none of the copy's working entries."""
    big = os.path.join(v.CORPUS, "bench-deep-outline-pdf14-983p.pdf")
    if not os.path.exists(big):
        print("skipped (no corpus file): close during an insertion")
        return
    folder = v.tmpdir()
    doc = os.path.join(folder, "host.pdf")
    shutil.copyfile(v.fixture("labels-book-12p.pdf"), doc)
    names = ["long-%d.pdf" % i for i in range(1, 9)]
    for name in names:
        shutil.copyfile(big, os.path.join(folder, name))
    main = v.start(["--lang", "en", v.winpath(doc), "--run", "1048,1051"])  # Rotate all, Insert files
    try:
        if not v.check(v.probe("wait", SYSTEM, "1", "60000")[0] == 0, "insert: no Open dialog"):
            return
        # The dialog goes to the folder typed as the name, then takes the files listed in quotes there.
        for name in (v.winpath(folder), " ".join('"%s"' % n for n in names)):
            named = any(v.probe("settext", SYSTEM, field, name)[0] == 0 for field in ("1152", "1148"))
            v.check(named, "insert: no file name field in the Open dialog")
            v.probe("click", SYSTEM, "1")
            time.sleep(1)
        progress = lambda: v.probe("text", MODAL, "101")[1]
        def step():
            # One reading of the box: the run may change its text between two.
            words = progress().split()
            return int(words[1]) if len(words) > 1 and words[0] == "File" and words[1].isdigit() else 0
        if not v.check(v.wait_for(lambda: step() >= 2, 300), "insert: the box never counted file 2: %r" % progress()):
            return
        v.probe("close", MAIN)
        v.check(v.wait_for(lambda: v.probe("count", MODAL)[1] == "0", 120), "insert: the close did not stop the run")
        if v.check(v.wait_for(lambda: box_count() == 1, 60), "insert: no question after the run"):
            v.probe("snap", BOX, v.winpath(os.path.join(v.tmpdir(), "insert-question.png")))
            v.probe("answer", BOX, str(ord("Y")), "3000")
        v.check(v.wait_for(lambda: main.poll() is not None, 60), "insert: the program did not end")
        # The close stopped the insertion (the 12 pages of before) or came after its last file (all of them).
        npages = subprocess.run(["qpdf", "--show-npages", doc], capture_output=True, text=True).stdout.strip()
        every = subprocess.run(["qpdf", "--show-npages", big], capture_output=True, text=True).stdout.strip()
        v.check(npages in ("12", str(12 + len(names) * int(every or 0))), "insert: the saved document has %s pages"
                % npages)
        print("insert: the saved document has %s pages" % npages)
        v.check(b"/VarnelCopy" not in open(doc, "rb").read(), "insert: the saved document holds the copy's working entries")
        info = subprocess.run(["pdfinfo", "-f", "1", "-l", npages or "1", doc], capture_output=True, text=True).stdout
        turned = re.findall(r"^Page +(\d+) rot: +90$", info, re.M)
        v.check(len(turned) == 12 and turned[0] == "1",
                "insert: the pages turned before the insertion are %s" % turned[:14])
    finally:
        stop(main)


MODAL, SYSTEM = "VarnelModal", "#32770"
two_changed_tabs()
close_during_insert()
for way, leave in ways:
    typed_then_left(way, leave)
# Closed from the taskbar, or by the session end, while minimized: the question is on the screen.
for way, leave in (ways[0], ways[4]):
    typed_then_left(way + " while minimized", leave, minimized=True)
v.finish()
