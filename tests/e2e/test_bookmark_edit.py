"""Bookmark editing: add one to the current page from the command line, and undo it; then the documents that
unit.bookmark_edit_tests edited (VARNEL_BM_OUT), each compared with its original item by item through qpdf: the
edited item changed as asked, every other item kept its target, action, colour, style and open state, and the
links and counts of the outline are sound."""
import json
import os
import re
import struct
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

LINKS = {"/Parent", "/Prev", "/Next", "/First", "/Last", "/Count"}
REF = re.compile(r"^\d+ \d+ R$")
MAX_ROWS, MAX_DEPTH = 5000, 12  # the rows the bookmarks panel shows


def outline_tree(path):
    """The outline as a list of items {keys (every key but the links, references resolved, pages given as
    ("page", index), numbers in single precision), count, kids}, the root's /Count, and the faults found in its
    links."""
    p = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", path], capture_output=True,
                       text=True)
    d = json.loads(p.stdout)
    objs = {}
    for key, val in d["qpdf"][1].items():
        objs[key[4:] if key.startswith("obj:") else key] = val["value"] if "value" in val else val["stream"]["dict"]
    pages = {pg["object"]: i for i, pg in enumerate(d["pages"])}
    faults = []

    def count_of(node):
        """/Count, also when it is an integer object of its own."""
        c = node.get("/Count")
        return objs.get(c) if isinstance(c, str) and REF.match(c) else c

    def norm(val, depth=0):
        if isinstance(val, str) and REF.match(val):
            if val in pages:
                return ("page", pages[val])
            return norm(objs.get(val), depth + 1) if depth < 8 else val
        if isinstance(val, dict):
            return {k: norm(x, depth) for k, x in sorted(val.items())}
        if isinstance(val, list):
            return [norm(x, depth) for x in val]
        if isinstance(val, float):  # PDFium writes numbers back in single precision
            return struct.unpack("f", struct.pack("f", val))[0]
        return val

    def kids_of(parent_ref):
        parent = objs[parent_ref]
        out, prev, ref, seen = [], None, parent.get("/First"), set()
        while ref and ref not in seen:
            seen.add(ref)
            item = objs.get(ref)
            if not isinstance(item, dict):
                faults.append("%s names no item" % ref)
                break
            if item.get("/Parent") != parent_ref:
                faults.append("%s: /Parent %s, not %s" % (ref, item.get("/Parent"), parent_ref))
            if item.get("/Prev") != prev:
                faults.append("%s: /Prev %s, not %s" % (ref, item.get("/Prev"), prev))
            out.append({"keys": {k: norm(x) for k, x in sorted(item.items()) if k not in LINKS},
                        "count": count_of(item), "kids": kids_of(ref)})
            prev, ref = ref, item.get("/Next")
        if parent.get("/Last") != prev:
            faults.append("%s: /Last %s, not %s" % (parent_ref, parent.get("/Last"), prev))
        return out

    root = objs[objs["trailer"]["/Root"]]
    top = root.get("/Outlines")
    if not top:
        return [], None, faults
    return kids_of(top), count_of(objs[top]), faults


def visible(kids):
    return sum(1 + (visible(k["kids"]) if (k["count"] or 0) > 0 else 0) for k in kids)


def state(node):
    """Open (1), closed (-1) or neither (0) for an item with sub-items; 0 for one without."""
    c = node["count"] or 0
    return (c > 0) - (c < 0) if node["kids"] else 0


def shown_rows(tree):
    """(list, index) of each row the panel shows: depth first, down to MAX_DEPTH, at most MAX_ROWS."""
    rows, stack = [], [(tree, 0, 0)]
    while stack and len(rows) < MAX_ROWS:
        lst, i, level = stack.pop()
        if i >= len(lst):
            continue
        stack.append((lst, i + 1, level))
        if level <= MAX_DEPTH:
            rows.append((lst, i))
            if level < MAX_DEPTH:
                stack.append((lst[i]["kids"], 0, level + 1))
    return rows


def panel_title(keys):
    """The row's title as the program shows it: control characters as spaces, trimmed."""
    t = keys.get("/Title", "u:")
    t = t[2:] if t.startswith("u:") else t
    return "".join(" " if ord(c) < 0x20 else c for c in t).strip()


def apply_edit(tree, kind, row, page=1):
    """The edit of a command on a row ("end": none selected), made with the zero-based page current."""
    if kind == "add":
        new = {"keys": {"/Dest": [("page", page), "/Fit"], "/Title": "u:Page %d" % (page + 1)}, "count": None,
               "kids": []}
        if row == "end":
            tree.append(new)
        else:
            lst, i = shown_rows(tree)[int(row)]
            lst.insert(i + 1, new)
    elif kind == "rename":
        lst, i = shown_rows(tree)[int(row)]
        lst[i]["keys"]["/Title"] = "u:" + panel_title(lst[i]["keys"]) + " (renamed)"
    else:
        lst, i = shown_rows(tree)[int(row)]
        del lst[i]


def compare(got, want, where, faults, check_counts):
    if len(got) != len(want):
        faults.append("%s: %d items, expected %d" % (where, len(got), len(want)))
        return
    for k, (g, w) in enumerate(zip(got, want)):
        here = "%s/%d %s" % (where, k, panel_title(w["keys"]))
        if g["keys"] != w["keys"]:
            faults.append("%s: %s, expected %s" % (here, g["keys"], w["keys"]))
        if state(g) != state(w):
            faults.append("%s: open state %d, expected %d" % (here, state(g), state(w)))
        if check_counts and g["kids"] and abs(g["count"] or 0) != visible(g["kids"]):
            faults.append("%s: /Count %s for %d visible sub-items" % (here, g["count"], visible(g["kids"])))
        if len(faults) > 10:
            return
        compare(g["kids"], w["kids"], here, faults, check_counts)


def check_edited(name, edited_path, original, kind, row, page, sound_counts):
    want, _, _ = outline_tree(original)
    if kind:
        apply_edit(want, kind, row, page)
    got, root_count, faults = outline_tree(edited_path)
    # Sound counts must stay sound; real documents keep what they had.
    compare(got, want, "", faults, sound_counts)
    if sound_counts and got and root_count != visible(got):
        faults.append("root /Count %s for %d visible items" % (root_count, visible(got)))
    v.check(not faults, "%s: %s" % (name, "; ".join(faults[:10])))
    check = subprocess.run(["qpdf", "--check", edited_path], capture_output=True, text=True)
    # Real documents may come with warnings of their own.
    v.check(check.returncode in ((0, 3) if not sound_counts else (0,)),
            "%s: qpdf --check fails: %s" % (name, check.stdout[-300:]))


# From the command line, with no row selected: a bookmark added at the end of the outline, and an outline that
# cannot be kept whole refused with the message on screen and saved as it was.
for doc, kind in (("outline-targets.pdf", "add"), ("outline-cycle.pdf", None)):
    out = os.path.join(v.tmpdir(), "run-" + doc)
    png = v.shot([v.winpath(v.fixture(doc)), "--run", "1114", "--saveto", v.winpath(out)], "run-%s.png" % doc)
    if v.check(os.path.exists(out) and png, "%s: nothing saved" % doc):
        check_edited("run-" + doc, out, v.fixture(doc), kind, "end", 0, True)

OUT = os.environ.get("VARNEL_BM_OUT", "")
NAME = re.compile(r"^(corpus-)?(.+)-(add|rename|delete)-(end|\d+)\.pdf$")
edited = sorted(f for f in os.listdir(OUT) if NAME.match(f)) if OUT and os.path.isdir(OUT) else []
if not edited:
    v.fail("no documents from unit.bookmark_edit_tests in VARNEL_BM_OUT=%r" % OUT)
for name in edited:
    corpus, stem, kind, row = NAME.match(name).groups()
    original = os.path.join(v.CORPUS if corpus else v.FIXTURES, stem + ".pdf")
    check_edited(name, os.path.join(OUT, name), original, kind, row, 1, not corpus)
v.finish()
