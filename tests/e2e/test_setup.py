"""Setup and Uninstall, in the 64-bit test build of both: wizard pictures (/shot), a full installation
driven through the wizard, an update that meets a held library, and the uninstaller."""
import filecmp
import glob
import os
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import varnel as v  # noqa: E402

BUILD = os.path.dirname(os.path.dirname(v.PROBE))
TEST_DIR = os.path.join(BUILD, "setup-test")
SETUP = os.path.join(TEST_DIR, "Setup.exe")
UNINSTALL = os.path.join(TEST_DIR, "Uninstall.exe")
DIST = os.path.dirname(v.EXE)
# No desktop entries on the host for the shortcuts Setup makes.
ENV = dict(os.environ, WINEDLLOVERRIDES=os.environ.get("WINEDLLOVERRIDES", "") + ";winemenubuilder.exe=d")
ENTRY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VarnelDesk"


def wine(args, timeout=120):
    return subprocess.run([v.WINE, *args], env=ENV, capture_output=True, timeout=timeout)


def probe(*args, timeout=60):
    p = subprocess.run([v.WINE, v.PROBE, *args], env=ENV, capture_output=True, timeout=timeout)
    return p.returncode, p.stdout.decode("utf-8", "replace").strip()


def reg_query(key, value=None):
    args = ["reg", "query", key] + (["/v", value] if value else [])
    p = wine(args)
    return p.returncode, p.stdout.decode("utf-8", "replace")


def bmp_pixel(data, x, y):
    w = struct.unpack_from("<i", data, 18)[0]
    off = 54 + 4 * (y * w + x)
    b, g, r = data[off], data[off + 1], data[off + 2]
    return (r, g, b)


# ---------------------------------------------------------------- /shot pictures
def shot(page, *extra):
    out = os.path.join(v.tmpdir(), "setup-%s-%s.bmp" % (page, "-".join(extra) or "en"))
    p = wine([SETUP, "/shot", str(page), v.winpath(out), *extra])
    v.check(p.returncode == 0, "/shot %s %s exited %d" % (page, extra, p.returncode))
    data = open(out, "rb").read() if os.path.exists(out) else b""
    if data:
        png = out[:-4] + ".png"
        subprocess.run(["convert", out, png], capture_output=True)
    return data


pictures = {}
for page in range(6):
    for extra in [(), ("th",), ("en", "update"), ("th", "update")]:
        pictures[(page,) + extra] = shot(page, *extra)
p0 = pictures[(0,)]
if v.check(len(p0) == 1058454, "page 0 picture is %d bytes" % len(p0)):
    v.check(p0[:2] == b"BM" and struct.unpack_from("<IiiHH", p0, 14) == (40, 630, -420, 1, 32),
            "BMP headers %r" % (struct.unpack_from("<IiiHH", p0, 14),))
    v.check(struct.unpack_from("<I", p0, 2)[0] == 1058454 and struct.unpack_from("<I", p0, 10)[0] == 54, "file header")
    for key, data in pictures.items():
        page, update = key[0], "update" in key
        if len(data) != 1058454:
            v.fail("picture %s missing" % (key,))
            continue
        v.check(bmp_pixel(data, 100, 20) == (33, 37, 48), "sidebar colour %s" % (key,))
        steps = [0, 1, 3, 4, 5] if update else [0, 1, 2, 3, 4, 5]
        shown = 3 if page == 4 else page
        for i, step in enumerate(steps):
            marker = bmp_pixel(data, 16, 176 + 28 * i + 10)
            v.check((marker == (226, 24, 28)) == (step == shown), "step marker %d on %s: %s" % (i, key, marker))
    v.check(bmp_pixel(pictures[(0, "en", "update")], 218, 170) == (226, 24, 28), "update info box stripe")
    v.check(bmp_pixel(pictures[(0,)], 218, 170) != (226, 24, 28), "info box without an installed copy")
    v.check(pictures[(4,)] == pictures[(3,)], "page 4 renders as page 3")
    v.check(shot(9) == pictures[(5,)] and shot(-1) == pictures[(0,)], "pages outside 0-5 are clamped")
    v.check(pictures[(0, "th")] != p0, "Thai page 0 equals English")
    v.check(shot(1, "en", "accept") != pictures[(1,)], "accept ticks nothing")


# ---------------------------------------------------------------- live wizard: a full installation
def wait_page(control, seconds=30):
    """Waits until the wizard shows the given control (a page's own control)."""
    return v.wait_for(lambda: probe("state", "VarnelSetup", str(control))[0] == 0, seconds)


def message_box(seconds=30):
    """Waits for a message box; returns its text (or None)."""
    if not v.wait_for(lambda: probe("count", "#32770")[1] not in ("", "0"), seconds):
        return None
    return probe("text", "#32770", "0xFFFF")[1]


def answer(button):
    probe("click", "#32770", str(button))
    v.wait_for(lambda: probe("count", "#32770")[1] == "0", 10)


home = v.tmpdir()
target = os.path.join(home, "Install Here")
win_target = v.winpath(target)
wine(["reg", "delete", ENTRY, "/f"])

proc = subprocess.Popen([v.WINE, SETUP], env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
v.check(probe("wait", "VarnelSetup", "1", "30000")[0] == 0, "the wizard did not open")
v.check(probe("title", "VarnelSetup")[1] == "VarnelDesk Setup", "wizard title")
wait_page(102)
probe("click", "VarnelSetup", "11")
v.check(wait_page(110), "Next did not lead to the licence terms")
v.check(probe("state", "VarnelSetup", "11")[1].split()[1:2] == ["0"], "Next enabled before accepting")
probe("click", "VarnelSetup", "111")
v.wait_for(lambda: probe("state", "VarnelSetup", "11")[1].split()[1:2] == ["1"], 10)
v.check(probe("state", "VarnelSetup", "11")[1].split()[1:2] == ["1"], "accepting does not enable Next")
probe("click", "VarnelSetup", "11")
v.check(wait_page(100), "no folder page")
probe("settext", "VarnelSetup", "100", "C:\\")
probe("click", "VarnelSetup", "11")
v.check(message_box() == "Please enter a folder.", "a drive root is accepted as folder")
answer(1)
probe("settext", "VarnelSetup", "100", win_target + "  \\\\ ")
probe("click", "VarnelSetup", "11")
v.check(wait_page(105), "no options page")
v.check(probe("text", "VarnelSetup", "11")[1] == "Install", "Next does not read Install")
probe("click", "VarnelSetup", "11")
v.check(wait_page(108, 120), "the installation did not reach its last page")
probe("click", "VarnelSetup", "108")  # do not start VarnelDesk
time.sleep(0.5)
probe("click", "VarnelSetup", "11")
v.check(probe("gone", "VarnelSetup", "20000")[0] == 0, "Finish did not close the wizard")
proc.wait(timeout=30)

payload = {"VarnelDesk.exe": os.path.join(DIST, "VarnelDesk.exe"), "pdfium.dll": os.path.join(DIST, "pdfium.dll"),
           "VarnelOffice64.dll": os.path.join(DIST, "VarnelOffice64.dll"),
           "VarnelOffice32.dll": os.path.join(TEST_DIR, "standin-x86.bin"), "Uninstall.exe": UNINSTALL}
for name, source in payload.items():
    path = os.path.join(target, name)
    v.check(os.path.exists(path) and filecmp.cmp(path, source, shallow=False), "%s not installed byte for byte" % name)
v.check(sorted(os.listdir(target)) == sorted(payload), "extra files in the folder: %s" % os.listdir(target))
rc, out = reg_query(ENTRY)
exe = win_target + "\\VarnelDesk.exe"
for name, kind, data in [("DisplayName", "REG_SZ", "VarnelDesk"), ("DisplayVersion", "REG_SZ", "1.6"),
                         ("Publisher", "REG_SZ", "VarnelDesk"), ("DisplayIcon", "REG_SZ", exe),
                         ("InstallLocation", "REG_SZ", win_target),
                         ("UninstallString", "REG_SZ", '"%s\\Uninstall.exe"' % win_target),
                         ("NoModify", "REG_DWORD", "0x1"), ("NoRepair", "REG_DWORD", "0x1"),
                         ("EstimatedSize", "REG_DWORD", "0x1f40")]:
    line = [l.split(None, 2) for l in out.splitlines() if l.strip().startswith(name + " ")]
    v.check(line and line[0][1] == kind and line[0][2].strip() == data, "entry value %s: %s" % (name, line))
rc, out = reg_query(r"HKCU\Software\VarnelDesk\Settings", "Lang")
v.check("0x0" in out, "Lang after an English run: %s" % out)
rc, out = reg_query(r"HKCU\Software\VarnelDesk", "ExePath")
v.check(rc == 0 and exe in out, "the registrations did not run: %s" % out)
prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
links = glob.glob(os.path.join(prefix, "drive_c", "users", "*", "*", "VarnelDesk.lnk")) + \
    glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                           "Programs", "VarnelDesk.lnk"))
v.check(len(links) == 2, "shortcuts: %s" % links)
for link in links:
    data = open(link, "rb").read()
    v.check(exe.encode("utf-16-le") in data or exe.encode("latin-1") in data, "%s does not point at the program" % link)

# ---------------------------------------------------------------- update over a held library
before = {n: open(os.path.join(target, n), "rb").read() for n in payload}
held_lib = v.winpath(os.path.join(target, "VarnelOffice64.dll"))
holder = subprocess.Popen([v.WINE, v.PROBE, "hold", held_lib, "60000"], env=ENV, stdout=subprocess.PIPE)
holder.stdout.readline()
proc = subprocess.Popen([v.WINE, SETUP], env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
v.check(probe("wait", "VarnelSetup", "1", "30000")[0] == 0, "the update wizard did not open")
v.check(probe("title", "VarnelSetup")[1] == "VarnelDesk Update", "update title")
wait_page(102)
probe("click", "VarnelSetup", "11")
wait_page(110)
probe("click", "VarnelSetup", "111")
time.sleep(0.3)
probe("click", "VarnelSetup", "11")
v.check(wait_page(105), "the update does not skip the folder page")
v.check(probe("text", "VarnelSetup", "11")[1] == "Update", "Next does not read Update")
probe("click", "VarnelSetup", "11")
v.check(v.wait_for(lambda: probe("text", "VarnelSetup", "11")[1] == "Finish", 120), "the update did not end")
v.check(probe("state", "VarnelSetup", "108")[0] == 4, "a failed update offers to open VarnelDesk")
probe("click", "VarnelSetup", "11")
probe("gone", "VarnelSetup", "20000")
proc.wait(timeout=30)
for n, data in before.items():
    v.check(open(os.path.join(target, n), "rb").read() == data, "%s changed by a failed update" % n)
v.check(sorted(os.listdir(target)) == sorted(payload), "temporary files left: %s" % os.listdir(target))

# ---------------------------------------------------------------- the uninstaller
uninstaller = v.winpath(os.path.join(target, "Uninstall.exe"))
run = subprocess.Popen([v.WINE, uninstaller], env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
v.check(message_box() == "Remove VarnelDesk from this computer?", "no removal question")
answer(6)
text = message_box()
v.check(text is not None and text.startswith("This file is in use:\n" + held_lib), "held library: %r" % text)
answer(1)
v.check(run.wait(timeout=60) == 1, "a held library does not end with 1")
holder.kill()
holder.wait()
v.check(os.path.exists(os.path.join(target, "VarnelDesk.exe")) and reg_query(ENTRY)[0] == 0,
        "a held library changed the installation")
v.check(reg_query(r"HKCU\Software\VarnelDesk", "ExePath")[0] == 0, "registrations removed while a file was held")

run = subprocess.Popen([v.WINE, uninstaller], env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
v.check(message_box() == "Remove VarnelDesk from this computer?", "no removal question (second run)")
answer(6)
v.check(message_box(90) == "VarnelDesk has been removed.", "no removal notice")
answer(1)
v.check(run.wait(timeout=60) == 0, "the uninstaller did not end with 0")
v.check(reg_query(ENTRY)[0] != 0, "the uninstall entry stays")
v.check(reg_query(r"HKCU\Software\VarnelDesk", "ExePath")[0] != 0, "--unreg-all did not run")
v.check(all(not os.path.exists(l) for l in links), "shortcuts stay")
v.check(v.wait_for(lambda: not os.path.exists(target), 20), "the uninstaller and its folder stay: %s" %
        (os.listdir(target) if os.path.exists(target) else None))

# Without VarnelDesk and without an entry naming the folder: the warning, in the language of Lang.
lonely = os.path.join(home, "lonely")
os.makedirs(lonely)
subprocess.run(["cp", UNINSTALL, lonely])
for lang, want in [(None, "VarnelDesk was not found next to this uninstaller."),
                   ("2", "ไม่พบ VarnelDesk ในโฟลเดอร์เดียวกับตัวถอนการติดตั้ง"),
                   ("7", "VarnelDesk was not found next to this uninstaller.")]:
    if lang:
        wine(["reg", "add", r"HKCU\Software\VarnelDesk\Settings", "/v", "Lang", "/t", "REG_DWORD", "/d", lang, "/f"])
    run = subprocess.Popen([v.WINE, v.winpath(os.path.join(lonely, "Uninstall.exe"))], env=ENV,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    v.check(message_box() == want, "not-found warning with Lang %s" % lang)
    answer(1)
    v.check(run.wait(timeout=30) == 1, "not found does not end with 1")
wine(["reg", "delete", r"HKCU\Software\VarnelDesk", "/f"])
v.finish()
