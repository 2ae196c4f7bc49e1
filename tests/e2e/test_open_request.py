"""The open request adds tabs to a running window: a second start with two documents exits 0 quickly and the
running window ends with a tab for each; refused requests change nothing. Tabs are counted on the window's
own painting: the current tab is the light tab shape in the tab strip, one tab width further per tab."""
import os
import subprocess
import time
import varnel as v

TAB = 220 + 2  # tab width and gap while few tabs are open (96 dpi)


def grab(name):
    out = os.path.join(v.tmpdir(), name)
    code, _ = v.probe("snap", "VarnelDeskMain", v.winpath(out))
    return out if code == 0 and os.path.exists(out) else None


def current_tab_left(png):
    """Left edge of the current document tab: the first long run of white in the tab strip, or None."""
    w, _ = v.image_size(png)
    row = subprocess.run(["convert", png, "-crop", "%dx1+0+8" % w, "-depth", "8", "txt:-"], capture_output=True,
                         text=True, check=True).stdout.splitlines()[1:]
    run_start, run = None, 0
    for x, line in enumerate(row):
        white = "#FFFFFF" in line
        if white:
            run_start = x if run == 0 else run_start
            run += 1
            if run >= 180:
                return run_start
        else:
            run = 0
    return None


def with_window(first_args, forward, check):
    main = v.start(first_args)
    try:
        v.check(v.probe("wait", "VarnelDeskMain", "1", "20000")[0] == 0, "main window did not appear")
        time.sleep(1.5)
        before = grab("before.png")
        t0 = time.time()
        p = v.run([v.winpath(f) for f in forward], timeout=60)
        elapsed = time.time() - t0
        v.check(p.returncode == 0, "forwarding process exited %d" % p.returncode)
        v.check(elapsed < 20, "forwarding took %.1f s" % elapsed)
        v.check(v.probe("count", "VarnelDeskMain")[1] == "1", "a second main window appeared")
        want = os.path.basename(forward[-1]) + " - VarnelDesk"
        v.check(v.wait_for(lambda: v.probe("title", "VarnelDeskMain")[1] == want), "last document not current")
        time.sleep(0.5)
        check(before, grab("after.png"))
    finally:
        v.probe("close", "VarnelDeskMain")
        try:
            main.wait(30)
        except subprocess.TimeoutExpired:
            main.kill()


docs = [v.fixture("plain-3p.pdf"), v.fixture("outline-5p.pdf")]
first_left = {}


def one_doc_gains_two(before, after):
    if not v.check(before and after, "window pictures missing"):
        return
    x0, x1 = current_tab_left(before), current_tab_left(after)
    if v.check(x0 is not None and x1 is not None, "no current tab found (%s, %s)" % (x0, x1)):
        first_left["x"] = x0
        v.check(abs(x1 - (x0 + 2 * TAB)) <= 2, "expected three tabs: current tab at %d, first at %d" % (x1, x0))


def empty_gains_two(before, after):
    if not v.check(before and after, "window pictures missing"):
        return
    v.check(current_tab_left(before) is None, "an empty window shows a document tab")
    x1 = current_tab_left(after)
    x0 = first_left.get("x")
    if v.check(x1 is not None and x0 is not None, "no current tab found"):
        v.check(abs(x1 - (x0 + TAB)) <= 2, "expected two tabs: current tab at %d, first at %d" % (x1, x0))


with_window([v.winpath(v.fixture("single-1p.pdf"))], docs, one_doc_gains_two)
with_window([], docs, empty_gains_two)

# Refused requests: a wrong tag and one byte of data are answered 0 and open nothing.
main = v.start([v.winpath(v.fixture("single-1p.pdf"))])
try:
    v.check(v.probe("wait", "VarnelDeskMain", "1", "20000")[0] == 0, "main window did not appear")
    v.check(v.wait_for(lambda: "single-1p.pdf" in v.probe("title", "VarnelDeskMain")[1]), "document not shown")
    path = v.winpath(v.fixture("plain-3p.pdf"))
    v.check(v.probe("open", "VarnelDeskMain", "0x12345678", "-", path)[1] == "0", "wrong tag accepted")
    v.check(v.probe("open", "VarnelDeskMain", str(0x56444F50), "1", path)[1] == "0", "cbData 1 accepted")
    v.check(v.probe("open", "VarnelDeskMain", str(0x56444F50), "-", path)[1] == "1", "a good request refused")
    v.check(v.wait_for(lambda: v.probe("title", "VarnelDeskMain")[1] == "plain-3p.pdf - VarnelDesk"),
            "accepted request not opened")
finally:
    v.probe("close", "VarnelDeskMain")
    try:
        main.wait(30)
    except subprocess.TimeoutExpired:
        main.kill()
v.finish()
