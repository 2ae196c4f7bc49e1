"""The Office add-in libraries as files: exactly two exports by ordinal, in both builds that exist."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import varnel as v  # noqa: E402

dist = os.path.dirname(os.path.dirname(v.EXE))
builds = [("x86_64", "VarnelOffice64.dll", "pei-x86-64"), ("i686", "VarnelOffice32.dll", "pei-i386")]
checked = 0
for arch, name, fmt in builds:
    path = os.path.join(dist, arch, name)
    if not os.path.exists(path):
        v.check(arch != "x86_64", "%s missing" % path)
        continue
    checked += 1
    out = subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], capture_output=True, text=True).stdout
    v.check(("file format %s" % fmt) in subprocess.run(["x86_64-w64-mingw32-objdump", "-f", path],
                                                     capture_output=True, text=True).stdout, "%s format" % name)
    table = out[out.find("[Ordinal/Name Pointer] Table"):]
    table = table[:table.find("\n\n")]
    exports = re.findall(r"\[\s*(\d+)\]\s+(\S+)", table)
    v.check(exports == [("0", "DllCanUnloadNow"), ("1", "DllGetClassObject")] or
            exports == [("1", "DllCanUnloadNow"), ("2", "DllGetClassObject")], "%s exports %s" % (name, exports))
    base = re.search(r"Ordinal Base\s+(\d+)", out)
    v.check(base is not None and base.group(1) == "1", "%s ordinal base" % name)
    # Static runtime: no compiler runtime libraries to ship beside it.
    dlls = re.findall(r"DLL Name: (\S+)", out)
    v.check(not any(d.lower().startswith(("libgcc", "libstdc", "libwinpthread")) for d in dlls), "%s imports %s" % (name, dlls))
print("add-in libraries checked: %d" % checked)
v.finish()
