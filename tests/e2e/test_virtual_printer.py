"""The virtual printer: install and remove through the PowerShell stand-in (--run 1065 --shot), and a
running VarnelDesk taking over the print jobs written into the spool folder."""
import base64
import glob
import os
import re
import shutil
import struct
import subprocess
import time
import varnel as v

MAIN, BOX, MODAL = "VarnelDeskMain", "VarnelMsg", "VarnelModal"
prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
root = os.path.join(prefix, "drive_c", "ProgramData", "VarnelDesk")
spool = os.path.join(root, "spool")
job = os.path.join(spool, "printout.pdf")
log_dir = os.path.join(v.tmpdir(), "standin")
os.makedirs(log_dir)
os.environ["VARNEL_STANDIN_DIR"] = v.winpath(log_dir)
version_key = r"HKCU\Software\Wine\AppDefaults\VarnelDesk.exe"
folders_key = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
# The user's Documents folder, where jobs are kept while they open, is a folder of this run.
documents = os.path.join(v.tmpdir(), "Documents")
kept_name = re.compile(r"Printed document \d{4}-\d\d-\d\d \d\d\.\d\d\.\d\d( \(\d+\))?\.pdf$")


def set_windows(version):
    subprocess.run([v.WINE, "reg", "add", version_key, "/v", "Version", "/d", version, "/f"], capture_output=True,
                   timeout=60)


def read(name, mode="r"):
    path = os.path.join(log_dir, name)
    if not os.path.exists(path):
        return "" if mode == "r" else b""
    with open(path, mode) as f:
        return f.read()


def temp_scripts():
    found = []
    for d in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "Temp")) + \
            glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp")):
        found += [n for n in os.listdir(d) if n.lower().endswith(".ps1")]
    return sorted(found)


def toast_shown(png):
    """A dark toast at the bottom centre of the page view."""
    w, h = v.image_size(png)
    return min(v.mean(png, "60x16+%d+%d" % (cx - 30, h - 30 - 52)) for cx in ((w - 44) // 2, (w + 216) // 2)) < 0.45


def toast_width(png):
    """Width in pixels of the dark toast on its middle row; 0 without one."""
    w, h = v.image_size(png)
    out = subprocess.run(["convert", png, "-crop", "%dx1+0+%d" % (w, h - 30 - 52 + 8), "+repage", "-colorspace", "gray",
                          "-depth", "8", "txt:-"], capture_output=True, text=True, check=True).stdout
    dark = [int(line.split(",")[0]) for line in out.splitlines()[1:] if "gray(" in line and
            float(line.split("gray(")[1].split(")")[0].rstrip("%")) < 100]
    # The longest stretch of dark pixels with gaps no wider than the toast's letters.
    best, start = 0, None
    for i, x in enumerate(dark):
        if start is None or x - dark[i - 1] > 20:
            start = x
        best = max(best, x - start + 1)
    return best


def toggle(name):
    """Runs the printer command on an open document; returns whether its result toast is on screen."""
    for stale in ("log.txt", "encoded.ps1"):
        if os.path.exists(os.path.join(log_dir, stale)):
            os.remove(os.path.join(log_dir, stale))
    png = v.shot([v.winpath(v.fixture("plain-3p.pdf")), "--run", "1065"], name)
    return toast_width(png) if png is not None and toast_shown(png) else 0


def printer_command():
    shutil.rmtree(root, ignore_errors=True)
    before = temp_scripts()
    set_windows("win10")

    # The result toasts differ in length: "VarnelDesk printer installed", "Printer removed",
    # "ERROR: Could not set up the printer" and the longer Windows 10 message.
    installed = toggle("install.png")
    v.check(installed, "install: no result toast")
    v.check(os.path.isdir(spool), "install: no spool folder")
    log = read("log.txt")
    m = re.search(r'WindowsPowerShell\\v1\.0\\powershell\.exe"? -NoProfile -ExecutionPolicy Bypass -WindowStyle Hidden '
                  r'-EncodedCommand ([A-Za-z0-9+/=]+)\s*$', log, re.I)
    if v.check(m, "install: command line %r" % log):
        script = base64.b64decode(m.group(1)).decode("utf-16-le")
        v.check(script == read("encoded.ps1"), "the stand-in decoded another script")
        v.check(script.startswith("$Action = 'install'\n"), "install: action %r" % script[:40])
        for need in ("'VarnelDesk'", "Microsoft Print To PDF", "Add-PrinterPort", "'*S-1-5-18:(OI)(CI)F'",
                     "'*S-1-5-32-544:(OI)(CI)F'", "'*S-1-5-32-545:(RX)'", "'*S-1-5-32-545:(RX,WD)'",
                     "'*S-1-3-0:(OI)(CI)(IO)M'"):
            v.check(need in script, "script lacks %s" % need)
        v.check("-Recurse" not in script, "script deletes recursively")

    removed = toggle("remove.png")
    v.check(0 < removed < installed, "remove: toast %d wide, install %d" % (removed, installed))
    v.check(read("encoded.ps1").startswith("$Action = 'remove'\n"), "remove: action %r" % read("encoded.ps1")[:40])
    v.check(not os.path.exists(spool), "remove: spool folder left")

    os.environ["VARNEL_STANDIN_EXIT"] = "1"
    try:
        failed = toggle("failed.png")
        v.check(failed > installed, "failed script: toast %d wide, install %d" % (failed, installed))
    finally:
        del os.environ["VARNEL_STANDIN_EXIT"]
    v.check(read("log.txt") != "", "failed script: PowerShell not run")
    v.check(not os.path.exists(spool), "failed script: spool folder made")

    set_windows("win7")
    old = toggle("win7.png")
    v.check(old > failed + 100, "Windows 7: toast %d wide, failure %d" % (old, failed))
    v.check(read("log.txt") == "", "Windows 7: PowerShell was started")
    v.check(not os.path.exists(spool), "Windows 7: spool folder made")
    v.check(temp_scripts() == before, "scripts left in %%TEMP%%: %s" % temp_scripts())


def write_job(data):
    with open(job, "wb") as f:
        f.write(data)


def taken(seconds=8):
    return v.wait_for(lambda: not os.path.exists(job), seconds)


def stays(seconds):
    """The spool file is still there after the given time (the poll runs every 1.5 s)."""
    time.sleep(seconds)
    return os.path.exists(job)


def title():
    return v.probe("title", MAIN)[1]


def reg_value(key, name):
    out = subprocess.run([v.WINE, "reg", "query", key, "/v", name], capture_output=True, text=True,
                         timeout=60).stdout
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3 and parts[0] == name:
            return parts[1], parts[2]
    return None


def set_documents(value):
    kind, data = value
    subprocess.run([v.WINE, "reg", "add", folders_key, "/v", "Personal", "/t", kind, "/d", data, "/f"],
                   capture_output=True, timeout=60)


def kept_files():
    return sorted(os.listdir(documents))


def answer(cls, key, idle_ms=3000):
    """Answers every box of the class with the key as it comes; how many came."""
    return int(v.probe("answer", cls, str(key), str(idle_ms), timeout=300)[1] or 0)


def not_opened(name, data, boxes):
    """A job that is taken but does not open: it stays in Documents under its kept name, nothing opens."""
    before = title()
    write_job(data)
    if not v.check(taken(), "%s: not taken" % name):
        return
    for cls, key, count in boxes:
        got = answer(cls, key)
        v.check(got == count, "%s: %d %s boxes, expected %d" % (name, got, cls, count))
    kept = kept_files()
    if v.check(len(kept) == 1 and kept_name.match(kept[0]), "%s: kept %s" % (name, kept)):
        with open(os.path.join(documents, kept[0]), "rb") as f:
            v.check(f.read() == data, "%s: the kept file differs from the job" % name)
        os.remove(os.path.join(documents, kept[0]))
    v.check(title() == before, "%s: title %r, before %r" % (name, title(), before))


def two_revision_job():
    """A job in two revisions: the second, an incremental update, adds a page."""
    first = (b"%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
             b"2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
             b"3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
             b"trailer << /Root 1 0 R >>\n%%EOF\n")
    return first, first + (b"4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >> endobj\n"
                           b"2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n"
                           b"trailer << /Root 1 0 R >>\n%%EOF\n")


def jobs_key():
    out = subprocess.run([v.WINE, "cmd", "/c", "echo", "%COMPUTERNAME%"], capture_output=True, text=True,
                         timeout=60).stdout.strip()
    return r"HKCU\Software\VarnelDesk\PrintedJobs\%s\Jobs" % out


def filetime(ns):
    return ns // 100 + 116444736000000000


def record_job(kept, size, spool_written_ns):
    """Records a taken job as VarnelDesk does before it copies the job to `kept`."""
    data = struct.pack("<qQQ", size, filetime(spool_written_ns), filetime(time.time_ns())).hex()
    subprocess.run([v.WINE, "reg", "add", jobs_key(), "/v", v.winpath(kept), "/t", "REG_BINARY", "/d", data, "/f"],
                   capture_output=True, timeout=60)


def recorded_jobs():
    out = subprocess.run([v.WINE, "reg", "query", jobs_key()], capture_output=True, text=True, timeout=60).stdout
    return [line.split("    REG_BINARY")[0].strip() for line in out.splitlines() if "    REG_BINARY" in line]


def left_job():
    """What a VarnelDesk killed while it copied a job left: a recorded copy cut after the job's first
    %%EOF, with the job still in the spool; and copies it never recorded. Returns the files that stay."""
    first, job_bytes = two_revision_job()
    write_job(job_bytes)
    record_job(os.path.join(documents, "Printed document 2026-01-02 03.04.06.pdf"), len(job_bytes),
               os.stat(job).st_mtime_ns)
    cut = job_bytes[:len(first) + 40]
    stay = {"notes.pdf.part": cut, "Printed document 2026-01-02 03.04.05.pdf.part": cut}
    for name, data in [("Printed document 2026-01-02 03.04.06.pdf.part", cut)] + list(stay.items()):
        with open(os.path.join(documents, name), "wb") as f:
            f.write(data)
    return stay


def kept_while_a_box_is_up(pdf, other):
    """A damaged job's box is up: the jobs printed meanwhile, each over the one before, are all kept
    and open once the boxes are closed."""
    write_job(b"%PDF-1.4\nno objects here, only text\n%%EOF\n")
    v.check(taken(), "damaged job: not taken")
    v.check(v.probe("wait", BOX, "1", "20000")[0] == 0, "damaged job: no box")
    for name, data in (("B", pdf), ("C", other)):
        write_job(data)
        v.check(taken(), "job %s: not taken while a box is up" % name)
    kept = {}
    for name in kept_files():
        with open(os.path.join(documents, name), "rb") as f:
            kept[f.read()] = name
    v.check(pdf in kept and other in kept, "jobs kept while a box is up: %s" % sorted(kept.values()))
    got = answer(BOX, 13)
    v.check(got == 2, "damaged job: %d boxes, expected 2" % got)
    v.check(v.wait_for(lambda: len(kept_files()) == 1, 10), "kept after the box: %s" % kept_files())
    for name in kept_files():
        os.remove(os.path.join(documents, name))


def pickup():
    os.makedirs(spool, exist_ok=True)
    for name in os.listdir(spool):
        os.remove(os.path.join(spool, name))
    os.makedirs(documents, exist_ok=True)
    with open(v.fixture("single-1p.pdf"), "rb") as f:
        pdf = f.read()
    with open(v.fixture("plain-3p.pdf"), "rb") as f:
        other = f.read()
    stay = left_job()
    opened = 0
    main = v.start([])
    try:
        if not v.check(v.probe("wait", MAIN, "1", "20000")[0] == 0, "main window did not appear"):
            return
        # At the start the cut copy goes and the job is taken again from the spool, once; the copies
        # VarnelDesk never recorded stay as they are.
        if v.check(taken(), "left job: not taken from the spool"):
            opened += 1
        v.check(v.wait_for(lambda: title() == "*Printed document - VarnelDesk", 10), "left job: title %r" % title())
        v.check(kept_files() == sorted(stay), "left job: Documents holds %s" % kept_files())
        for name, data in stay.items():
            path = os.path.join(documents, name)
            v.check(os.path.exists(path) and open(path, "rb").read() == data, "%s: changed or gone" % name)
        for name in kept_files():
            os.remove(os.path.join(documents, name))
        v.check(recorded_jobs() == [], "left job: records %s" % recorded_jobs())

        # A job is taken within two polls and opens as a new, changed document.
        write_job(pdf)
        if v.check(taken(), "job not taken"):
            opened += 1
        v.check(v.wait_for(lambda: title() == "*Printed document - VarnelDesk", 10), "title %r" % title())
        v.check(kept_files() == [], "kept after opening: %s" % kept_files())

        # A job PDFium refuses: its error, then where the job is kept.
        not_opened("damaged job", b"%PDF-1.4\nno objects here, only text\n%%EOF\n", [(BOX, 13, 2)])
        # An encrypted job whose password box is cancelled: then where the job is kept.
        with open(v.fixture("aes-user.pdf"), "rb") as f:
            not_opened("cancelled password", f.read(), [(MODAL, 27, 1), (BOX, 13, 1)])

        # Files that are no complete PDF stay and never open; an empty one or one that is no PDF is told
        # once, one that may still be written is not.
        bad = (("empty", b"", 1), ("not a PDF", b"PK\x03\x04 a zip file " * 4, 1), ("15 bytes", b"%PDF-1.4\n%%EOF\n", 0),
               ("no %%EOF", pdf.replace(b"%%EOF", b"%%END"), 0))
        for name, data, boxes in bad:
            write_job(data)
            v.check(stays(5), "%s: taken" % name)
            got = answer(BOX, 13, 2000)
            v.check(got == boxes, "%s: %d boxes, expected %d" % (name, got, boxes))
            os.remove(job)

        kept_while_a_box_is_up(pdf, other)
        opened += 2

        # Documents cannot be written (a file stands in its place): the job stays, told once, and is
        # taken as soon as Documents works again.
        os.rename(documents, documents + ".away")
        open(documents, "w").close()
        write_job(pdf)
        v.check(stays(5), "no Documents: taken")
        got = answer(BOX, 13, 2000)
        v.check(got == 1, "no Documents: %d boxes, expected 1" % got)
        v.check(stays(3), "no Documents: taken")
        os.remove(documents)
        os.rename(documents + ".away", documents)
        if v.check(taken(), "not taken once Documents works"):
            opened += 1

        # A spool file that cannot be deleted opens once, told once, and stays.
        write_job(pdf)
        os.chmod(job, 0o444)
        got = answer(BOX, 13, 6000)
        v.check(got == 1, "read-only job: %d boxes, expected 1" % got)
        v.check(stays(5), "read-only job: deleted")
        os.chmod(job, 0o644)
        os.remove(job)
        opened += 1
        v.check(answer(BOX, 13, 500) == 0, "read-only job: told again")

        # A slow job: half of it stays through several polls, the whole then opens.
        write_job(pdf[:len(pdf) // 2])
        v.check(stays(4.5), "slow job: taken half written")
        with open(job, "ab") as f:
            f.write(pdf[len(pdf) // 2:])
        if v.check(taken(), "slow job: not taken once complete"):
            opened += 1

        # A job held open by another program waits until it is released.
        write_job(pdf)
        hold = subprocess.Popen([v.WINE, v.PROBE, "hold", v.winpath(job), "6000"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        v.check(stays(4.5), "held job: taken while held")
        hold.wait(60)
        if v.check(taken(), "held job: not taken after release"):
            opened += 1

        # An empty spool file its writer has made and still holds is no empty job: nothing is said, and
        # the job it becomes is taken once the writer lets go.
        write_job(b"")
        hold = subprocess.Popen([v.WINE, v.PROBE, "hold", v.winpath(job), "7000"], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        v.check(stays(4.5), "empty held job: taken while held")
        v.check(answer(BOX, 13, 500) == 0, "empty held job: a box while the writer holds it")
        with open(job, "ab") as f:
            f.write(pdf)
        hold.wait(60)
        if v.check(taken(), "empty held job: not taken after release"):
            opened += 1
        v.check(answer(BOX, 13, 500) == 0, "empty held job: a box")

        # Twenty jobs of the same size in turn: each one is taken.
        for i in range(20):
            write_job(pdf)
            if not v.check(taken(), "job %d not taken" % (i + 1)):
                break
            opened += 1
        v.check(v.wait_for(lambda: title() == "*Printed document - VarnelDesk", 10), "title %r" % title())
        v.check(kept_files() == [], "kept after opening: %s" % kept_files())

        # Closing asks once for every printed document: each opened once, none twice. A job printed while
        # the first question is up stays in the spool, for the next start.
        time.sleep(3)
        v.probe("close", MAIN)
        v.check(v.probe("wait", BOX, "1", "20000")[0] == 0, "closing: no question")
        write_job(pdf)
        v.check(stays(5), "a job printed while closing was taken")
        questions = answer(BOX, ord("N"), 5000)
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "the window did not close")
        v.check(questions == opened, "%d save questions for %d printed documents" % (questions, opened))
        v.check(os.path.exists(job), "the job printed while closing left the spool")
        v.check(kept_files() == [], "kept after closing: %s" % kept_files())
    finally:
        stop(main)


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait(30)


def started():
    process = v.start([])
    v.check(v.probe("wait", MAIN, "1", "20000")[0] == 0, "main window did not appear")
    return process


def job_under_a_box(data):
    """An empty job's message is up; a job printed meanwhile is taken into Documents."""
    write_job(b"")
    v.check(v.probe("wait", BOX, "1", "20000")[0] == 0, "empty job: no box")
    write_job(data)
    v.check(taken(), "a job printed while a box is up was not taken")
    v.check(len(kept_files()) == 1 and recorded_jobs() != [], "kept under a box: %s, records %s" %
            (kept_files(), recorded_jobs()))


def next_starts(pdf, other):
    """Each job taken reaches the user: the job left in the spool by the closing, and jobs taken while a
    box was up when VarnelDesk was killed or closed by Setup's close request, open at the next start."""
    main = started()
    try:
        v.check(taken(), "the job left while closing was not taken at the next start")
        v.check(v.wait_for(lambda: title() == "*Printed document - VarnelDesk", 10), "title %r" % title())
        job_under_a_box(other)
        main.kill()
        main.wait(30)
    finally:
        stop(main)
    main = started()
    try:
        v.check(v.wait_for(lambda: title() == "*Printed document - VarnelDesk", 10),
                "killed with a box up: the job did not open at the next start (%r)" % title())
        v.check(v.wait_for(lambda: kept_files() == [] and recorded_jobs() == [], 10),
                "killed with a box up: Documents %s, records %s" % (kept_files(), recorded_jobs()))
        job_under_a_box(pdf)
        # Setup's close request: the closing question comes over the box; No ends the program.
        v.probe("close", MAIN)
        answer(BOX, ord("N"), 3000)
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "closed by Setup: the program did not end")
        v.check(len(kept_files()) == 1, "closed by Setup: Documents %s" % kept_files())
    finally:
        stop(main)
    main = started()
    try:
        v.check(v.wait_for(lambda: title() == "*Printed document - VarnelDesk", 10),
                "closed with a box up: the job did not open at the next start (%r)" % title())
        v.check(v.wait_for(lambda: kept_files() == [] and recorded_jobs() == [], 10),
                "closed with a box up: Documents %s, records %s" % (kept_files(), recorded_jobs()))
        v.probe("close", MAIN)
        questions = answer(BOX, ord("N"), 3000)
        v.check(questions == 1, "closed with a box up: %d save questions" % questions)
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "the window did not close")
    finally:
        stop(main)


def changed_copy(pdf, other):
    """A job taken while a box is up when VarnelDesk is killed, its copy in Documents then replaced by the user
    with another PDF: the next start leaves the user's file as it is, opens nothing and drops the record."""
    main = started()
    try:
        job_under_a_box(pdf)
        main.kill()
        main.wait(30)
    finally:
        stop(main)
    kept = kept_files()
    if not v.check(len(kept) == 1, "killed with a box up: Documents %s" % kept):
        return
    path = os.path.join(documents, kept[0])
    with open(path, "wb") as f:
        f.write(other)
    main = started()
    try:
        v.check(v.wait_for(lambda: recorded_jobs() == [], 10), "replaced copy: records %s" % recorded_jobs())
        time.sleep(3)  # two more polls
        v.check(title() == "VarnelDesk", "replaced copy: opened at the next start (%r)" % title())
        v.check(kept_files() == kept, "replaced copy: Documents %s" % kept_files())
        with open(path, "rb") as f:
            v.check(f.read() == other, "replaced copy: the user's file changed")
        v.probe("close", MAIN)
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "replaced copy: the window did not close")
    finally:
        stop(main)
    if os.path.exists(path):
        os.remove(path)


def opened_copy(pdf):
    """A job taken while a box is up when VarnelDesk is killed; the user then opens its kept copy from Documents
    by double-clicking it. The next start shows it once, in the user's own tab, leaves the file where it is and
    drops the record."""
    main = started()
    try:
        job_under_a_box(pdf)
        main.kill()
        main.wait(30)
    finally:
        stop(main)
    kept = kept_files()
    if not v.check(len(kept) == 1, "killed with a box up: Documents %s" % kept):
        return
    path = os.path.join(documents, kept[0])
    main = v.start([v.winpath(path)])
    try:
        v.check(v.probe("wait", MAIN, "1", "20000")[0] == 0, "opened copy: main window did not appear")
        v.check(v.wait_for(lambda: recorded_jobs() == [], 10), "opened copy: records %s" % recorded_jobs())
        time.sleep(3)  # two more polls
        v.check(title() == kept[0] + " - VarnelDesk", "opened copy: opened again at the start (%r)" % title())
        v.check(kept_files() == kept, "opened copy: Documents %s" % kept_files())
        with open(path, "rb") as f:
            v.check(f.read() == pdf, "opened copy: the user's file changed")
        v.probe("close", MAIN)
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "opened copy: the window did not close")
    finally:
        stop(main)
    if os.path.exists(path):
        os.remove(path)


def titles():
    return v.probe("titles", MAIN)[1].splitlines()


def two_processes(pdf):
    """Two VarnelDesk windows and a spool file that cannot be deleted: it opens in one, with one message;
    when that one ends, the other polls from then on, and does not open it again."""
    first = started()
    second = None
    try:
        write_job(pdf)  # the first polls: the job opens in its window
        v.check(taken(), "two processes: the first did not take a job")
        v.check(v.wait_for(lambda: title() == "*Printed document - VarnelDesk", 10), "title %r" % title())
        second = v.start([])
        v.check(v.probe("wait", MAIN, "2", "20000")[0] == 0, "the second window did not appear")
        time.sleep(3)
        write_job(pdf + b"\n")
        os.chmod(job, 0o444)
        got = answer(BOX, 13, 6000)
        v.check(got == 1, "two processes, undeletable job: %d boxes, expected 1" % got)
        shown = titles()
        v.check(sorted(shown) == ["*Printed document - VarnelDesk", "VarnelDesk"], "two processes: titles %s" % shown)
        first.kill()
        first.wait(30)
        v.check(v.probe("wait", MAIN, "1", "10000")[0] == 0, "two processes: the second window went")
        got = answer(BOX, 13, 6000)
        v.check(got == 0, "the second process told the undeletable job again: %d boxes" % got)
        v.check(titles() == ["VarnelDesk"], "the second process opened the undeletable job: %s" % titles())
        os.chmod(job, 0o644)
        write_job(pdf)
        v.check(taken(), "the second process took no job after the first ended")
        v.check(v.wait_for(lambda: titles() == ["*Printed document - VarnelDesk"], 10), "titles %s" % titles())
        v.probe("close", MAIN)
        questions = answer(BOX, ord("N"), 3000)
        v.check(questions == 1, "two processes: %d save questions in the second" % questions)
        v.check(v.wait_for(lambda: second.poll() is not None, 30), "the second window did not close")
    finally:
        stop(first)
        if second:
            stop(second)
        if os.path.exists(job):
            os.chmod(job, 0o644)


def query_session_end():
    """Sends the session-end query of an installer's restart (ENDSESSION_CLOSEAPP) in the background, returns
    the probe, which prints the answer once the questions are answered."""
    return subprocess.Popen([v.WINE, v.PROBE, "send", MAIN, "17", "0", "1"], stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)


def answer_of(query):
    try:
        out, _ = query.communicate(timeout=60)
    except subprocess.TimeoutExpired:
        query.kill()
        out, _ = query.communicate()
    return out.decode().strip()


def job_shown_then_session_end_queried(pdf, case):
    """A job printed and shown, then the session-end query: its save question answered No, the query says yes."""
    write_job(pdf)
    v.check(taken(), "%s: the job was not taken" % case)
    v.check(v.wait_for(lambda: title() == "*Printed document - VarnelDesk", 10), "%s: title %r" % (case, title()))
    query = query_session_end()
    got = answer(BOX, ord("N"))
    said = answer_of(query)
    v.check(got == 1 and said == "1", "%s: %d questions, answer %r" % (case, got, said))


def session_end(pdf):
    """An installer's restart asks whether the session may end, then says whether it does. When it ends, the
    program ends, and the next one polls; when it goes on, the jobs printed meanwhile stay in the spool until
    then and are taken after, and the window closes on request."""
    main = started()
    try:
        job_shown_then_session_end_queried(pdf, "session end")
        v.probe("send", MAIN, "22", "1", "1")  # WM_ENDSESSION: the session ends
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "the session ended: the program did not end")
    finally:
        stop(main)
    main = started()
    try:
        # The next program takes a job: the one that ended left the spool to it.
        job_shown_then_session_end_queried(pdf, "after a session end, session goes on")
        write_job(pdf)
        v.check(stays(5), "a job printed while the session may end was taken")
        v.probe("send", MAIN, "22", "0", "1")  # WM_ENDSESSION: the session goes on
        v.check(taken(), "the session went on: the job printed meanwhile was not taken")
        v.check(main.poll() is None, "the session went on: the program ended")
        v.check(v.wait_for(lambda: kept_files() == [], 10), "the session went on: Documents %s" % kept_files())
        v.probe("close", MAIN)
        questions = answer(BOX, ord("N"), 3000)
        v.check(questions == 2, "the session went on: %d save questions on closing" % questions)
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "the session went on: the window did not close")
    finally:
        stop(main)


with v.powershell_standin():
    saved_documents = reg_value(folders_key, "Personal")
    try:
        printer_command()
        set_documents(("REG_EXPAND_SZ", v.winpath(documents)))
        pickup()
        with open(v.fixture("single-1p.pdf"), "rb") as f:
            single = f.read()
        with open(v.fixture("plain-3p.pdf"), "rb") as f:
            three = f.read()
        next_starts(single, three)
        changed_copy(single, three)
        opened_copy(single)
        two_processes(single)
        session_end(single)
    finally:
        subprocess.run([v.WINE, "reg", "delete", version_key, "/f"], capture_output=True, timeout=60)
        if saved_documents:
            set_documents(saved_documents)
        else:
            subprocess.run([v.WINE, "reg", "delete", folders_key, "/v", "Personal", "/f"], capture_output=True,
                           timeout=60)
        shutil.rmtree(root, ignore_errors=True)

v.finish()
