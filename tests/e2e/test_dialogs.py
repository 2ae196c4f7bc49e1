"""Preferences and About in a live run, driven from outside by the probe."""
import os
import subprocess
import varnel as v

KEY = r"HKCU\Software\VarnelDesk"
SETTINGS = KEY + r"\Settings"
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden", "dialogs")
VK_RETURN, VK_ESCAPE = 13, 27


def reg(*args):
    return subprocess.run([v.WINE, "reg", *args], capture_output=True, text=True)


def settings():
    """{name: value} under the settings key; DWORDs as ints, strings as text."""
    out = {}
    for line in reg("query", SETTINGS).stdout.splitlines():
        parts = line.strip().split(None, 2)
        if len(parts) >= 2 and parts[1] in ("REG_DWORD", "REG_SZ"):
            value = parts[2] if len(parts) == 3 else ""
            out[parts[0]] = int(value, 16) if parts[1] == "REG_DWORD" else value
    return out


def put_dword(name, value):
    reg("add", SETTINGS, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f")


def with_prefs(args, act, page="1"):
    """Starts VarnelDesk showing Preferences, runs act() while it is open, closes the program.
    Returns the settings as they were right after act()."""
    main = v.start(["--prefs", page, "--run", "1108", *args])
    try:
        if not v.check(v.probe("wait", "VarnelPrefs", "1", "30000")[0] == 0, "Preferences did not open"):
            return {}
        act()
        v.wait_for(lambda: v.probe("count", "VarnelPrefs")[1] == "0", 10)
        return settings()
    finally:
        v.probe("close", "VarnelDeskMain")
        try:
            main.wait(30)
        except subprocess.TimeoutExpired:
            main.kill()


def fresh():
    reg("delete", KEY, "/f")


DWORDS = ["WinRemember", "StartPane", "AskLinks", "ZoomOpen", "LcdText", "DefTool", "AuthorPc", "FormHL",
          "FormColor", "FsBg", "FsClick", "FsPageNo", "PrScale", "PrAnnots", "PrGray", "PrLast", "RecentMax",
          "TextSize"]
DEFAULTS = dict(zip(DWORDS, [1, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1, 0, 1, 10, 14]))


def prefs_shown():
    """Checks the window and presses Enter."""
    v.check(v.probe("size", "VarnelPrefs")[1] == "820 540", "Preferences client size %s" % v.probe("size", "VarnelPrefs")[1])
    v.check(v.probe("title", "VarnelPrefs")[1] == "Preferences", "Preferences caption")
    # The live window looks like the reviewed picture of its page.
    png = os.path.join(v.tmpdir(), "prefs-live.png")
    if v.check(v.probe("snap", "VarnelPrefs", v.winpath(png))[0] == 0, "no capture of Preferences"):
        golden = os.path.join(GOLDEN, "prefs-1-light-en.png")
        p = subprocess.run(["compare", "-metric", "AE", "-fuzz", "16%", png, golden, "null:"], capture_output=True,
                           text=True)
        differ = float(p.stderr.split()[0]) if p.stderr else -1
        v.check(0 <= differ <= 820 * 540 / 200, "live Preferences differ from the reviewed picture: %s" % p.stderr)
    v.probe("key", "VarnelPrefs", str(VK_RETURN))


# Enter writes the 18 numbers, the view mode and the two strings; Continuous, Lang and Theme
# only when they changed.
fresh()
got = with_prefs([], prefs_shown)
want = dict(DEFAULTS, Cols=1, Cover=0, Author="", TextFont="Tahoma")
v.check(got == want, "Enter wrote %r" % got)

# Values outside the lists show as the nearest choice and are stored so.
fresh()
put_dword("TextSize", 7)
put_dword("RecentMax", 7)
got = with_prefs([], lambda: v.probe("key", "VarnelPrefs", str(VK_RETURN)))
v.check(got.get("TextSize") == 14 and got.get("RecentMax") == 10, "TextSize/RecentMax stored %r" % got)

# Cancel writes nothing.
fresh()
put_dword("TextSize", 7)
got = with_prefs([], lambda: v.probe("key", "VarnelPrefs", str(VK_ESCAPE)))
v.check(got == {"TextSize": 7}, "Cancel wrote %r" % got)

# The pick list preset opens the font list of the Editing page at once, above Preferences.
fresh()
main = v.start(["--prefs", "2", "--pick", "-", "--run", "1108"])
try:
    v.check(v.probe("wait", "VarnelPick", "1", "30000")[0] == 0, "the font pick list did not open")
    # The empty search box shows its cue banner (the manifest's version 6 common controls).
    png = os.path.join(v.tmpdir(), "pick-live.png")
    if v.check(v.probe("snap", "VarnelPick", v.winpath(png))[0] == 0, "no capture of the pick list"):
        m = v.mean(png, "90x16+42+16")
        v.check(m < 0.98, "no cue banner in the search box (brightness %.3f)" % m)
    v.probe("key", "VarnelPick", str(VK_ESCAPE))
    v.check(v.wait_for(lambda: v.probe("count", "VarnelPick")[1] == "0", 10), "the pick list stayed open")
    v.check(v.probe("count", "VarnelPrefs")[1] == "1", "Preferences closed with the pick list")
    v.probe("key", "VarnelPrefs", str(VK_ESCAPE))
finally:
    v.probe("close", "VarnelDeskMain")
    try:
        main.wait(30)
    except subprocess.TimeoutExpired:
        main.kill()

# About: one window captioned "VarnelDesk"; Esc closes it.
main = v.start(["--run", "1067"])
try:
    v.check(v.probe("wait", "VarnelAbout", "1", "30000")[0] == 0, "About did not open")
    v.check(v.probe("count", "VarnelAbout")[1] == "1", "more than one About window")
    v.check(v.probe("title", "VarnelAbout")[1] == "VarnelDesk", "About caption %r" % v.probe("title", "VarnelAbout")[1])
    v.check(v.probe("size", "VarnelAbout")[1] == "620 300", "About client size")
    v.probe("key", "VarnelAbout", str(VK_ESCAPE))
    v.check(v.wait_for(lambda: v.probe("count", "VarnelAbout")[1] == "0", 10), "About did not close on Esc")
finally:
    v.probe("close", "VarnelDeskMain")
    try:
        main.wait(30)
    except subprocess.TimeoutExpired:
        main.kill()

# Quiet runs skip both windows.
v.check(v.shot(["--run", "1108,1067"], "quiet.png") is not None, "a quiet run with Preferences and About hung")
fresh()
v.finish()
