"""Where the bookmarks and links of a PDF go, read with qpdf alone: explicit destinations, names of the
/Dests dictionary and of the name tree, GoTo actions, each resolved to a page number.

navigation(path) -> (outline, links)
  outline: [(level, title, target)], in order
  links:   {page from 1: [target, ...]} for the pages that have link annotations, in annotation order
  target:  a page number from 1; "uri" for a URI action; "-" for nothing to go to; "dead" for a
           destination that names no page of the file (a page it lacks, null, an unknown name)
"""
import json
import re
import subprocess

REF = re.compile(r"^\d+ \d+ R$")


def _text(value):
    """A name or string of qpdf's JSON as its text: "/a" -> "a", "u:a" -> "a", "b:61" -> "a"."""
    if value.startswith("/"):
        return value[1:]
    if value.startswith("u:"):
        return value[2:]
    if value.startswith("b:"):
        return bytes.fromhex(value[2:]).decode("latin-1")
    return value


def navigation(path):
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", path], capture_output=True,
                         text=True).stdout
    data = json.loads(out)
    objs = data["qpdf"][1]

    def get(v, depth=0):
        while isinstance(v, str) and REF.match(v) and depth < 20:
            o = objs.get("obj:" + v, {})
            v = o.get("value", o.get("stream", {}).get("dict"))
            depth += 1
        return v

    pos = {p["object"]: p["pageposfrom1"] for p in data["pages"]}
    root = get(objs["trailer"]["value"]["/Root"])
    dests = get(root.get("/Dests")) or {}
    tree = {}
    stack = [get((get(root.get("/Names")) or {}).get("/Dests"))]
    while stack:
        node = get(stack.pop())
        if not isinstance(node, dict):
            continue
        names = get(node.get("/Names")) or []
        for k in range(0, len(names) - 1, 2):
            tree[_text(get(names[k]))] = names[k + 1]
        stack += get(node.get("/Kids")) or []

    def page_of(dest):
        d = get(dest)
        if isinstance(d, str) and d.startswith("/"):
            d = get(dests.get(d))  # a name looks in /Dests
        elif isinstance(d, str) and d[:2] in ("u:", "b:"):
            d = get(tree.get(_text(d)))  # a string in the name tree
        if isinstance(d, dict):
            d = get(d.get("/D"))
        if isinstance(d, list) and d and d[0] in pos:
            return pos[d[0]]
        return "dead"

    def target(item):
        if "/Dest" in item:
            return page_of(item["/Dest"])
        action = get(item.get("/A"))
        if not isinstance(action, dict):
            return "-"
        if action.get("/S") == "/URI":
            return "uri"
        if action.get("/S") == "/GoTo":
            return page_of(action.get("/D"))
        return "-"

    outline = []
    seen = set()

    def walk(first, level):
        ref = first
        while isinstance(ref, str) and ref not in seen and len(outline) < 100000:
            seen.add(ref)
            item = get(ref)
            outline.append((level, _text(get(item.get("/Title")) or ""), target(item)))
            walk(item.get("/First"), level + 1)
            ref = item.get("/Next")

    walk((get(root.get("/Outlines")) or {}).get("/First"), 0)
    links = {}
    for p in data["pages"]:
        page = get(p["object"])
        for a in get(page.get("/Annots")) or []:
            annot = get(a)
            if isinstance(annot, dict) and annot.get("/Subtype") == "/Link":
                links.setdefault(p["pageposfrom1"], []).append(target(annot))
    return outline, links


def shifted(outline, links, by):
    """The outline and links of a copy whose pages stand `by` pages further on."""
    move = lambda t: t + by if isinstance(t, int) else t  # noqa: E731
    return ([(lv, title, move(t)) for lv, title, t in outline],
            {p + by: [move(t) for t in ts] for p, ts in links.items()})


def dead(outline, links):
    """The bookmarks and links that go nowhere."""
    return [o for o in outline if o[2] == "dead"] + [(p, t) for p, ts in links.items() for t in ts if t == "dead"]
