"""The shipped Setup.exe and Uninstall.exe as files: 32-bit programs with the shared manifest and icon,
Setup carrying every other program byte for byte under its resource ids, both loading at start only DLLs
that Windows takes from its system folder whatever lies beside them (they run from download folders)."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import varnel as v  # noqa: E402

try:
    import pefile
except ImportError:
    pefile = None

dist = os.path.dirname(os.path.dirname(v.EXE))
x64, x86 = os.path.join(dist, "x86_64"), os.path.join(dist, "i686")
setup, uninstall = os.path.join(x86, "Setup.exe"), os.path.join(x86, "Uninstall.exe")
test_build = os.path.join(os.path.dirname(os.path.dirname(v.PROBE)), "setup-test")
# Known DLLs (always mapped from the system folder) and the common controls, which the manifest takes from
# the side-by-side store.
SYSTEM_ONLY = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
               "oleaut32.dll", "comdlg32.dll", "shlwapi.dll", "msvcrt.dll", "comctl32.dll"}
manifest = open(os.path.join(os.path.dirname(__file__), "..", "..", "resources", "app.manifest"), "rb").read()


def resources(path):
    pe = pefile.PE(path)
    out = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for lang in entry.directory.entries:
                rva, size = lang.data.struct.OffsetToData, lang.data.struct.Size
                out[(kind.id, entry.id)] = pe.get_memory_mapped_image()[rva:rva + size]
    return out


def load_time_imports(path):
    pe = pefile.PE(path)
    return {entry.dll.decode().lower() for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])}


missing = [p for p in (setup, uninstall) if not os.path.exists(p)]
if missing:
    v.fail("not built: %s (the i686 tree builds them once the x86_64 tree has built its programs: "
           "scripts/build.sh x86_64 i686)" % ", ".join(missing))
else:
    for path in (setup, uninstall):
        fmt = subprocess.run(["x86_64-w64-mingw32-objdump", "-f", path], capture_output=True, text=True).stdout
        v.check("file format pei-i386" in fmt, "%s is not a 32-bit program" % path)
    v.check(pefile is not None, "python3-pefile is missing")
    if pefile:
        for path in (setup, uninstall):
            res = resources(path)
            v.check(res.get((24, 1)) == manifest, "%s: manifest differs" % path)
            v.check((14, 1) in res, "%s: no icon group 1" % path)
        res = resources(setup)
        payload = {101: os.path.join(x64, "VarnelDesk.exe"), 102: os.path.join(x64, "pdfium.dll"),
                   103: os.path.join(x86, "VarnelDesk.exe"), 104: os.path.join(x86, "pdfium.dll"),
                   105: os.path.join(x64, "VarnelOffice64.dll"), 106: os.path.join(x86, "VarnelOffice32.dll"),
                   107: uninstall}
        for rid, path in payload.items():
            v.check(res.get((10, rid)) == open(path, "rb").read(), "RCDATA %d is not %s" % (rid, path))
        # The x64 test build of Setup and Uninstall exists in the x86_64 tree only.
        tested = [setup, uninstall]
        if os.environ.get("VARNEL_ARCH") != "x86":
            tested += [os.path.join(test_build, "Setup.exe"), os.path.join(test_build, "Uninstall.exe")]
        for path in tested:
            if v.check(os.path.exists(path), "not built: %s" % path):
                extra = load_time_imports(path) - SYSTEM_ONLY
                v.check(not extra, "%s loads at start DLLs that may come from its own folder: %s" % (path, sorted(extra)))
v.finish()
