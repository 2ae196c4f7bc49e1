"""Office conversion through the PowerShell stand-in installed over the prefix's powershell.exe."""
import glob
import os
import re
import subprocess
import varnel as v

prefix = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
log_dir = os.path.join(v.tmpdir(), "standin")
os.makedirs(log_dir)
os.environ["VARNEL_STANDIN_DIR"] = v.winpath(log_dir)
office = v.fixture("office")


def temp_leftovers():
    found = []
    for d in glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "Temp")) + \
            glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp")):
        found += [n for n in os.listdir(d) if n.startswith("VarnelDesk-")]
    return found


def convert(name, files):
    out = os.path.join(v.tmpdir(), name + ".pdf")
    png = os.path.join(v.tmpdir(), name + ".png")
    v.run(["--shot", v.winpath(png), "--saveto", v.winpath(out), "--convert", *files])
    return out, png


with v.powershell_standin():
    before = temp_leftovers()

    doc = os.path.join(office, "my doc.docx")
    out, _ = convert("office", [v.winpath(doc)])
    text = subprocess.run(["pdftotext", out, "-"], capture_output=True, text=True).stdout if os.path.exists(out) else ""
    v.check("Office one" in text and "Office two" in text, "my doc.docx: converted pages missing")
    log = open(os.path.join(log_dir, "log.txt"), encoding="utf-8").read() if os.path.exists(
        os.path.join(log_dir, "log.txt")) else ""
    pattern = (r'-NoProfile -NonInteractive -ExecutionPolicy Bypass -File "[^"]*\\VarnelDesk-\d+-\d+\.ps1" topdf "'
               + re.escape(v.winpath(doc)) + r'" "[^"]*\\VarnelDesk-\d+-\d+\.pdf"')
    v.check(re.search(pattern, log), "command line not as expected: %r" % log)
    script = open(os.path.join(log_dir, "script.ps1"), "rb").read() if os.path.exists(
        os.path.join(log_dir, "script.ps1")) else b""
    v.check(script.startswith(b"\n") and all(b < 0x80 for b in script), "script is not ASCII from a line break")
    for part in [b"Word.Application", b"Excel.Application", b"PowerPoint.Application", b"[ref]16", b", 17)",
                 b"$Out, 32)", b"Workbooks.Open($In, 0, $true)"]:
        v.check(part in script, "script lacks %r" % part)
    v.check(script.count(b"AutomationSecurity = 3") >= script.count(b".Open("), "an open without AutomationSecurity")
    v.check(temp_leftovers() == before, "left in %%TEMP%%: %s" % temp_leftovers())

    # A failing conversion and one without output give no document (the start page shows no
    # toast; the message itself is checked by the unit tests).
    for name in ("fail.docx", "noout.xlsx"):
        out, _ = convert("bad-" + name, [v.winpath(os.path.join(office, name))])
        v.check(not os.path.exists(out), "%s: a document was made" % name)
        log = open(os.path.join(log_dir, "log.txt"), encoding="utf-8").read()
        v.check(("topdf \"%s\"" % v.winpath(os.path.join(office, name))) in log, "%s: PowerShell not run" % name)
    v.check(temp_leftovers() == before, "left in %%TEMP%%: %s" % temp_leftovers())

v.finish()
