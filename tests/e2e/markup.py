"""Helpers of the comments, links and forms tests: where the first page lies in a screenshot, page points as
client pixels for --tap and --drag, and the annotations of a saved file as qpdf reads them."""
import json
import subprocess

WHITE = (255, 255, 255)


def row(png, y):
    """The pixels of one row as (r, g, b) tuples."""
    out = subprocess.run(["convert", png, "-crop", "x1+0+%d" % y, "+repage", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    px = []
    for line in out.splitlines()[1:]:
        rgb = line.split("(")[1].split(")")[0].split(",")[:3]
        px.append(tuple(int(float(v)) for v in rgb))
    return px


def column(png, x):
    out = subprocess.run(["convert", png, "-crop", "1x+%d+0" % x, "+repage", "-depth", "8", "txt:-"],
                         capture_output=True, text=True, check=True).stdout
    px = []
    for line in out.splitlines()[1:]:
        rgb = line.split("(")[1].split(")")[0].split(",")[:3]
        px.append(tuple(int(float(v)) for v in rgb))
    return px


def longest_white(px, start=0):
    best, run_start = (0, 0), None
    for i in range(start, len(px) + 1):
        if i < len(px) and px[i] == WHITE:
            if run_start is None:
                run_start = i
        elif run_start is not None:
            if i - run_start > best[1] - best[0]:
                best = (run_start, i)
            run_start = None
    return best


def page_box(png, probe_y, page_w=612.0, page_h=792.0):
    """(left, top, scale) of the first page: its white run along the row probe_y gives left and width; the top is
    where the white run through the page's middle column starts."""
    left, right = longest_white(row(png, probe_y))
    top, _ = longest_white(column(png, (left + right) // 2))
    return left, top, (right - left) / page_w


class Page:
    def __init__(self, png, probe_y):
        self.left, self.top, self.scale = page_box(png, probe_y)

    def pt(self, x, y, page_h=792.0):
        """Page point (points, y up) as "x,y" client pixels."""
        return int(round(self.left + x * self.scale)), int(round(self.top + (page_h - y) * self.scale))

    def arg(self, x, y):
        return "%d,%d" % self.pt(x, y)


def objects(pdf, pw=None):
    """qpdf's JSON of every object of a file (that opens with pw), by "N 0 R", and the page objects in order."""
    args = ["--password=" + pw] if pw is not None else []
    out = subprocess.run(["qpdf", "--json", *args, pdf], capture_output=True, text=True).stdout
    data = json.loads(out)
    objs = data["objects"] if "objects" in data else data["qpdf"][1]
    objs = {k.replace("obj:", ""): (o.get("value", o) if isinstance(o, dict) else o) for k, o in objs.items()}
    return objs, [p["object"] for p in data["pages"]], data


def page_annots(pdf, page=0, pw=None):
    """The annotation dictionaries of a page (of a file that opens with pw)."""
    objs, pages, _ = objects(pdf, pw)
    annots = objs[pages[page]].get("/Annots", [])
    if isinstance(annots, str):
        annots = objs[annots]
    return [objs[a] if isinstance(a, str) else a for a in annots], pages
