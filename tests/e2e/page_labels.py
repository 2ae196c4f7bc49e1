"""Page labels of a PDF, read with qpdf alone.

ranges(path) -> [(index of the first page, {"/S": ..., "/P": ..., "/St": ...})], as qpdf resolves /PageLabels
labels(path) -> the label of each page as a reader shows it; [] for a file without /PageLabels
"""
import json
import subprocess


def _read(path):
    out = subprocess.run(["qpdf", "--json", "--json-key=pagelabels", "--json-key=pages", path], capture_output=True,
                         text=True).stdout
    return json.loads(out)


def ranges(path):
    return [(r["index"], r["label"]) for r in _read(path)["pagelabels"]]


def _roman(n):
    out = ""
    for value, digits in [(1000, "m"), (900, "cm"), (500, "d"), (400, "cd"), (100, "c"), (90, "xc"), (50, "l"),
                          (40, "xl"), (10, "x"), (9, "ix"), (5, "v"), (4, "iv"), (1, "i")]:
        while n >= value:
            out += digits
            n -= value
    return out


def _number(style, n):
    if style == "/D":
        return str(n)
    if style in ("/R", "/r"):
        return _roman(n).upper() if style == "/R" else _roman(n)
    if style in ("/A", "/a"):
        letter = chr(ord("a") + (n - 1) % 26) * ((n - 1) // 26 + 1)
        return letter.upper() if style == "/A" else letter
    return ""


def labels(path):
    data = _read(path)
    found = [(r["index"], r["label"]) for r in data["pagelabels"]]
    if not found:
        return []
    out = []
    for page in range(len(data["pages"])):
        first, label = max(((i, lab) for i, lab in found if i <= page), default=(None, None), key=lambda r: r[0])
        if first is None:
            out.append(str(page + 1))
            continue
        prefix = label.get("/P", "")
        prefix = prefix[2:] if prefix.startswith("u:") else prefix
        out.append(prefix + _number(label.get("/S"), label.get("/St", 1) + page - first))
    return out
