"""The painted paths of a PDF page, read from its content streams with qpdf: bounds, colours, widths."""
import json
import re
import subprocess

TOKEN = re.compile(rb"%[^\r\n]*|/[^\s/\[\]()<>{}%]*|\((?:\\.|[^\\)])*\)|<<|>>|<[0-9A-Fa-f\s]*>|\[|\]|[^\s/\[\]()<>{}%]+")
PAINT = {b"S", b"s", b"f", b"F", b"f*", b"B", b"B*", b"b", b"b*", b"n"}


def _mul(m, n):
    a, b, c, d, e, f = m
    A, B, C, D, E, F = n
    return (a * A + b * C, a * B + b * D, c * A + d * C, c * B + d * D, e * A + f * C + E, e * B + f * D + F)


def page_info(pdf, index=0):
    """(content bytes, /Rotate) of a page."""
    doc = json.loads(subprocess.run(["qpdf", "--json", "--json-key=pages", "--json-key=qpdf", pdf],
                                    capture_output=True, check=True).stdout)
    page = doc["pages"][index]
    data = b""
    for ref in page["contents"]:
        num = ref.split()[0]
        data += subprocess.run(["qpdf", "--show-object=" + num, "--filtered-stream-data", pdf],
                               capture_output=True, check=True).stdout + b"\n"
    objects = doc["qpdf"][1]
    rotate = objects.get("obj:" + page["object"], {}).get("value", {}).get("/Rotate", 0)
    return data, rotate


class Path:
    def __init__(self, points, op, stroke_rgb, fill_rgb, width, ctm, rects):
        self.op = op
        self.stroke_rgb, self.fill_rgb = stroke_rgb, fill_rgb
        # Line width in page units (the width scales with the matrix; rotations keep it).
        self.width = width * (abs(ctm[0] * ctm[3] - ctm[1] * ctm[2]) ** 0.5)
        self.rects = rects
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        self.box = (min(xs), min(ys), max(xs), max(ys)) if points else None

    @property
    def stroked(self):
        return self.op in (b"S", b"s", b"B", b"B*", b"b", b"b*")

    @property
    def filled(self):
        return self.op not in (b"S", b"s", b"n")

    def size(self):
        return self.box[2] - self.box[0], self.box[3] - self.box[1]

    def center(self):
        return (self.box[0] + self.box[2]) / 2, (self.box[1] + self.box[3]) / 2


def paths(pdf, index=0):
    """Every painted path of the page, in page coordinates (no /Rotate applied)."""
    data, _ = page_info(pdf, index)
    out = []
    stack = []
    gs = {"ctm": (1, 0, 0, 1, 0, 0), "RG": (0, 0, 0), "rg": (0, 0, 0), "w": 1.0}
    nums = []
    pts, rects = [], []
    cur = None

    def tr(x, y):
        a, b, c, d, e, f = gs["ctm"]
        return a * x + c * y + e, b * x + d * y + f

    for tok in TOKEN.findall(data):
        if tok.startswith(b"%"):
            continue
        try:
            nums.append(float(tok))
            continue
        except ValueError:
            pass
        if tok == b"q":
            stack.append(dict(gs))
        elif tok == b"Q" and stack:
            gs = stack.pop()
        elif tok == b"cm" and len(nums) >= 6:
            gs["ctm"] = _mul(tuple(nums[-6:]), gs["ctm"])
        elif tok == b"w" and nums:
            gs["w"] = nums[-1]
        elif tok == b"RG" and len(nums) >= 3:
            gs["RG"] = tuple(round(v * 255) for v in nums[-3:])
        elif tok == b"rg" and len(nums) >= 3:
            gs["rg"] = tuple(round(v * 255) for v in nums[-3:])
        elif tok in (b"m", b"l") and len(nums) >= 2:
            cur = tr(*nums[-2:])
            pts.append(cur)
        elif tok == b"c" and len(nums) >= 6:
            for k in range(0, 6, 2):
                pts.append(tr(nums[-6 + k], nums[-5 + k]))
        elif tok in (b"v", b"y") and len(nums) >= 4:
            pts += [tr(nums[-4], nums[-3]), tr(nums[-2], nums[-1])]
        elif tok == b"re" and len(nums) >= 4:
            x, y, w, h = nums[-4:]
            corners = [tr(x, y), tr(x + w, y), tr(x + w, y + h), tr(x, y + h)]
            pts += corners
            rects.append(corners)
        elif tok in PAINT:
            if pts:
                out.append(Path(pts, tok, gs["RG"], gs["rg"], gs["w"], gs["ctm"], rects))
            pts, rects = [], []
        nums = []
    return out


def near(a, b, tol):
    return abs(a - b) <= tol
