"""Start-up: screenshots of documents, failures painted as toasts, the open request, quiet runs."""
import os
import subprocess
import time
import varnel as v

# A screenshot of a real-world document shows the page on the window's client area.
corpus_doc = os.path.join(v.CORPUS, "outline-pagelabels-30p.pdf")
docs = [v.fixture("plain-3p.pdf")] + ([corpus_doc] if os.path.exists(corpus_doc) else [])
for doc in docs:
    png = v.shot([v.winpath(doc)], "doc.png")
    if v.check(png, "no screenshot of %s" % doc):
        w, h = v.image_size(png)
        v.check(1000 <= w <= 1280 and 700 <= h <= 860, "screenshot size %dx%d" % (w, h))
        # The page is white with text on it, centred in the client area.
        v.check(v.pixel(png, w // 2, h // 3) == (255, 255, 255), "page not painted at the centre")
        v.check(v.colours(png, "%dx%d+%d+%d" % (w // 2, h // 2, w // 4, 40)) > 8, "page without content")

# Failures become toasts in quiet mode; a loadable document beside them keeps the window busy.
for name, why in [("rc4-user.pdf", "password"), ("not-a-pdf.pdf", "damaged"), ("missing.pdf", "missing")]:
    png = v.shot([v.winpath(v.fixture("plain-3p.pdf")), v.winpath(v.fixture(name))], "toast-%s.png" % why)
    if v.check(png, "no screenshot for " + name):
        w, h = v.image_size(png)
        # A dark toast box with light text at the bottom centre of the page view (with or without the tool pane).
        m = min(v.mean(png, "60x16+%d+%d" % (cx - 30, h - 30 - 52)) for cx in ((w - 44) // 2, (w + 216) // 2))
        v.check(m < 0.45, "%s: no toast painted (brightness %.2f)" % (name, m))

# --password opens an encrypted file.
png = v.shot(["--password", "secret", v.winpath(v.fixture("aes-user.pdf"))], "aes.png")
if v.check(png, "no screenshot of the AES file"):
    w, h = v.image_size(png)
    v.check(v.pixel(png, w // 2, h // 3) == (255, 255, 255), "encrypted document not shown")

# --temp opens a copy as a new document and deletes it only once it has loaded.
import shutil
for name, loads in [("plain-3p.pdf", True), ("damaged.pdf", False)]:
    temp = os.path.join(v.tmpdir(), "temp-" + name)
    shutil.copy(v.fixture(name), temp)
    v.shot(["--temp", v.winpath(temp), "--title", "Scan"], "temp.png")
    v.check(os.path.exists(temp) != loads, "--temp %s: file %s" % (name, "kept" if loads else "deleted"))

# A quiet run writes no settings.
before = subprocess.run([v.WINE, "reg", "query", r"HKCU\Software\VarnelDesk", "/s"], capture_output=True).stdout
v.shot([v.winpath(v.fixture("plain-3p.pdf"))], "quiet.png")
after = subprocess.run([v.WINE, "reg", "query", r"HKCU\Software\VarnelDesk", "/s"], capture_output=True).stdout
v.check(before == after, "quiet run changed the registry")

# The open request: a second start hands its documents to the running window and exits 0.
main = v.start([v.winpath(v.fixture("single-1p.pdf"))])
try:
    v.check(v.probe("wait", "VarnelDeskMain", "1", "20000")[0] == 0, "main window did not appear")
    v.check(v.wait_for(lambda: "single-1p.pdf" in v.probe("title", "VarnelDeskMain")[1]), "first document not shown")
    t0 = time.time()
    p = v.run([v.winpath(v.fixture("plain-3p.pdf")), v.winpath(v.fixture("outline-5p.pdf"))], timeout=60)
    v.check(p.returncode == 0, "forwarding process exited %d" % p.returncode)
    v.check(v.probe("count", "VarnelDeskMain")[1] == "1", "a second main window appeared")
    v.check(v.wait_for(lambda: v.probe("title", "VarnelDeskMain")[1] == "outline-5p.pdf - VarnelDesk"),
            "forwarded document not current: %r" % v.probe("title", "VarnelDeskMain")[1])
    # Relative paths are forwarded as full paths.
    p = v.run_to_exit([v.WINE, v.EXE, "landscape-2p.pdf"], 60, cwd=v.FIXTURES)
    v.check(v.wait_for(lambda: v.probe("title", "VarnelDeskMain")[1] == "landscape-2p.pdf - VarnelDesk"),
            "relative path not forwarded")
    # Wrong tag and too short data are refused.
    path = v.winpath(v.fixture("zero-pages.pdf"))
    v.check(v.probe("open", "VarnelDeskMain", "0x12345678", "-", path)[1] == "0", "wrong tag accepted")
    v.check(v.probe("open", "VarnelDeskMain", str(0x56444F50), "1", path)[1] == "0", "cbData 1 accepted")
    v.check(v.probe("title", "VarnelDeskMain")[1] == "landscape-2p.pdf - VarnelDesk", "refused request opened a file")
    # An automation option keeps the document in its own process (it opens its own window).
    png = v.shot([v.winpath(v.fixture("plain-3p.pdf"))], "own.png")
    v.check(png is not None, "a --shot run was forwarded instead of running itself")
finally:
    v.probe("close", "VarnelDeskMain")
    try:
        main.wait(30)
    except subprocess.TimeoutExpired:
        main.kill()
v.finish()
