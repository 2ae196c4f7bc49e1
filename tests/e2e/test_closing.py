"""A live window with two changed tabs: closing asks for each of them, and Cancel keeps the window."""
import subprocess
import time
import varnel as v

MAIN, BOX = "VarnelDeskMain", "VarnelMsg"
first, second = v.fixture("plain-3p.pdf"), v.fixture("single-1p.pdf")


def title():
    return v.probe("title", MAIN)[1]


def box_count():
    return int(v.probe("count", BOX)[1] or 0)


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
    v.check(title() == "*single-1p.pdf - VarnelDesk", "tabs changed after Cancel: %r" % title())
finally:
    main.kill()
    try:
        main.wait(30)
    except subprocess.TimeoutExpired:
        pass
v.finish()
