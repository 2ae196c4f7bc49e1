"""Setup and Uninstall, in the 64-bit test build of both, in a fresh private Wine prefix: wizard pictures
(/shot), the live wizard, a full installation with the real programs, an update that meets a held
library, installations whose VarnelDesk is a stand-in logging its command line, and the uninstaller.

In the x86 tree the same driver runs the shipped 32-bit pair: a picture of one page per language, the full
installation, the installed VarnelDesk and the uninstaller removing everything, also from installations that
lost VarnelDesk.exe or pdfium.dll."""
import atexit
import filecmp
import os
import resource
import shutil
import signal
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import varnel as v  # noqa: E402

BUILD = os.path.dirname(os.path.dirname(v.PROBE))
TEST_DIR = os.path.join(BUILD, "setup-test")
SETUP = os.path.join(TEST_DIR, "Setup.exe")
STANDIN_SETUP = os.path.join(TEST_DIR, "standin", "Setup.exe")
UNINSTALL = os.path.join(TEST_DIR, "Uninstall.exe")
DIST = os.path.dirname(v.EXE)
# The shipped pair, built by the x86 tree and carrying the programs of both trees. A 64-bit Windows gets
# the x64 programs. The x64 tree's probe drives it when built, and its test Setup draws the same pictures.
REAL = os.environ.get("VARNEL_ARCH") == "x86"
X64_BUILD = os.path.join(os.path.dirname(BUILD), "x86_64")
X64_DIST = os.path.join(os.path.dirname(DIST), "x86_64")
TEST_SETUP = os.path.join(X64_BUILD, "setup-test", "Setup.exe")
if REAL:
    SETUP, UNINSTALL = os.path.join(DIST, "Setup.exe"), os.path.join(DIST, "Uninstall.exe")
    if os.path.exists(os.path.join(X64_BUILD, "tests", "probe.exe")):
        v.PROBE = os.path.join(X64_BUILD, "tests", "probe.exe")
    if os.path.exists("/usr/lib/wine/wine64"):  # the 64-bit loader: reg and the probe run natively
        v.WINE = "/usr/lib/wine/wine64"
ENTRY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VarnelDesk"
SETTINGS = r"HKCU\Software\VarnelDesk\Settings"
PICTURE_SIZE = 54 + 4 * 630 * 420

# A prefix of its own with a private home: Setup writes shortcuts, the uninstall entry and the
# registrations; no desktop entries reach the host (winemenubuilder off).
work = v.tmpdir()
home = os.path.join(work, "home")
os.makedirs(home)
CMDLOG = os.path.join(work, "cmdlog.txt")
ENV = dict(os.environ, HOME=home, WINEPREFIX=os.path.join(work, "prefix"), WINEDEBUG="-all,err+winediag",
           WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d", VARNEL_CMDLOG=v.winpath(CMDLOG))
# Under emulation (scripts/test-x86.sh) the shipped pair runs in the prefix of the run, where a new one boots for
# minutes; natively it gets a prefix of its own like the test build, away from the other tests of the run.
SHARED_PREFIX = REAL and os.environ.get("VARNEL_SHARE_PREFIX") == "1" and \
    os.path.isfile(os.path.join(os.environ.get("WINEPREFIX", ""), "system.reg"))
if SHARED_PREFIX:
    ENV["WINEPREFIX"] = os.environ["WINEPREFIX"]


for needed in (SETUP, UNINSTALL) if REAL else (SETUP, STANDIN_SETUP, UNINSTALL):
    if not os.path.exists(needed):
        v.fail("not built: %s" % needed)
        v.finish()


def wine(args, timeout=120):
    return subprocess.run([v.WINE, *args], env=ENV, capture_output=True, timeout=timeout)


def start(args, env=None, file_limit=None):
    """Starts a program; `file_limit`: no file it writes grows past that many bytes, as on a full disk (the
    write that reaches the limit stops short)."""
    def limit():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (file_limit, file_limit))
    return subprocess.Popen([v.WINE, *args], env=dict(ENV, **(env or {})), stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, preexec_fn=limit if file_limit else None)


TRACE = os.path.join(work, "probe-trace.txt")


def probe(*args, timeout=60):
    """Runs the probe; each call, its time and its answer go to the run's trace (kept when a check fails)."""
    began = time.time()
    p = subprocess.run([v.WINE, v.PROBE, *args], env=ENV, capture_output=True, timeout=timeout)
    out = p.stdout.decode("utf-8", "replace").strip()
    with open(TRACE, "a", encoding="utf-8") as trace:
        trace.write("%s %5.2fs %s -> %d %r\n" % (time.strftime("%H:%M:%S", time.localtime(began)), time.time() - began,
                                                " ".join(args), p.returncode, out[:120]))
    return p.returncode, out


def reg_query(key, value=None, view=None):
    p = wine(["reg", "query", key] + (["/v", value] if value else []) + (["/reg:%s" % view] if view else []))
    return p.returncode, p.stdout.decode("utf-8", "replace")


def reg_value(key, value, view=None):
    rc, out = reg_query(key, value, view)
    rows = [line.split(None, 2) for line in out.splitlines() if line.strip().startswith(value + " ")]
    return (rows[0][1], rows[0][2].strip() if len(rows[0]) > 2 else "") if rc == 0 and rows else None


def make_prefix():
    if not SHARED_PREFIX:
        wine(["wineboot", "-i"], timeout=300)
    for key, name, kind, data in [
            (r"HKCU\Software\Wine\X11 Driver", "Managed", "REG_SZ", "N"),
            (r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug", "Debugger", "REG_SZ", "no-debugger.exe"),
            # Segoe UI with a Thai fallback, as Windows links it.
            (r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink", "Segoe UI", "REG_MULTI_SZ",
             "Garuda.ttf,Garuda")]:
        wine(["reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f"])
    # The user's classes keep a 32-bit view apart from the 64-bit one, as on Windows.
    wine(["reg", "add", r"HKCU\Software\Classes\Wow6432Node", "/f"])
    fonts = os.path.join(ENV["WINEPREFIX"], "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    for f in os.listdir("/usr/share/wine/fonts") if os.path.isdir("/usr/share/wine/fonts") else []:
        if f.endswith(".ttf"):
            shutil.copy(os.path.join("/usr/share/wine/fonts", f), fonts)
    # One server for the whole test: every program start would otherwise start it again.
    subprocess.run(["wineserver", "-p"], env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    atexit.register(end_prefix)
    # The prefix's own background programs (services, the desktop) start here, not under a
    # program whose output is captured: they would keep its pipes open.
    quiet = dict(env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run([v.WINE, "cmd", "/c", "exit", "0"], timeout=120, **quiet)
    # Wine closes a desktop a second after the last program using it ends, and a program starting at that
    # moment fails (the pictures are taken by one program after another): one waiting program keeps it up.
    if not SHARED_PREFIX:
        subprocess.Popen([v.WINE, v.PROBE, "desktop", "7200000"], **quiet)
    subprocess.run([v.WINE, SETUP, "/shot", "0", v.winpath(os.path.join(work, "first.bmp"))], timeout=120, **quiet)


def end_prefix():
    if SHARED_PREFIX:
        return
    subprocess.run(["wineserver", "-k"], env=ENV, capture_output=True)
    shutil.rmtree(ENV["WINEPREFIX"], ignore_errors=True)


def bmp_pixel(data, x, y):
    w = struct.unpack_from("<i", data, 18)[0]
    off = 54 + 4 * (y * w + x)
    return (data[off + 2], data[off + 1], data[off])


def differing(png_a, png_b, region):
    """Number of pixels of a WxH+X+Y region that differ between two pictures."""
    crops = []
    for i, png in enumerate((png_a, png_b)):
        out = os.path.join(work, "crop%d.png" % i)
        subprocess.run(["convert", png, "-alpha", "off", "-crop", region, "+repage", out], check=True)
        crops.append(out)
    p = subprocess.run(["compare", "-metric", "AE", "-fuzz", "8%", *crops, "null:"], capture_output=True, text=True)
    return int(float(p.stderr.split()[0]))


def read_lnk(path):
    """Target and working folder of a shell link file."""
    data = open(path, "rb").read()
    if len(data) < 76 or struct.unpack_from("<I", data, 0)[0] != 0x4C:
        return None, None
    flags = struct.unpack_from("<I", data, 20)[0]
    pos, target = 76, None
    if flags & 0x1:  # item id list
        pos += 2 + struct.unpack_from("<H", data, pos)[0]
    if flags & 0x2:  # link info: the local base path
        size, header = struct.unpack_from("<II", data, pos)
        info_flags = struct.unpack_from("<I", data, pos + 8)[0]
        if info_flags & 0x1:
            if header >= 0x24:
                off = struct.unpack_from("<I", data, pos + 28)[0]
                end = data.find(b"\0\0", pos + off)
                while (end - pos - off) % 2:
                    end = data.find(b"\0\0", end + 1)
                target = data[pos + off:end].decode("utf-16-le")
            else:
                off = struct.unpack_from("<I", data, pos + 16)[0]
                target = data[pos + off:data.index(b"\0", pos + off)].decode("latin-1")
        pos += size
    strings = {}
    for bit, name in [(0x4, "name"), (0x8, "relative"), (0x10, "workdir"), (0x20, "args"), (0x40, "icon")]:
        if flags & bit:
            count = struct.unpack_from("<H", data, pos)[0]
            width = 2 if flags & 0x80 else 1
            raw = data[pos + 2:pos + 2 + count * width]
            strings[name] = raw.decode("utf-16-le" if width == 2 else "latin-1").rstrip("\0")
            pos += 2 + count * width
    return target, strings.get("workdir")


# The user's own files beside the program, dated backups among them: Setup and Uninstall leave them.
USER_FILES = {"pdfium.dll.2024-05.old": b"the user's backup", "VarnelDesk.exe.20240501-1.old": b"the user's backup",
              "VarnelOffice64.dll.4242-77.new": b"the user's file"}


def plant_leftovers(folder):
    """The temporary files an installation that ended before its swap leaves beside the program files, and the
    user's files."""
    for name in ("VarnelDesk.exe.varnelsetup-4242-77.new", "VarnelOffice64.dll.varnelsetup-4242-77.old",
                 "Uninstall.exe.varnelsetup-4242-77.new"):
        open(os.path.join(folder, name), "wb").write(b"left by a Setup that ended midway")
    for name, data in USER_FILES.items():
        open(os.path.join(folder, name), "wb").write(data)


def user_files_kept(folder):
    paths = {os.path.join(folder, n): d for n, d in USER_FILES.items()}
    return all(os.path.exists(p) and open(p, "rb").read() == d for p, d in paths.items())


def remove_user_files(folder):
    for name in USER_FILES:
        os.remove(os.path.join(folder, name))


def uninstall_all(program, what):
    """Runs an uninstaller, answers Yes, and expects the removal notice and exit code 0."""
    run = start([program])
    v.check(message_box(90) == "Remove VarnelDesk from this computer?", "no removal question (%s)" % what)
    answer(6)
    v.check(message_box(90) == "VarnelDesk has been removed.", "no removal notice (%s)" % what)
    answer(1)
    v.check(exit_code(run, 60) == 0, "the uninstaller did not end with 0 (%s)" % what)


def cmdlog_lines():
    if not os.path.exists(CMDLOG):
        return []
    return open(CMDLOG, encoding="utf-8").read().splitlines()


CLSID = r"HKCU\Software\Classes\CLSID\{7D3C1A52-9B1E-4C6F-A241-5E0F3B8C6D91}"
REGISTERED = [(r"HKCU\Software\VarnelDesk", None, None), (r"HKCU\Software\Classes\VarnelDesk.Document", None, None),
              (r"HKCU\Software\Classes\Applications\VarnelDesk.exe", None, None),
              (r"HKCU\Software\Classes\.pdf\OpenWithProgids", "VarnelDesk.Document", None),
              (r"HKCU\Software\RegisteredApplications", "VarnelDesk", None),
              (CLSID, None, "64"), (CLSID, None, "32"), (r"HKCU\Software\Classes\VarnelDesk.OfficeAddin", None, None),
              (r"HKCU\Software\Microsoft\Office\Excel\Addins\VarnelDesk.OfficeAddin", None, None),
              (r"HKCU\Software\Classes\SystemFileAssociations\.tif\shell\VarnelDesk.Convert", None, None)]


PDF_CLASS = r"HKCU\Software\Classes\.pdf"
EARLIER_CHOICE = r"HKCU\Software\VarnelDesk\EarlierPdfChoice"


def pdf_default():
    """The current user's .pdf default, or None."""
    p = wine(["reg", "query", PDF_CLASS, "/ve"])
    rows = [line.split(None, 2) for line in p.stdout.decode("utf-8", "replace").splitlines() if "REG_SZ" in line]
    return rows[0][2].strip() if p.returncode == 0 and rows and len(rows[0]) > 2 else None


def registered(present):
    """The registrations that are (present) or are not there, as text with the query's exit code and, where it
    failed, its first line."""
    found = [(row,) + reg_query(*row) for row in REGISTERED]
    return ["%s %s %s (%d%s)" % (row + (rc, "" if rc == 0 else ": " + out.strip().split("\n")[0].strip()))
            for row, rc, out in found if (rc == 0) == present]


def check_registrations(present, message):
    """Checks that every registration is there (present) or none is; the message gets those that are not."""
    wrong = registered(not present)
    return v.check(not wrong, "%s: %s" % (message, wrong))


def uninstall_without(gone):
    """VarnelDesk.exe gone after a stopped run, or present but unable to start (pdfium.dll gone, as after an
    interrupted update), the entry naming the folder: the rest is removed, the registrations VarnelDesk made
    included, which the uninstaller then removes itself."""
    again = os.path.join(work, "without " + gone)
    os.makedirs(again)
    shutil.copy(UNINSTALL, again)
    for name, source in payload.items():
        if name != "Uninstall.exe":
            shutil.copy(source, os.path.join(again, name))
    wine([v.winpath(os.path.join(again, "VarnelDesk.exe")), "--reg-default", "--reg-addin", "--reg-ctx"])
    check_registrations(True, "VarnelDesk did not register")
    # A .pdf default that registering on old Windows took from another program, with that program's value kept:
    # the uninstaller gives it back itself.
    wine(["reg", "add", PDF_CLASS, "/ve", "/d", "VarnelDesk.Document", "/f"])
    wine(["reg", "add", EARLIER_CHOICE, "/v", "Default", "/d", "Other.Document", "/f"])
    os.remove(os.path.join(again, gone))
    wine(["reg", "add", ENTRY, "/v", "InstallLocation", "/d", v.winpath(again), "/f"])
    logged = len(cmdlog_lines())
    uninstall_all(v.winpath(os.path.join(again, "Uninstall.exe")), "without " + gone)
    v.check(len(cmdlog_lines()) == logged and reg_query(ENTRY)[0] != 0, "the entry stays without %s" % gone)
    check_registrations(False, "registrations stay without %s" % gone)
    v.check(pdf_default() == "Other.Document", "the earlier .pdf default is not back without %s: %r" %
            (gone, pdf_default()))
    wine(["reg", "delete", PDF_CLASS, "/ve", "/f"])
    v.check(v.wait_for(lambda: not os.path.exists(again), 20), "the folder stays without %s: %s" %
            (gone, os.listdir(again) if os.path.exists(again) else None))


# ---------------------------------------------------------------- wizard driving
def wizard_opens(seconds=120):
    """Waits until a Setup's wizard is up (its window, then its first page)."""
    return probe("wait", "VarnelSetup", "1", str(seconds * 1000), timeout=2 * seconds + 30)[0] == 0 and wait_page(102)


def snap_wizard(png):
    """A picture of the wizard as the screen shows it, taken again until two in a row agree (a page being
    drawn is not pictured)."""
    last = None
    for _ in range(10):
        probe("snap", "VarnelSetup", v.winpath(png))
        data = open(png, "rb").read() if os.path.exists(png) else None
        if data and data == last:
            return
        last = data
        time.sleep(0.3)


def wait_page(control, seconds=30):
    """Waits until the wizard shows the given control (a page's own control)."""
    return v.wait_for(lambda: probe("state", "VarnelSetup", str(control))[0] == 0, seconds)


def enabled(control):
    return probe("state", "VarnelSetup", str(control))[1].split()[1:2] == ["1"]


def message_box(seconds=30):
    """Waits for a message box with its text in place (the box exists a moment before its text); returns the
    text (or None)."""
    text = [""]

    def up():
        if probe("count", "#32770")[1] in ("", "0"):
            return False
        text[0] = probe("text", "#32770", "0xFFFF")[1]
        return text[0] != ""
    if not v.wait_for(up, seconds):
        return None
    return text[0].replace("\r\n", "\n")


def answer(button):
    """Presses a button of the message box; checks that it is gone (or the next one is up)."""
    before = probe("text", "#32770", "0xFFFF")[1]
    probe("click", "#32770", str(button))
    v.check(v.wait_for(lambda: probe("count", "#32770")[1] == "0" or probe("text", "#32770", "0xFFFF")[1] != before,
                       30), "the message box %r stays after its button %d" % (before, button))


def set_folder(text):
    """Types a folder into the folder page's box; the text is read back, so that a lost message is sent again
    rather than leaving the wizard's default in the box."""
    for _ in range(3):
        probe("settext", "VarnelSetup", "100", text)
        if v.wait_for(lambda: probe("text", "VarnelSetup", "100")[1] == text.strip(), 5):  # probe() strips
            return True
    return False


def click_box(control, checked):
    """Clicks a check box or radio button until it reads `checked`: Wine can lose a click's press and release
    when the focus moves in between. The probe returns once the wizard has handled the click, so a box that
    reads otherwise then lost it and is clicked again; a click the wizard has not taken yet is waited for, never
    repeated (a second click would undo it). Returns whether the box reads `checked`."""
    def reads():
        return probe("state", "VarnelSetup", str(control))[1].startswith("1" if checked else "0")
    for _ in range(5):
        if reads():
            return True
        if probe("click", "VarnelSetup", str(control))[0] != 0:
            return v.wait_for(reads, 60)
    return reads()


# The control only each page of the wizard has (page 5: Next reads Finish).
PAGE_CONTROLS = {0: 102, 1: 110, 2: 100, 3: 105, 4: 109}


def wizard_state():
    """What the wizard shows, for a failure's message: its page, title, Next and the licence choice."""
    if probe("count", "VarnelSetup")[1] in ("", "0"):
        return "no wizard"
    pages = [str(page) for page, control in PAGE_CONTROLS.items() if probe("state", "VarnelSetup", str(control))[0] == 0]
    next_text = probe("text", "VarnelSetup", "11")[1]
    if next_text in ("Finish", "เสร็จสิ้น"):
        pages.append("5")
    return "page %s, title %r, Next %r (checked enabled visible: %s), accept %s, message box %r" % (
        "/".join(pages) or "?", probe("title", "VarnelSetup")[1], next_text, probe("state", "VarnelSetup", "11")[1],
        probe("state", "VarnelSetup", "111")[1] or "-", probe("text", "#32770", "0xFFFF")[1] or None)


def wizard_check(ok, message):
    """Checks a step of the wizard; a failure says what the wizard shows instead."""
    return ok or v.check(False, "%s; the wizard shows %s" % (message, wizard_state()))


def click_next(then):
    """Presses Next (a command the wizard cannot lose); returns whether the page with the control `then` came."""
    probe("click", "VarnelSetup", "11")
    return wait_page(then)


def accept_terms():
    """Page 0 to the licence terms, accepted; returns whether Next is then enabled."""
    return (wizard_check(wait_page(102), "no welcome page") and
            wizard_check(click_next(110), "no licence page") and
            wizard_check(click_box(111, True), "the terms do not read as accepted") and
            wizard_check(v.wait_for(lambda: enabled(11), 10), "accepting does not enable Next"))


def options(untick=()):
    """On the options page: clears the given boxes, then installs; returns whether page 5 came."""
    if not all(wizard_check(click_box(box, False), "option %d stays ticked" % box) for box in untick):
        return False
    probe("click", "VarnelSetup", "11")
    return v.wait_for(lambda: probe("text", "VarnelSetup", "11")[1] in ("Finish", "เสร็จสิ้น"), 120)


def exit_code(proc, seconds):
    """The exit code of a program once it has ended; None when it runs on after the time (it is ended then, so
    that the test goes on)."""
    try:
        return proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
        return None


def finish(proc):
    if probe("state", "VarnelSetup", "108")[0] == 0:
        wizard_check(click_box(108, False), "Open VarnelDesk now stays ticked")  # do not start VarnelDesk
    probe("click", "VarnelSetup", "11")
    wizard_check(probe("gone", "VarnelSetup", "20000")[0] == 0, "Finish did not close the wizard")
    code = exit_code(proc, 30)
    v.check(code == 0, "Setup did not end with 0: %s" % code)


def update_run(setup, thai=False, untick=(), env=None, snap=None):
    """An update through the wizard: pages 0, 1, 3, 4 and 5; returns whether page 5 reports success (with
    "Open VarnelDesk now"). `snap` takes a picture of page 5."""
    proc = start([setup], env)
    v.check(wizard_opens(), "the update wizard did not open")
    v.check(probe("title", "VarnelSetup")[1] == "VarnelDesk Update", "not an update: %s" %
            probe("title", "VarnelSetup")[1])
    if thai:
        probe("select", "VarnelSetup", "102", "1")
        wizard_check(v.wait_for(lambda: probe("title", "VarnelSetup")[1] == "อัปเดต VarnelDesk", 10), "no Thai title")
    accept_terms()
    wizard_check(click_next(105), "the update does not skip the folder page")
    wizard_check(options(untick), "the update did not end")
    succeeded = probe("state", "VarnelSetup", "108")[0] == 0
    if snap:
        snap_wizard(snap)
    finish(proc)
    return succeeded


make_prefix()

# ---------------------------------------------------------------- /shot pictures
def shot(page, *extra, program=None):
    out = os.path.join(work, "setup-%s-%s%s.bmp" % (page, "-".join(extra) or "en", "-test" if program else ""))
    p = wine([program or SETUP, "/shot", str(page), v.winpath(out), *extra])
    v.check(p.returncode == 0, "/shot %s %s exited %d: %r" % (page, extra, p.returncode, p.stderr[-300:]))
    data = open(out, "rb").read() if os.path.exists(out) else b""
    if data:  # for looking at: the fourth byte of each pixel is no alpha
        subprocess.run(["convert", out, "-alpha", "off", out[:-4] + ".png"], capture_output=True)
    return data


if REAL:
    pictures = {key: shot(*key) for key in [(0, "en"), (3, "th")]}
else:
    pictures = {(page,) + extra: shot(page, *extra) for page in range(6)
                for extra in [("en",), ("th",), ("en", "update"), ("th", "update")]}
p0 = pictures[(0, "en")]
if v.check(len(p0) == PICTURE_SIZE, "page 0 picture is %d bytes" % len(p0)):
    v.check(p0[:2] == b"BM" and struct.unpack_from("<IiiHHI", p0, 14) == (40, 630, -420, 1, 32, 0),
            "BMP headers %r" % (struct.unpack_from("<IiiHHI", p0, 14),))
    v.check(struct.unpack_from("<I", p0, 2)[0] == PICTURE_SIZE and struct.unpack_from("<I", p0, 10)[0] == 54,
            "file header")
    for key, data in pictures.items():
        page, update = key[0], "update" in key
        if len(data) != PICTURE_SIZE:
            v.fail("picture %s missing" % (key,))
            continue
        for x, y in [(100, 20), (180, 350), (5, 140)]:
            v.check(bmp_pixel(data, x, y) == (33, 37, 48), "sidebar colour at %d,%d %s" % (x, y, key))
        v.check(bmp_pixel(data, 300, 362) == (218, 221, 228), "separator line %s" % (key,))
        steps = [0, 1, 3, 4, 5] if update else [0, 1, 2, 3, 4, 5]
        shown = 3 if page == 4 else page
        for i, step in enumerate(steps):
            for x in (14, 17):
                marker = bmp_pixel(data, x, 176 + 28 * i + 10)
                v.check((marker == (226, 24, 28)) == (step == shown), "step marker %d on %s: %s" % (i, key, marker))
        v.check(bmp_pixel(data, 19, 186) != (226, 24, 28) and bmp_pixel(data, 13, 186) != (226, 24, 28),
                "marker wider than x 14-18 on %s" % (key,))
    if REAL and os.path.exists(TEST_SETUP):
        for key, data in pictures.items():
            v.check(data == shot(*key, program=TEST_SETUP), "%s differs from the test build's picture" % (key,))
if len(p0) == PICTURE_SIZE and not REAL:
    v.check(bmp_pixel(pictures[(0, "en", "update")], 218, 170) == (226, 24, 28), "update info box stripe")
    v.check(bmp_pixel(pictures[(0, "en", "update")], 400, 210) == (245, 246, 249), "update info box fill")
    v.check(bmp_pixel(pictures[(0, "en")], 218, 210) == (255, 255, 255), "info box without an installed copy")
    v.check(pictures[(4, "en")] == pictures[(3, "en")], "page 4 renders as page 3")
    v.check(pictures[(4, "th", "update")] == pictures[(3, "th", "update")], "update page 4 renders as page 3")
    v.check(shot(9) == shot(5, "en") and shot(-1) == p0, "pages outside 0-5 are clamped")
    for page in range(6):
        v.check(pictures[(page, "th")] != pictures[(page, "en")], "Thai page %d equals English" % page)
    # The radio button 111 is ticked with "accept": the picture differs there and only around the buttons.
    accepted = shot(1, "en", "accept")
    v.check(accepted != pictures[(1, "en")], "accept ticks nothing")
    # The page's own controls are in the picture: the ticked boxes of page 3 are dark.
    for y in (129, 159, 189, 233, 263):
        v.check(any(bmp_pixel(pictures[(3, "en")], x, y)[0] < 128 for x in range(216, 232)),
                "no check box at y %d on the options page" % y)

# ---------------------------------------------------------------- live wizard: a full installation
target = os.path.join(work, "Install Here")
win_target = v.winpath(target)
exe = win_target + "\\VarnelDesk.exe"

proc = start([SETUP])
# A 32-bit program under emulation takes a minute to start.
v.check(probe("wait", "VarnelSetup", "1", "300000", timeout=330)[0] == 0, "the wizard did not open")
v.check(probe("title", "VarnelSetup")[1] == "VarnelDesk Setup", "wizard title")
v.check(probe("size", "VarnelSetup")[1] == "630 420", "client size %s" % probe("size", "VarnelSetup")[1])
wizard_check(wait_page(102), "no welcome page")
v.check(probe("text", "VarnelSetup", "102")[1] == "English", "language box %r" % probe("text", "VarnelSetup", "102")[1])
# A keyboard user: from Next, Tab reaches Cancel and then the language box; the arrow keys step through the
# languages, each rebuilding the page, and the focus stays on the box for the next key.
for control in (12, 102):
    probe("keyfocus", "VarnelSetup", "9")
    v.check(v.wait_for(lambda: probe("focus", "VarnelSetup")[1] == str(control), 10),
            "Tab does not reach control %d: the focus is on %s" % (control, probe("focus", "VarnelSetup")[1]))
for key, title in [(40, "ติดตั้ง VarnelDesk"), (38, "VarnelDesk Setup"), (40, "ติดตั้ง VarnelDesk"),
                   (38, "VarnelDesk Setup")]:
    probe("keyfocus", "VarnelSetup", str(key))
    v.check(v.wait_for(lambda: probe("title", "VarnelSetup")[1] == title, 10), "key %d does not give %s" % (key, title))
    v.check(v.wait_for(lambda: probe("focus", "VarnelSetup")[1] == "102", 10),
            "key %d leaves the focus on control %s" % (key, probe("focus", "VarnelSetup")[1]))
# The language box rebuilds the page in Thai and back.
probe("select", "VarnelSetup", "102", "1")
v.check(v.wait_for(lambda: probe("title", "VarnelSetup")[1] == "ติดตั้ง VarnelDesk", 10), "Thai title")
v.check(probe("text", "VarnelSetup", "11")[1] == "ถัดไป" and probe("text", "VarnelSetup", "12")[1] == "ยกเลิก",
        "Thai buttons")
probe("select", "VarnelSetup", "102", "0")
v.check(v.wait_for(lambda: probe("title", "VarnelSetup")[1] == "VarnelDesk Setup", 10), "English again")
# Esc asks before cancelling; No keeps the wizard.
probe("key", "VarnelSetup", "27")
v.check(message_box() == "Cancel the installation?", "Esc on page 0 does not ask")
answer(7)
wizard_check(click_next(110), "Next did not lead to the licence terms")
v.check(not enabled(11), "Next enabled before accepting")
for box, accepted in [(111, True), (112, False), (111, True)]:
    wizard_check(click_box(box, True), "radio button %d does not read as chosen" % box)
    wizard_check(v.wait_for(lambda: enabled(11) == accepted, 10), "choosing %d leaves Next %s" %
                 (box, "disabled" if accepted else "enabled"))
wizard_check(click_next(100), "no folder page")
v.check(probe("text", "VarnelSetup", "100")[1].endswith("\\AppData\\Local\\Programs\\VarnelDesk"),
        "default folder %s" % probe("text", "VarnelSetup", "100")[1])
probe("key", "VarnelSetup", "27")
v.check(message_box() == "Cancel the installation?", "Esc on page 2 does not ask")
answer(7)
v.check(set_folder("C:\\"), "the folder box does not take C:\\")
probe("click", "VarnelSetup", "11")
v.check(message_box() == "Please enter a folder.", "a drive root is accepted as folder")
answer(1)
v.check(set_folder("C:\\X"), "the folder box does not take C:\\X")
wizard_check(click_next(105), "C:\\X is refused")
probe("click", "VarnelSetup", "10")
wizard_check(wait_page(100), "Back does not lead to the folder page")
v.check(probe("text", "VarnelSetup", "100")[1] == "C:\\X", "folder kept as %s" % probe("text", "VarnelSetup", "100")[1])
v.check(set_folder(win_target + "  \\\\ "), "the folder box does not take the folder")
wizard_check(click_next(105), "no options page")
probe("click", "VarnelSetup", "10")
wizard_check(wait_page(100), "Back does not lead to the folder page")
v.check(probe("text", "VarnelSetup", "100")[1] == win_target, "trailing blanks and backslashes kept")
wizard_check(click_next(105), "no options page")
v.check(probe("text", "VarnelSetup", "11")[1] == "Install", "Next does not read Install")
v.check(v.wait_for(lambda: all(probe("state", "VarnelSetup", str(b))[1] == "1 1 1" for b in range(103, 108)), 10),
        "options not all ticked")
wizard_check(options(), "the installation did not reach its last page")
v.check(v.wait_for(lambda: probe("state", "VarnelSetup", "108")[1] == "1 1 1", 10), "no ticked Open VarnelDesk now")
v.check(not probe("state", "VarnelSetup", "12")[1].endswith("1"), "Cancel visible on page 5")
finish(proc)

payload = {"VarnelDesk.exe": os.path.join(DIST, "VarnelDesk.exe"), "pdfium.dll": os.path.join(DIST, "pdfium.dll"),
           "VarnelOffice64.dll": os.path.join(DIST, "VarnelOffice64.dll"),
           "VarnelOffice32.dll": os.path.join(TEST_DIR, "standin-x86.bin"), "Uninstall.exe": UNINSTALL}
if REAL:  # the x64 programs beside the 32-bit add-in library and uninstaller
    payload.update({n: os.path.join(X64_DIST, n) for n in ("VarnelDesk.exe", "pdfium.dll", "VarnelOffice64.dll")})
    payload["VarnelOffice32.dll"] = os.path.join(DIST, "VarnelOffice32.dll")
for name, source in payload.items():
    path = os.path.join(target, name)
    v.check(os.path.exists(path) and filecmp.cmp(path, source, shallow=False), "%s not installed byte for byte" % name)
v.check(sorted(os.listdir(target)) == sorted(payload), "files in the folder: %s" % os.listdir(target))
for name, kind, data in [("DisplayName", "REG_SZ", "VarnelDesk"), ("DisplayVersion", "REG_SZ", "1.6"),
                         ("Publisher", "REG_SZ", "VarnelDesk"), ("DisplayIcon", "REG_SZ", exe),
                         ("InstallLocation", "REG_SZ", win_target),
                         ("UninstallString", "REG_SZ", '"%s\\Uninstall.exe"' % win_target),
                         ("NoModify", "REG_DWORD", "0x1"), ("NoRepair", "REG_DWORD", "0x1"),
                         ("EstimatedSize", "REG_DWORD", "0x1f40")]:
    got = reg_value(ENTRY, name)
    v.check(got == (kind, data), "entry value %s: %s" % (name, got))
v.check(reg_value(SETTINGS, "Lang") == ("REG_DWORD", "0x0"), "Lang after an English run: %s" %
        (reg_value(SETTINGS, "Lang"),))
# The registrations VarnelDesk made itself.
v.check(reg_value(r"HKCU\Software\VarnelDesk", "ExePath") == ("REG_SZ", exe), "ExePath not registered")
v.check("VarnelDesk.Document" in reg_query(r"HKCU\Software\Classes\.pdf")[1], "not the PDF program")
v.check(reg_query(r"HKCU\Software\Microsoft\Office\Word\Addins\VarnelDesk.OfficeAddin")[0] == 0, "no Word add-in")
v.check(reg_query(r"HKCU\Software\Classes\SystemFileAssociations\.docx\shell\VarnelDesk.Convert")[0] == 0,
        "no right-click verb")
ADDIN_CLASS = r"HKCU\Software\Classes\CLSID\{7D3C1A52-9B1E-4C6F-A241-5E0F3B8C6D91}"
for view, library in [(64, "VarnelOffice64.dll"), (32, "VarnelOffice32.dll")]:
    out = reg_query(ADDIN_CLASS + r"\InprocServer32", view=view)[1]
    v.check("REG_SZ    %s\\%s" % (win_target, library) in out, "the %d-bit add-in class: %r" % (view, out))
users = os.path.join(ENV["WINEPREFIX"], "drive_c", "users")
user = [u for u in os.listdir(users) if u.lower() not in ("public", "default")][0]
links = [os.path.join(users, user, "Desktop", "VarnelDesk.lnk"),
         os.path.join(users, user, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs",
                      "VarnelDesk.lnk")]
for link in links:
    if v.check(os.path.exists(link), "no shortcut %s" % link):
        link_target, workdir = read_lnk(link)
        v.check((link_target or "").lower() == exe.lower() and (workdir or "").lower() == win_target.lower(),
                "%s: target %r, folder %r" % (link, link_target, workdir))

# The installed VarnelDesk shows a document.
installed_png = os.path.join(work, "installed.png")
wine([os.path.join(target, "VarnelDesk.exe"), v.winpath(v.fixture("plain-3p.pdf")), "--shot",
      v.winpath(installed_png)], timeout=300)
if v.check(os.path.exists(installed_png), "the installed VarnelDesk wrote no picture"):
    w, h = v.image_size(installed_png)
    v.check(v.pixel(installed_png, w // 2, h // 3) == (255, 255, 255) and
            v.colours(installed_png, "%dx%d+%d+%d" % (w // 2, h // 2, w // 4, 40)) > 8,
            "the installed VarnelDesk shows no page")

if REAL:
    # The shipped uninstaller removes the files, the shortcuts, the entry and, through the installed
    # VarnelDesk, every registration in both views.
    run = start([os.path.join(target, "Uninstall.exe")])
    v.check(message_box(300) == "Remove VarnelDesk from this computer?", "no removal question")
    answer(6)
    v.check(message_box(180) == "VarnelDesk has been removed.", "no removal notice")
    answer(1)
    v.check(exit_code(run, 120) == 0, "the uninstaller did not end with 0")
    v.check(reg_query(ENTRY)[0] != 0, "the uninstall entry stays")
    v.check(all(not os.path.exists(l) for l in links), "shortcuts stay")
    v.check(v.wait_for(lambda: not os.path.exists(target), 120), "the uninstaller and its folder stay: %s" %
            (os.listdir(target) if os.path.exists(target) else None))
    for key, view in [(r"HKCU\Software\VarnelDesk", None), (r"HKCU\Software\Classes\VarnelDesk.Document", None),
                      (r"HKCU\Software\Classes\Applications\VarnelDesk.exe", None), (ADDIN_CLASS, 64),
                      (ADDIN_CLASS, 32), (r"HKCU\Software\Classes\VarnelDesk.OfficeAddin", 64),
                      (r"HKCU\Software\Classes\VarnelDesk.OfficeAddin", 32),
                      (r"HKCU\Software\Microsoft\Office\Word\Addins\VarnelDesk.OfficeAddin", None),
                      (r"HKCU\Software\Classes\SystemFileAssociations\.docx\shell\VarnelDesk.Convert", None)]:
        v.check(reg_query(key, view=view)[0] != 0, "%s (view %s) stays" % (key, view))
    v.check("VarnelDesk" not in reg_query(r"HKCU\Software\Classes\.pdf\OpenWithProgids")[1] +
            reg_query(r"HKCU\Software\RegisteredApplications")[1], "the PDF association stays")
    # A damaged installation: this 32-bit uninstaller removes what the x64 VarnelDesk registered, itself.
    for gone in ("VarnelDesk.exe", "pdfium.dll"):
        uninstall_without(gone)
    end_prefix()
    v.finish()

# ---------------------------------------------------------------- the welcome page of an installed copy
# Heading and versions compared with the /shot pictures: "1.6" reinstalls, "1.5" and nothing update.
shot_update = os.path.join(work, "setup-0-en-update.png")
live = {}
for version in ["1.6", "1.5", ""]:
    wine(["reg", "add", ENTRY, "/v", "DisplayVersion", "/d", version, "/f"])
    proc = start([SETUP])
    v.check(wizard_opens(), "the update wizard did not open")
    v.check(probe("title", "VarnelSetup")[1] == "VarnelDesk Update", "update title")
    live[version] = os.path.join(work, "live-%s.png" % (version or "none"))
    snap_wizard(live[version])
    probe("close", "VarnelSetup")
    v.check(message_box() == "Cancel the installation?", "closing does not ask")
    answer(6)
    v.check(exit_code(proc, 30) == 0, "the closed wizard did not end with 0")
heading, version_row = "400x34+216+26", "232x20+366+146"
v.check(differing(live["1.6"], shot_update, heading) > 50, "1.6 does not read Reinstall")
v.check(differing(live["1.5"], shot_update, heading) < 20, "1.5 does not read Update")
v.check(differing(live[""], shot_update, heading) < 20, "no version does not read Update")
v.check(differing(live[""], live["1.5"], version_row) > 20, "no version is not (unknown)")
wine(["reg", "add", ENTRY, "/v", "DisplayVersion", "/d", "1.6", "/f"])

# ---------------------------------------------------------------- one Setup or uninstaller at a time
uninstaller = win_target + "\\Uninstall.exe"
first = start([SETUP])
v.check(wizard_opens(), "the first Setup did not open")
for program, again in [(SETUP, "run Setup again"), (uninstaller, "uninstall again")]:
    second = start([program])
    text = message_box(60)
    v.check(text == "VarnelDesk Setup or its uninstaller is already running. Let it finish, then %s." % again,
            "%s beside a running Setup: %r" % (program, text))
    answer(1)
    v.check(exit_code(second, 30) == 1, "%s beside a running Setup does not end with 1" % program)
v.check(probe("count", "VarnelSetup")[1] == "1", "the first Setup is gone: %s" % probe("count", "VarnelSetup")[1])
probe("close", "VarnelSetup")
v.check(message_box() == "Cancel the installation?", "closing does not ask")
answer(6)
v.check(exit_code(first, 30) == 0, "the closed first Setup did not end with 0")

# ---------------------------------------------------------------- update over a held library
before = {n: open(os.path.join(target, n), "rb").read() for n in payload}
held_lib = win_target + "\\VarnelOffice64.dll"
holder = subprocess.Popen([v.WINE, v.PROBE, "hold", held_lib, "60000"], env=ENV, stdout=subprocess.PIPE)
holder.stdout.readline()
proc = start([SETUP])
v.check(wizard_opens(), "the update wizard did not open")
accept_terms()
wizard_check(click_next(105), "the update does not skip the folder page")
v.check(probe("text", "VarnelSetup", "11")[1] == "Update", "Next does not read Update")
wizard_check(options(), "the update did not end")
v.check(probe("state", "VarnelSetup", "108")[0] == 4, "a failed update offers to open VarnelDesk")
failed_png = os.path.join(work, "update-failed.png")
snap_wizard(failed_png)
finish(proc)
holder.kill()
holder.wait()
for n, data in before.items():
    v.check(open(os.path.join(target, n), "rb").read() == data, "%s changed by a failed update" % n)
v.check(sorted(os.listdir(target)) == sorted(payload), "temporary files left: %s" % os.listdir(target))
# The failure page differs from a success page in its heading and red body.
v.check(differing(failed_png, os.path.join(work, "setup-5-en-update.png"), "390x60+216+70") > 100,
        "the failure page shows no error")

# ---------------------------------------------------------------- a stand-in VarnelDesk: command lines
# Two VarnelDesk windows are open: both are asked to close.
windows = [subprocess.Popen([v.WINE, v.PROBE, "mainwin", "60000"], env=ENV, stdout=subprocess.PIPE)
           for _ in range(2)]
for w in windows:
    w.stdout.readline()
v.check(probe("count", "VarnelDeskMain")[1] == "2", "two VarnelDesk windows")
plant_leftovers(target)
v.check(update_run(STANDIN_SETUP), "the update over an earlier Setup's temporary files failed")
v.check(sorted(os.listdir(target)) == sorted(list(payload) + list(USER_FILES)),
        "the update kept an earlier Setup's temporary files: %s" % os.listdir(target))
v.check(user_files_kept(target), "the update changed the user's files")
remove_user_files(target)
for w in windows:
    v.check(exit_code(w, 30) == 0 and w.stdout.read().strip() == b"WM_CLOSE", "a VarnelDesk window was not closed")
v.check(cmdlog_lines() == ["--reg-default --reg-addin --reg-ctx"], "command line for all: %s" % cmdlog_lines())
# The language setting stays the user's through updates ("follow Windows", 1, included); Setup writes its own
# language only where none is set.
update_run(STANDIN_SETUP, thai=True, untick=(105, 106))
v.check(cmdlog_lines()[1:] == ["--reg-ctx"], "command line for the verb only: %s" % cmdlog_lines())
v.check(reg_value(SETTINGS, "Lang") == ("REG_DWORD", "0x0"), "a Thai update changed Lang 0: %s" %
        (reg_value(SETTINGS, "Lang"),))
wine(["reg", "add", SETTINGS, "/v", "Lang", "/t", "REG_DWORD", "/d", "1", "/f"])
update_run(STANDIN_SETUP, untick=(105, 106, 107))
v.check(len(cmdlog_lines()) == 2, "a command line without registrations: %s" % cmdlog_lines())
v.check(reg_value(SETTINGS, "Lang") == ("REG_DWORD", "0x1"), "an update changed Lang 1: %s" %
        (reg_value(SETTINGS, "Lang"),))
wine(["reg", "delete", SETTINGS, "/v", "Lang", "/f"])
update_run(STANDIN_SETUP, thai=True, untick=(105, 106, 107))
v.check(reg_value(SETTINGS, "Lang") == ("REG_DWORD", "0x2"), "Lang after a Thai run without one")
wine(["reg", "add", SETTINGS, "/v", "Lang", "/t", "REG_DWORD", "/d", "0", "/f"])

# A registration run that fails is reported on page 5, without the Office and default-program notes.
registration_png = os.path.join(work, "registration-failed.png")
v.check(not update_run(STANDIN_SETUP, untick=(105, 106), env={"VARNEL_CMDLOG_EXIT": "3"}, snap=registration_png),
        "a registration ending with 3 is reported as success")
v.check(cmdlog_lines()[-1:] == ["--reg-ctx"], "no registration run: %s" % cmdlog_lines())
v.check(differing(registration_png, os.path.join(work, "setup-5-en-update.png"), "390x60+216+70") > 100,
        "the failed registration shows no error")

# A read-only program file stops the update before anything changes, with a message of its own.
before = {n: open(os.path.join(target, n), "rb").read() for n in payload}
read_only = os.path.join(target, "pdfium.dll")
os.chmod(read_only, 0o444)
read_only_png = os.path.join(work, "update-read-only.png")
v.check(not update_run(STANDIN_SETUP, untick=(105, 106, 107), snap=read_only_png),
        "an update over a read-only file is reported as success")
os.chmod(read_only, 0o644)
v.check(all(open(os.path.join(target, n), "rb").read() == d for n, d in before.items()) and
        sorted(os.listdir(target)) == sorted(payload), "the update over a read-only file changed the folder: %s" %
        os.listdir(target))
v.check(differing(read_only_png, failed_png, "390x100+216+70") > 100, "the read-only file reads like a held one")

# An update that ended midway: VarnelDesk.exe and pdfium.dll moved aside, their new copies beside them. The
# recorded folder is updated and brought back to one set; the default folder stays untouched.
TAG = "varnelsetup-5150-99"
for name in ("VarnelDesk.exe", "pdfium.dll"):
    os.rename(os.path.join(target, name), os.path.join(target, "%s.%s.old" % (name, TAG)))
    open(os.path.join(target, "%s.%s.new" % (name, TAG)), "wb").write(b"new " + name.encode())
open(os.path.join(target, "VarnelSetup.journal"), "wb").write(TAG.encode() + b"\r\n")
v.check(update_run(STANDIN_SETUP, untick=(105, 106, 107)), "the update of an interrupted update failed")
v.check(sorted(os.listdir(target)) == sorted(payload), "after an interrupted update: %s" % os.listdir(target))
v.check(filecmp.cmp(os.path.join(target, "VarnelDesk.exe"), os.path.join(BUILD, "tests", "cmdlog.exe"), shallow=False),
        "VarnelDesk.exe is not the new one")
default_dir = os.path.join(users, user, "AppData", "Local", "Programs", "VarnelDesk")
v.check(not os.path.exists(default_dir), "the interrupted update installed into the default folder")

# ---------------------------------------------------------------- the uninstaller
# A held library or a read-only file: the message names the cause, and nothing is changed.
check_registrations(True, "the installation did not register")
read_only_lib = win_target + "\\pdfium.dll"
for cause, path, text in [
        ("held", held_lib, "This file is in use:\n%s\n\nClose VarnelDesk, Word, PowerPoint and Excel, then uninstall "
         "again." % held_lib),
        ("read-only", read_only_lib, "This file is read-only:\n%s\n\nClear \"Read-only\" in the file's Properties, "
         "then uninstall again." % read_only_lib)]:
    if cause == "held":
        holder = subprocess.Popen([v.WINE, v.PROBE, "hold", path, "60000"], env=ENV, stdout=subprocess.PIPE)
        holder.stdout.readline()
    else:
        os.chmod(read_only, 0o444)
    run = start([uninstaller])
    v.check(message_box() == "Remove VarnelDesk from this computer?", "no removal question (%s)" % cause)
    answer(6)
    got = message_box()
    v.check(got == text, "%s file: %r" % (cause, got))
    answer(1)
    v.check(exit_code(run, 60) == 1, "a %s file does not end with 1" % cause)
    if cause == "held":
        holder.kill()
        holder.wait()
    else:
        os.chmod(read_only, 0o644)
    v.check(sorted(os.listdir(target)) == sorted(payload), "a %s file changed the files" % cause)
    v.check(reg_query(ENTRY)[0] == 0 and all(os.path.exists(l) for l in links), "a %s file changed the entry" % cause)
    v.check(not any("--unreg-all" in l for l in cmdlog_lines()), "unregistered while a file was %s" % cause)
    check_registrations(True, "registrations removed while a file was %s" % cause)

# A copy of the install folder, the entry naming the original: the copy's uninstaller removes only the copy and
# says which installation stays; the entry, the registrations, the shortcuts and the installed files stay.
copy = os.path.join(work, "Copy of Install Here")
shutil.copytree(target, copy)
win_copy = v.winpath(copy)
stays_text = "VarnelDesk stays installed in:\n" + win_target
run = start([win_copy + "\\Uninstall.exe"])
got = message_box(90)
v.check(got == "Remove VarnelDesk from this folder?\n%s\n\n%s" % (win_copy, stays_text), "copy question: %r" % got)
answer(6)
got = message_box(90)
v.check(got == "VarnelDesk has been removed from this folder:\n%s\n\n%s" % (win_copy, stays_text),
        "copy notice: %r" % got)
answer(1)
v.check(exit_code(run, 60) == 0, "the copy's uninstaller did not end with 0")
v.check(v.wait_for(lambda: not os.path.exists(copy), 20), "the copy stays: %s" %
        (os.listdir(copy) if os.path.exists(copy) else None))
v.check(reg_value(ENTRY, "InstallLocation") == ("REG_SZ", win_target), "the copy changed the entry: %s" %
        (reg_value(ENTRY, "InstallLocation"),))
v.check(not any("--unreg-all" in l for l in cmdlog_lines()), "the copy unregistered")
check_registrations(True, "the copy removed registrations")
v.check(all(os.path.exists(l) for l in links), "the copy removed the shortcuts")
v.check(sorted(os.listdir(target)) == sorted(payload), "the copy changed the installation: %s" % os.listdir(target))

# Removal of a folder an update left midway (every new file written, the journal, VarnelDesk.exe moved aside),
# with an earlier Setup's temporary files and the user's files: the uninstaller first brings the program
# files back to one set, whose VarnelDesk undoes the registrations, without replacing its own running file;
# then the whole set goes, the temporary files and the journal with it; the user's files and so the folder stay.
os.rename(os.path.join(target, "VarnelDesk.exe"), os.path.join(target, "VarnelDesk.exe.%s.old" % TAG))
shutil.copy(os.path.join(BUILD, "tests", "cmdlog.exe"), os.path.join(target, "VarnelDesk.exe.%s.new" % TAG))
for name in payload:
    if name != "VarnelDesk.exe":
        shutil.copy(payload[name], os.path.join(target, "%s.%s.new" % (name, TAG)))
open(os.path.join(target, "VarnelSetup.journal"), "wb").write(TAG.encode() + b"\r\n")
plant_leftovers(target)
uninstall_all(uninstaller, "an interrupted update")
v.check(cmdlog_lines()[-1:] == ["--unreg-all"], "no --unreg-all: %s" % cmdlog_lines())
v.check(reg_query(ENTRY)[0] != 0, "the uninstall entry stays")
v.check(all(not os.path.exists(l) for l in links), "shortcuts stay")
# The stand-in VarnelDesk removes nothing: the uninstaller did.
check_registrations(False, "registrations stay")
v.check(v.wait_for(lambda: sorted(os.listdir(target)) == sorted(USER_FILES), 20), "the folder holds %s" %
        os.listdir(target))
v.check(user_files_kept(target), "the uninstaller changed the user's files")
shutil.rmtree(target)

# Without VarnelDesk and without an entry naming the folder: the warning, in the language of Lang.
lonely = os.path.join(work, "lonely")
os.makedirs(lonely)
shutil.copy(UNINSTALL, lonely)
for lang, want in [(None, "VarnelDesk was not found next to this uninstaller."),
                   ("1", "VarnelDesk was not found next to this uninstaller."),
                   ("2", "ไม่พบ VarnelDesk ในโฟลเดอร์เดียวกับตัวถอนการติดตั้ง"),
                   ("7", "VarnelDesk was not found next to this uninstaller.")]:
    if lang:
        wine(["reg", "add", SETTINGS, "/v", "Lang", "/t", "REG_DWORD", "/d", lang, "/f"])
    else:
        wine(["reg", "delete", SETTINGS, "/v", "Lang", "/f"])
    run = start([v.winpath(os.path.join(lonely, "Uninstall.exe"))])
    v.check(message_box() == want, "not-found warning with Lang %s" % lang)
    answer(1)
    v.check(exit_code(run, 30) == 1, "not found does not end with 1 (Lang %s)" % lang)
v.check(sorted(os.listdir(lonely)) == ["Uninstall.exe"], "the lonely uninstaller changed its folder")

for gone in ("VarnelDesk.exe", "pdfium.dll"):
    uninstall_without(gone)

# The command processor removes the uninstaller and its folder with every path character taken literally,
# "!" too where delayed expansion is on by default; a "%" in the path keeps both (it would be expanded). A
# read-only uninstaller goes too.
COMMAND_PROCESSOR = r"HKCU\Software\Microsoft\Command Processor"
wine(["reg", "add", COMMAND_PROCESSOR, "/v", "DelayedExpansion", "/t", "REG_DWORD", "/d", "1", "/f"])
for folder, stays in [("pct%PATH%dir", ["Uninstall.exe"]), ("bang!PATH!dir", None), ("read-only", None)]:
    path = os.path.join(work, folder)
    os.makedirs(path)
    shutil.copy(UNINSTALL, path)
    if folder == "read-only":
        os.chmod(os.path.join(path, "Uninstall.exe"), 0o444)
    shutil.copy(os.path.join(BUILD, "tests", "cmdlog.exe"), os.path.join(path, "VarnelDesk.exe"))
    wine(["reg", "add", SETTINGS, "/v", "Lang", "/t", "REG_DWORD", "/d", "0", "/f"])
    uninstall_all(v.winpath(os.path.join(path, "Uninstall.exe")), folder)
    if stays:
        time.sleep(5)
        v.check(sorted(os.listdir(path)) == stays, "folder %s: %s" % (folder, os.listdir(path)))
    else:
        v.check(v.wait_for(lambda: not os.path.exists(path), 20), "folder %s stays: %s" %
                (folder, os.listdir(path) if os.path.exists(path) else None))
wine(["reg", "delete", COMMAND_PROCESSOR, "/v", "DelayedExpansion", "/f"])

# ---------------------------------------------------------------- first installations that end early
def install_into(folder, env=None, file_limit=None):
    """A first installation into a folder of the user's choice, from page 0 to Install; returns the process."""
    proc = start([STANDIN_SETUP], env, file_limit)
    v.check(wizard_opens(), "the wizard did not open")
    accept_terms()
    wizard_check(click_next(100), "no folder page: not a first installation")
    v.check(set_folder(v.winpath(folder)), "the folder box does not take %s" % folder)
    wizard_check(click_next(105), "no options page")
    probe("click", "VarnelSetup", "11")
    return proc


wine(["reg", "delete", ENTRY, "/f"])
# A full disk (no file can grow past 2 MB; the program stand-in is smaller, the library is not): the page names
# the full disk, the folder holds nothing of Setup's and nothing records it, so the next Setup asks for a folder.
full_disk = os.path.join(work, "Full Disk")
proc = install_into(full_disk, file_limit=2 << 20)
v.check(v.wait_for(lambda: probe("text", "VarnelSetup", "11")[1] == "Finish", 120), "the full disk did not end")
v.check(probe("state", "VarnelSetup", "108")[0] == 4, "a full disk is reported as success")
full_disk_png = os.path.join(work, "full-disk.png")
snap_wizard(full_disk_png)
finish(proc)
v.check(os.listdir(full_disk) == [], "the full disk left files: %s" % os.listdir(full_disk))
v.check(reg_query(ENTRY)[0] != 0, "the failed first installation left an entry: %s" % reg_query(ENTRY)[1])
v.check(differing(full_disk_png, failed_png, "390x100+216+70") > 100, "the full disk reads like a held file")

# Stopped after its first file, as by a crash: the next Setup finds the folder through the entry, offers it (as an
# update) and leaves it holding the program files alone.
stopped = os.path.join(work, "Stopped Here")
proc = install_into(stopped, env={"VARNEL_SETUP_STOP_AFTER_FILE": "1"})
v.check(exit_code(proc, 120) == 99, "the test Setup did not stop after its first file")
left = os.listdir(stopped) if os.path.isdir(stopped) else []
v.check(len(left) == 1 and left[0].startswith("VarnelDesk.exe.varnelsetup-") and left[0].endswith(".new"),
        "after the stop: %s" % left)
v.check(update_run(STANDIN_SETUP, untick=(105, 106, 107)), "the Setup after a stopped first installation failed")
v.check(sorted(os.listdir(stopped)) == sorted(payload), "after the stopped installation: %s" % os.listdir(stopped))
v.check(reg_value(ENTRY, "InstallLocation") == ("REG_SZ", v.winpath(stopped)), "entry: %s" %
        (reg_value(ENTRY, "InstallLocation"),))

# ---------------------------------------------------------------- first installations into a folder with files
# VarnelDesk's own folder, its entry lost: the files are replaced in place, without a question.
wine(["reg", "delete", ENTRY, "/f"])
proc = install_into(stopped)
v.check(v.wait_for(lambda: probe("text", "VarnelSetup", "11")[1] == "Finish", 120),
        "the installation into VarnelDesk's own folder did not end")
v.check(probe("state", "VarnelSetup", "108")[0] == 0, "the installation into VarnelDesk's own folder failed")
finish(proc)
v.check(sorted(os.listdir(stopped)) == sorted(payload), "VarnelDesk's own folder: %s" % os.listdir(stopped))

# An uninstaller that could not remove itself (a "%" in the folder's name, which the command processor would
# expand), with no entry left: the next Setup into that folder knows it as VarnelDesk's own and installs there in
# place, without a message. So it does with another version's uninstaller, by its version resource.
for name, older in (("pct%PATH%again", False), ("pct%PATH%older", True)):
    wine(["reg", "delete", ENTRY, "/f"])
    folder = os.path.join(work, name)
    proc = install_into(folder)
    v.check(v.wait_for(lambda: probe("text", "VarnelSetup", "11")[1] == "Finish", 120), "%s: not installed" % name)
    v.check(probe("state", "VarnelSetup", "108")[0] == 0, "%s: the installation failed" % name)
    finish(proc)
    if not v.check(os.path.isdir(folder), "%s: no folder after the installation; the entry names %s" %
                   (name, reg_value(ENTRY, "InstallLocation"))):
        continue
    uninstall_all(v.winpath(folder) + "\\Uninstall.exe", name)
    v.check(sorted(os.listdir(folder)) == ["Uninstall.exe"] and reg_query(ENTRY)[0] != 0,
            "%s after the uninstaller: %s" % (name, os.listdir(folder)))
    if older:
        open(os.path.join(folder, "Uninstall.exe"), "ab").write(b"\0" * 64)
    proc = install_into(folder)
    box = message_box(2)
    if box:
        answer(1)
    v.check(box is None, "%s: a message over its own uninstaller: %r" % (name, box))
    v.check(v.wait_for(lambda: probe("text", "VarnelSetup", "11")[1] == "Finish", 120), "%s: not installed again" % name)
    v.check(probe("state", "VarnelSetup", "108")[0] == 0, "%s: the second installation failed" % name)
    finish(proc)
    v.check(sorted(os.listdir(folder)) == sorted(payload), "%s: the folder holds %s" % (name, os.listdir(folder)))
    v.check(filecmp.cmp(os.path.join(folder, "Uninstall.exe"), UNINSTALL, shallow=False),
            "%s: the uninstaller was not replaced" % name)
    v.check(reg_value(ENTRY, "InstallLocation") == ("REG_SZ", v.winpath(folder)), "%s: entry %s" %
            (name, reg_value(ENTRY, "InstallLocation")))
    shutil.rmtree(folder)

# Another program's folder typed in, holding a pdfium.dll and an Uninstall.exe of its own: Setup says so, offers a
# VarnelDesk folder inside it and installs there; the other program's files stay byte for byte, also after
# VarnelDesk's uninstaller has run.
wine(["reg", "delete", ENTRY, "/f"])
other = os.path.join(work, "Other Program")
os.makedirs(other)
OTHER_FILES = {"pdfium.dll": b"the other program's pdfium", "Uninstall.exe": b"the other program's uninstaller",
               "Other.exe": b"the other program"}
for name, data in OTHER_FILES.items():
    open(os.path.join(other, name), "wb").write(data)


def other_files_kept():
    return all(open(os.path.join(other, n), "rb").read() == d for n, d in OTHER_FILES.items())


win_other, win_own = v.winpath(other), v.winpath(other) + "\\VarnelDesk"
for thai in (True, False):
    proc = start([STANDIN_SETUP])
    v.check(wizard_opens(), "the wizard did not open")
    if thai:
        probe("select", "VarnelSetup", "102", "1")
        v.wait_for(lambda: probe("title", "VarnelSetup")[1] == "ติดตั้ง VarnelDesk", 10)
    accept_terms()
    wizard_check(click_next(100), "no folder page: not a first installation")
    v.check(set_folder(win_other), "the folder box does not take %s" % win_other)
    probe("click", "VarnelSetup", "11")
    got = message_box()
    files = "%s\\pdfium.dll\n%s\\Uninstall.exe" % (win_other, win_other)
    want = ("โฟลเดอร์นี้มีไฟล์ของโปรแกรมอื่นอยู่:\n%s\n\nตัวติดตั้งจะไม่แตะต้องไฟล์เหล่านี้ และจะติดตั้ง VarnelDesk "
            "ในโฟลเดอร์ของตัวเอง:\n%s\n\nกดถัดไปเพื่อติดตั้งที่โฟลเดอร์นี้ หรือพิมพ์โฟลเดอร์อื่น" if thai else
            "This folder holds files of another program:\n%s\n\nSetup leaves them as they are and installs VarnelDesk in "
            "a folder of its own:\n%s\n\nChoose Next to install there, or type another folder.") % (files, win_own)
    v.check(got == want, "another program's folder (%s): %r" % ("Thai" if thai else "English", got))
    if thai:
        probe("snap", "#32770", v.winpath(os.path.join(work, "other-program-th.png")))
    answer(1)
    v.check(probe("text", "VarnelSetup", "100")[1] == win_own, "the folder box holds %s" %
            probe("text", "VarnelSetup", "100")[1])
    if thai:  # cancelled here: nothing is written
        probe("key", "VarnelSetup", "27")
        v.check(message_box() == "ยกเลิกการติดตั้งใช่หรือไม่?", "Esc does not ask")
        answer(6)
        v.check(exit_code(proc, 30) == 0, "the cancelled Setup did not end with 0")
        v.check(sorted(os.listdir(other)) == sorted(OTHER_FILES) and other_files_kept(), "the cancelled Setup "
                "changed the folder: %s" % os.listdir(other))
        continue
    wizard_check(click_next(105), "the folder inside is refused")
    wizard_check(options((105, 106, 107)), "the installation beside another program did not end")
    v.check(probe("state", "VarnelSetup", "108")[0] == 0, "the installation beside another program failed")
    finish(proc)
v.check(sorted(os.listdir(other)) == sorted(list(OTHER_FILES) + ["VarnelDesk"]) and other_files_kept(),
        "another program's folder: %s" % os.listdir(other))
inside = os.path.join(other, "VarnelDesk")
v.check(os.path.isdir(inside) and sorted(os.listdir(inside)) == sorted(payload), "VarnelDesk's folder inside: %s" %
        (os.listdir(inside) if os.path.isdir(inside) else None))
v.check(reg_value(ENTRY, "InstallLocation") == ("REG_SZ", win_own), "entry: %s" % (reg_value(ENTRY, "InstallLocation"),))
uninstall_all(win_own + "\\Uninstall.exe", "beside another program")
v.check(v.wait_for(lambda: sorted(os.listdir(other)) == sorted(OTHER_FILES), 20), "after the uninstaller: %s" %
        os.listdir(other))
v.check(other_files_kept(), "the uninstaller changed another program's files")

# The prefix ends before a passing run removes its folder: wineserver -k finds the server through it.
end_prefix()
v.finish()
