"""Comparing screenshots: parts of pictures, differing pixels, pixels of one colour."""
import os
import subprocess
import varnel as v


def dp(value, dpi):
    """A 96-dpi design measure at the given dpi, rounded as MulDiv rounds."""
    return (value * dpi + 48) // 96


def dpi_of(png):
    """The dpi a screenshot was taken at, from its width (1272 client pixels at 96 dpi)."""
    return round(96 * v.image_size(png)[0] / 1272)


def crop(png, box, name):
    """The part (left, top, right, bottom) of a picture as its own file."""
    out = os.path.join(v.tmpdir(), name)
    left, top, right, bottom = box
    subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage", out],
                   check=True)
    return out


def differing(a, b, box=None):
    """Pixels that differ between two pictures (or the same part of both)."""
    if box:
        a, b = crop(a, box, "part-a.png"), crop(b, box, "part-b.png")
    p = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return int(float(p.stderr.split()[0]))


def count_colour(png, box, rgb, tol=3):
    """Pixels within tol of the colour inside the box."""
    out = subprocess.run(["convert", crop(png, box, "count.png"), "-format", "%c", "histogram:info:-"],
                         capture_output=True, text=True).stdout
    n = 0
    for line in out.splitlines():
        count, _, rest = line.strip().partition(":")
        c = rest.strip().split(")")[0].strip("( ").split(",")[:3]
        if len(c) == 3 and all(abs(int(float(x)) - y) <= tol for x, y in zip(c, rgb)):
            n += int(count)
    return n
