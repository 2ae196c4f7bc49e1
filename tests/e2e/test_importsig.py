"""--importsig: pictures of ink become transparent PNGs in the signature store, without a window."""
import os
import re
import struct
import subprocess
import zlib
import varnel as v

NAME = re.compile(r"sig-\d{8}-\d{6}-\d{3}\.png$")


def write_png(path, w, h, pixel):
    """An RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = bytearray()
    for y in range(h):
        rows.append(0)
        for x in range(w):
            rows += bytes(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(rows), 6)) + chunk(b"IEND", b""))


def wine(*args):
    return subprocess.run([v.WINE, *args], capture_output=True, text=True, errors="replace").stdout.strip()


def store_dir():
    appdata = wine("cmd", "/c", "echo %APPDATA%").splitlines()[-1].strip()
    return wine("winepath", "-u", appdata + "\\VarnelDesk\\signatures").splitlines()[-1].strip()


def registry():
    return wine("reg", "query", "HKCU\\Software\\VarnelDesk", "/s")


def alpha(png, x, y):
    out = subprocess.run(["convert", png, "-alpha", "extract", "-crop", "1x1+%d+%d" % (x, y), "-format",
                          "%[fx:int(255*u+0.5)]", "info:"], capture_output=True, text=True).stdout
    return int(out)


def import_sig(src, *extra):
    """Runs --importsig; (exit code, new files of the store)."""
    store = store_dir()
    before = set(os.listdir(store)) if os.path.isdir(store) else set()
    p = v.run(["--importsig", v.winpath(src), *extra], check_exit=False)
    after = set(os.listdir(store)) if os.path.isdir(store) else set()
    return p.returncode, [os.path.join(store, n) for n in sorted(after - before)]


tmp = v.tmpdir()
WHITE, BLACK = (255, 255, 255, 255), (0, 0, 0, 255)
fixtures = {
    # ink at both ends of a 3200 x 1000 picture: scaled to 1600 x 500, the crop keeps the width
    "wide.png": (3200, 1000, lambda x, y: BLACK if (x < 100 or x >= 3100) and 400 <= y < 600 else WHITE),
    # a black bar with a grey anti-aliased column at its right end
    "scan.png": (300, 120, lambda x, y: BLACK if 30 <= y < 50 and 40 <= x < 160 else
                 (200, 200, 200, 255) if 30 <= y < 50 and x == 160 else WHITE),
    # its own transparency: half-transparent red on a clear background
    "own.png": (100, 100, lambda x, y: (255, 0, 0, 128) if 20 <= x < 40 and 20 <= y < 80 else (255, 255, 255, 0)),
    "white.png": (60, 60, lambda x, y: WHITE),
}
for name, (w, h, fn) in fixtures.items():
    write_png(os.path.join(tmp, name), w, h, fn)
with open(os.path.join(tmp, "text.png"), "w") as f:
    f.write("not an image\n")

reg_before = registry()
written = []
cases = [
    # name, exit code, (width, height) of the written picture, checks of (x, y, alpha)
    ("wide.png", 0, (1600, 100 + 12), [(3, 56, 255), (800, 56, 0)]),
    ("scan.png", 0, (121 + 12, 20 + 12), [(0, 0, 0), (56, 16, 255), (126, 16, (232 - 200) * 255 // 72)]),
    ("own.png", 0, (20 + 12, 60 + 12), [(16, 36, 128), (2, 2, 0)]),
    ("white.png", 1, None, []),
    ("text.png", 1, None, []),
    ("missing.png", 1, None, []),
]
for name, code, size, pixels in cases:
    rc, new = import_sig(os.path.join(tmp, name))
    written += new
    v.check(rc == code, "%s: exit code %d, expected %d" % (name, rc, code))
    if code:
        v.check(not new, "%s: a failed import writes nothing (%s)" % (name, new))
        continue
    if not v.check(len(new) == 1 and NAME.search(new[0]), "%s: one new sig-*.png, got %s" % (name, new)):
        continue
    w, h = v.image_size(new[0])
    v.check(w == size[0] and abs(h - size[1]) <= 2, "%s: %dx%d, expected %dx%d" % (name, w, h, *size))
    for x, y, a in pixels:
        got = alpha(new[0], x, y)
        v.check(abs(got - a) <= 2, "%s: alpha at %d,%d is %d, expected %d" % (name, x, y, got, a))

# Handled before the registration options, which are then not carried out.
rc, new = import_sig(os.path.join(tmp, "scan.png"), "--reg-default", "--reg-ctx")
v.check(rc == 0 and len(new) == 1, "--importsig with registration options: %d %s" % (rc, new))
written += new
v.check(registry() == reg_before, "the registry is unchanged")
for path in written:  # the store is the Wine user's own: leave it as it was
    os.remove(path)

v.finish()
