"""Bookmark editing from the command line: add one to the current page, and undo it."""
import json
import os
import subprocess
import varnel as v


def outlines(path):
    out = subprocess.run(["qpdf", "--json", "--json-key=outlines", path], capture_output=True, text=True).stdout
    return json.loads(out).get("outlines", [])


# commands, expected (title, page, fit) list
CASES = [
    ("1114", [("Page 1", 1, True)]),
    ("1114,1026", []),
]
for k, (run, want) in enumerate(CASES):
    out = os.path.join(v.tmpdir(), "bm-%d.pdf" % k)
    v.shot([v.winpath(v.fixture("plain-3p.pdf")), "--run", run, "--saveto", v.winpath(out)], "bm-%d.png" % k)
    if not v.check(os.path.exists(out), "--run %s: nothing saved" % run):
        continue
    got = [(o["title"], o["destpageposfrom1"], o["dest"][-1] == "/Fit" and not o["kids"]) for o in outlines(out)]
    v.check(got == want, "--run %s: outlines %s, expected %s" % (run, got, want))
    check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
    v.check(check.returncode == 0, "--run %s: qpdf --check fails" % run)
v.finish()
