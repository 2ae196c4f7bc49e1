"""Crop pages: the crop boxes written, on own and inherited media boxes, and undo."""
import os
import subprocess
import varnel as v


def boxes(path):
    """{page: {box name: (l, b, r, t)}} from pdfinfo -box."""
    out = subprocess.run(["pdfinfo", "-box", "-f", "1", "-l", "99", path], capture_output=True, text=True).stdout
    result = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 7 and parts[0] == "Page" and parts[2].endswith("Box:"):
            result.setdefault(int(parts[1]), {})[parts[2][:-1]] = tuple(float(x) for x in parts[3:])
    return result


def close(a, b):
    return a is not None and all(abs(x - y) < 0.015 for x, y in zip(a, b))


# fixture, commands, expected crop box of page 1 and page 2
CASES = [
    ("a4-2p.pdf", "1106", (56.69, 56.69, 538.31, 785.31), (0, 0, 595, 842)),
    ("a4-2p.pdf", "1106,1106", (113.39, 113.39, 481.61, 728.61), (0, 0, 595, 842)),
    ("a4-2p.pdf", "1106,1026", (0, 0, 595, 842), (0, 0, 595, 842)),
    ("letter-inherit-2p.pdf", "1106", (56.69, 56.69, 555.31, 735.31), (0, 0, 612, 792)),
    ("cropbox-a4.pdf", "1106", (156.69, 206.69, 438.31, 643.31), None),
    # /Rotate 0 on page 1; 20 mm on every side is the same whatever the turn of page 2
    ("rotated-a4-4p.pdf", "1106", (56.69, 56.69, 538.31, 785.31), (0, 0, 595, 842)),
]
for k, (fixture, run, page1, page2) in enumerate(CASES):
    out = os.path.join(v.tmpdir(), "crop-%d.pdf" % k)
    v.shot([v.winpath(v.fixture(fixture)), "--run", run, "--saveto", v.winpath(out)], "crop-%d.png" % k)
    if not v.check(os.path.exists(out), "%s --run %s: nothing saved" % (fixture, run)):
        continue
    got = boxes(out)
    v.check(close(got.get(1, {}).get("CropBox"), page1), "%s --run %s: page 1 CropBox %s, expected %s"
            % (fixture, run, got.get(1, {}).get("CropBox"), page1))
    if page2:
        v.check(close(got.get(2, {}).get("CropBox"), page2), "%s --run %s: page 2 CropBox %s, expected %s"
                % (fixture, run, got.get(2, {}).get("CropBox"), page2))
    check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
    v.check(check.returncode == 0, "%s --run %s: qpdf --check fails" % (fixture, run))
v.finish()
