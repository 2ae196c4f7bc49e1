"""Registration options: every value written byte-exact per registry view, and --unreg-all undoing it, the
user's .pdf choice that Windows 7 lets the program replace included."""
import os
import shutil
import subprocess
import varnel as v

HKCU = "HKEY_CURRENT_USER\\"
CLSID = "{7D3C1A52-9B1E-4C6F-A241-5E0F3B8C6D91}"
EXTS = [".doc", ".docx", ".xls", ".xlsx", ".ppt", ".pptx", ".rtf", ".png", ".jpg", ".jpeg", ".bmp", ".gif", ".tif"]
APP_DEFAULTS = r"HKCU\Software\Wine\AppDefaults\VarnelDesk.exe"
USER_CHOICE = r"Software\Microsoft\Windows\CurrentVersion\Explorer\FileExts\.pdf\UserChoice"
THAI_VERB = "แปลงเป็น PDF ด้วย VarnelDesk"
THAI_DESC = "โปรแกรมอ่านและแก้ไข PDF"


def reg(*args):
    return subprocess.run([v.WINE, "reg", *args], capture_output=True, timeout=60)


def unescape(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append({"n": "\n", "r": "\r", "0": "\0"}.get(s[i + 1], s[i + 1]))
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


def quoted_end(s):
    """Index of the closing quote of a string that starts at s[0]."""
    i = 1
    while s[i] != '"':
        i += 2 if s[i] == "\\" else 1
    return i


def read_reg(path):
    """A .reg file as {key: {value name: ("sz", text) or ("raw", text)}}; "@" is the default value."""
    text = open(path, "rb").read().decode("utf-16").replace("\r\n", "\n")
    keys, cur, pending = {}, None, ""
    for line in text.split("\n"):
        if pending:
            line, pending = pending + line.strip(), ""
        if line.endswith("\\") and "=hex" in line:
            pending = line[:-1]
            continue
        if line.startswith("[") and line.endswith("]"):
            cur = line[1:-1]
            keys[cur] = {}
        elif line and cur is not None:
            if line.startswith("@="):
                name, rest = "@", line[2:]
            else:
                end = quoted_end(line)
                name, rest = unescape(line[1:end]), line[end + 2:]
            keys[cur][name] = ("sz", unescape(rest[1:-1])) if rest.startswith('"') else ("raw", rest)
    return keys


_exports = [0]


def export(key="HKCU", view=None):
    """The key as reg export writes it (a retry covers a failed export)."""
    for _ in range(3):
        _exports[0] += 1
        path = os.path.join(v.tmpdir(), "export-%d.reg" % _exports[0])
        p = reg("export", key, v.winpath(path), "/y", *([view] if view else []))
        if p.returncode == 0 and os.path.exists(path):
            return read_reg(path)
        print("reg export %s failed (%d): %r" % (key, p.returncode, p.stdout + p.stderr), flush=True)
    v.fail("could not export %s" % key)
    return {}


def program(name, libs):
    """A copy of VarnelDesk in its own folder with stand-ins for the add-in libraries."""
    folder = os.path.join(v.tmpdir(), name)
    os.makedirs(folder)
    for f in ("VarnelDesk.exe", "pdfium.dll"):
        shutil.copy(os.path.join(os.path.dirname(v.EXE), f), folder)
    for lib in libs:
        with open(os.path.join(folder, lib), "wb") as f:
            f.write(b"MZ stand-in")
    return folder


def run(folder, *args, code=0):
    p = v.run_to_exit([v.WINE, os.path.join(folder, "VarnelDesk.exe"), *args], 120)
    v.check(p.returncode == code, "%s exited %d, not %d" % (" ".join(args), p.returncode, code))


def sz(s):
    return ("sz", s)


def expected(folder, groups, lib, thai=False, old=False, kept=None):
    """Keys and values the registration options write, byte-exact; kept: the .pdf choice of before that old
    Windows keeps, as {value name: value}."""
    d = v.winpath(folder) + "\\"
    exe = d + "VarnelDesk.exe"
    open_cmd = sz('"%s" "%%1"' % exe)
    t = {}
    if "default" in groups:
        t.update({
            r"Software\Classes\VarnelDesk.Document": {"@": sz("PDF Document")},
            r"Software\Classes\VarnelDesk.Document\DefaultIcon": {"@": sz('"%s",0' % exe)},
            r"Software\Classes\VarnelDesk.Document\shell\open\command": {"@": open_cmd},
            r"Software\Classes\.pdf\OpenWithProgids": {"VarnelDesk.Document": sz("")},
            r"Software\Classes\Applications\VarnelDesk.exe\shell\open\command": {"@": open_cmd},
            r"Software\VarnelDesk\Capabilities": {"ApplicationName": sz("VarnelDesk"),
                                                  "ApplicationDescription": sz(THAI_DESC if thai else
                                                                               "PDF viewer and editor")},
            r"Software\VarnelDesk\Capabilities\FileAssociations": {".pdf": sz("VarnelDesk.Document")},
            r"Software\RegisteredApplications": {"VarnelDesk": sz(r"Software\VarnelDesk\Capabilities")},
        })
        if old:
            t[r"Software\Classes\.pdf"] = {"@": sz("VarnelDesk.Document")}
            if kept:
                t[r"Software\VarnelDesk\EarlierPdfChoice"] = kept
    if "addin" in groups:
        t.update({
            "Software\\Classes\\CLSID\\" + CLSID: {"@": sz("VarnelDesk Office Add-in")},
            "Software\\Classes\\CLSID\\" + CLSID + "\\InprocServer32": {"@": sz(d + lib),
                                                                     "ThreadingModel": sz("Apartment")},
            "Software\\Classes\\CLSID\\" + CLSID + "\\ProgID": {"@": sz("VarnelDesk.OfficeAddin")},
            r"Software\Classes\VarnelDesk.OfficeAddin\CLSID": {"@": sz(CLSID)},
            r"Software\VarnelDesk": {"ExePath": sz(exe)},
        })
        for app in ("Word", "PowerPoint", "Excel"):
            t["Software\\Microsoft\\Office\\%s\\Addins\\VarnelDesk.OfficeAddin" % app] = {
                "FriendlyName": sz("VarnelDesk"), "Description": sz("Save as Varnel"),
                "LoadBehavior": ("raw", "dword:00000003")}
    if "ctx" in groups:
        for ext in EXTS:
            key = "Software\\Classes\\SystemFileAssociations\\%s\\shell\\VarnelDesk.Convert" % ext
            t[key] = {"@": sz(THAI_VERB if thai else "Convert to PDF with VarnelDesk"), "Icon": sz(exe)}
            t[key + "\\command"] = {"@": sz('"%s" --convert "%%1"' % exe)}
    return {HKCU + k: vals for k, vals in t.items()}


def check_written(name, before, after, want, removed=()):
    """after = before + want (values merged per key); other new keys are empty parents."""
    for key, vals in want.items():
        got = after.get(key)
        merged = dict(before.get(key, {}), **vals)
        v.check(got == merged, "%s: %s holds %r, expected %r" % (name, key, got, merged))
    for key, vals in after.items():
        if key in want or "Wow6432Node" in key:
            continue
        if key in before:
            v.check(vals == before[key], "%s: %s changed to %r" % (name, key, vals))
        else:
            v.check(vals == {}, "%s: unexpected values in new key %s: %r" % (name, key, vals))
    for key in before:
        v.check(key in after or key in removed, "%s: %s was removed" % (name, key))


def check_restored(name, before, after, removed=()):
    """--unreg-all: every value back as before, the program's own key gone; only empty keys may stay."""
    own = HKCU + "Software\\VarnelDesk"
    for key, vals in before.items():
        if key == own or key.startswith(own + "\\") or key in removed:
            v.check(key not in after, "%s: %s still there after --unreg-all" % (name, key))
        else:
            v.check(after.get(key) == vals, "%s: %s is %r after --unreg-all, was %r" % (name, key, after.get(key), vals))
    for key, vals in after.items():
        if key not in before:
            v.check(vals == {}, "%s: %s keeps %r after --unreg-all" % (name, key, vals))


def views_apart():
    """Whether this Wine keeps the 32-bit and 64-bit views of HKCU\\Software\\Classes\\CLSID apart."""
    key = r"HKCU\Software\Classes\CLSID\{00000000-0000-0000-0000-0000000000A5}"
    reg("add", key, "/ve", "/d", "64", "/f", "/reg:64")
    apart = reg("query", key, "/reg:32").returncode != 0
    reg("delete", key, "/f", "/reg:64")
    return apart


def set_windows(version):
    reg("add", APP_DEFAULTS, "/v", "Version", "/d", version, "/f")


def neighbours():
    """Values of other programs beside ours, which must survive both directions."""
    reg("add", r"HKCU\Software\Classes\.pdf\OpenWithProgids", "/v", "Other.Document", "/d", "", "/f")
    reg("add", r"HKCU\Software\RegisteredApplications", "/v", "Other", "/d", r"Software\Other\Capabilities", "/f")
    reg("add", r"HKCU\Software\Microsoft\Office\Word\Addins\Other.Addin", "/v", "LoadBehavior", "/t", "REG_DWORD",
        "/d", "3", "/f")
    reg("add", r"HKCU\Software\Classes\SystemFileAssociations\.docx\shell\Other.Verb", "/ve", "/d", "Other", "/f")


apart = views_apart()
full = program("Varnel Desk", ["VarnelOffice64.dll", "VarnelOffice32.dll"])
only32 = program("Only32", ["VarnelOffice32.dll"])
lib64 = "VarnelOffice64.dll" if apart else "VarnelOffice32.dll"  # a shared view keeps the last write (32-bit)
all_groups = ("default", "addin", "ctx")

# Each case: Windows version, program folder, settings language, options, groups written, and on Windows 7 the
# .pdf default of another program there before (type and data, or None), beside the user's choice of it. A
# registration asked for and not made ends the program with its code (2: the add-in).
cases = [
    ("all three, Windows 10", "win10", full, None, ["--reg-default", "--reg-addin", "--reg-ctx"], all_groups, None),
    ("reverse order", "win10", full, None, ["--reg-ctx", "--reg-addin", "--reg-default"], all_groups, None),
    ("verb only", "win10", full, None, ["--reg-ctx"], ("ctx",), None),
    ("handler, Windows 7", "win7", full, None, ["--reg-default"], ("default",), None),
    ("handler, Windows 7, another program's default", "win7", full, None, ["--reg-default"], ("default",),
     ("REG_EXPAND_SZ", "Other.Document")),
    ("Thai setting as Setup writes it", "win10", full, 2, ["--reg-default", "--reg-ctx"], ("default", "ctx"), None),
    ("only the 32-bit add-in", "win10", only32, None, ["--reg-addin"], (), None),
    ("all three, only the 32-bit add-in", "win10", only32, None, ["--reg-default", "--reg-addin", "--reg-ctx"],
     ("default", "ctx"), None),
    ("removal wins", "win10", full, None, ["--unreg-all", "--reg-default", "--reg-ctx"], (), None),
]

try:
    reg("delete", r"HKCU\Software\VarnelDesk", "/f")
    run(full, "--unreg-all")
    neighbours()
    for name, version, folder, lang, args, groups, pdf_default in cases:
        set_windows(version)
        old = version == "win7"
        removed, kept = (), None
        if old:
            # The user's choice and the .pdf default go while VarnelDesk is the default; --unreg-all puts
            # them back as they were.
            reg("add", "HKCU\\" + USER_CHOICE, "/v", "Progid", "/d", "Other.Document", "/f")
            reg("delete", r"HKCU\Software\Classes\.pdf", "/ve", "/f")
            if pdf_default:
                reg("add", r"HKCU\Software\Classes\.pdf", "/ve", "/t", pdf_default[0], "/d", pdf_default[1], "/f")
            removed = (HKCU + USER_CHOICE,)
        if lang is not None:
            reg("add", r"HKCU\Software\VarnelDesk\Settings", "/v", "Lang", "/t", "REG_DWORD", "/d", str(lang), "/f")
        before = export()
        if old:
            kept = {"UserChoice": before[HKCU + USER_CHOICE]["Progid"]}
            if pdf_default:
                kept["Default"] = before[HKCU + r"Software\Classes\.pdf"]["@"]
        code = 2 if "--reg-addin" in args and "addin" not in groups else 0
        run(folder, *args, code=code)
        after = export()
        check_written(name, before, after, expected(folder, groups, lib64, thai=lang == 2, old=old, kept=kept),
                      removed)
        if "addin" in groups:
            # Each registry view names its own library where Wine keeps the views apart.
            key = "HKCU\\Software\\Classes\\CLSID\\" + CLSID + "\\InprocServer32"
            for view, lib in (("/reg:64", lib64), ("/reg:32", "VarnelOffice32.dll")):
                got = export(key, view).get(HKCU + key[5:], {}).get("@")
                v.check(got == sz(v.winpath(folder) + "\\" + lib), "%s: %s in view %s" % (name, got, view))
        # Installing again leaves the same keys (on Windows 7 the choice kept the first time too).
        run(folder, *args, code=code)
        v.check(export() == after, "%s: a second installation changed the registry" % name)
        run(folder, "--unreg-all")
        check_restored(name, before, export())

    # Old Windows: a user's choice with subkeys is left alone; a .pdf default of another program stays.
    set_windows("win7")
    reg("add", "HKCU\\" + USER_CHOICE + "\\Sub", "/ve", "/d", "x", "/f")
    run(full, "--reg-default")
    v.check(reg("query", "HKCU\\" + USER_CHOICE + "\\Sub").returncode == 0, "user choice with subkeys deleted")
    reg("add", r"HKCU\Software\Classes\.pdf", "/ve", "/d", "Other.Document", "/f")
    run(full, "--unreg-all")
    pdf = export(r"HKCU\Software\Classes\.pdf").get(HKCU + r"Software\Classes\.pdf", {})
    v.check(pdf.get("@") == sz("Other.Document"), ".pdf default of another program changed: %r" % pdf)
    v.check(reg("query", "HKCU\\" + USER_CHOICE + "\\Sub").returncode == 0, "user choice with subkeys removed")
finally:
    reg("delete", APP_DEFAULTS, "/f")
    reg("delete", "HKCU\\" + USER_CHOICE, "/f")
    reg("delete", r"HKCU\Software\Classes\.pdf", "/ve", "/f")
    reg("delete", r"HKCU\Software\Classes\.pdf\OpenWithProgids", "/v", "Other.Document", "/f")
    reg("delete", r"HKCU\Software\RegisteredApplications", "/v", "Other", "/f")
    reg("delete", r"HKCU\Software\Microsoft\Office\Word\Addins\Other.Addin", "/f")
    reg("delete", r"HKCU\Software\Classes\SystemFileAssociations\.docx\shell\Other.Verb", "/f")
v.finish()
