"""The structure tree of a PDF as qpdf reads it, and what in it does not hold together."""
import base64
import re
import pdf_objects

MCID = re.compile(rb"/MCID\s+(\d+)")


def _kids(k):
    return [] if k is None else k if isinstance(k, list) else [k]


def _text(v):
    return v[2:] if isinstance(v, str) and v[:2] == "u:" else v


def structure(path):
    """(description, flaws). The description reads "marked LANG ROLE=MAPPED ... | tree", the tree "S(kid ...)" for
    each element (S@LANG for one with a language of its own), a kid being an element or content: "page.mcid" or
    "page.annot", pages from 1. The flaws list what does not hold: an element's /P that is not its parent, a /Pg
    that is no page, content whose parent tree entry is not its element, a parent tree entry for no element, a
    marked sequence of a page's content that no element holds, a /ParentTreeNextKey that is not past every key,
    and numbers into a tree the file lacks."""
    objs = pdf_objects.all_objects(path)
    trailer = objs.pop("trailer")["value"]
    value = lambda ref: (objs.get(ref) or {}).get("value", (objs.get(ref) or {}).get("stream", {}).get("dict"))  # noqa
    get = lambda v: value(v) if isinstance(v, str) and pdf_objects.REF.match(v) else v  # noqa: E731
    cat = get(trailer["/Root"])
    pages, stack = [], [cat["/Pages"]]
    while stack:
        ref = stack.pop()
        node = get(ref)
        if "/Kids" in node:
            stack.extend(reversed(get(node["/Kids"])))
        else:
            pages.append(ref)
    index = {ref: i + 1 for i, ref in enumerate(pages)}
    flaws = []
    marked = (get(cat.get("/MarkInfo")) or {}).get("/Marked") is True
    out = ("marked " if marked else "unmarked ") + str(_text(cat.get("/Lang", "")))
    root = get(cat.get("/StructTreeRoot"))
    if root is None:
        for ref, o in objs.items():
            d = get(ref)
            if isinstance(d, dict) and ("/StructParents" in d or "/StructParent" in d):
                flaws.append("%s numbers into no tree" % ref)
        return out + " | -", flaws
    for key, mapped in (get(root.get("/RoleMap")) or {}).items():
        out += " %s=%s" % (key[1:], mapped[1:])
    parents = {}
    nodes = [root.get("/ParentTree")]
    while nodes:
        node = get(nodes.pop())
        if not node:
            continue
        nums = get(node.get("/Nums")) or []
        parents.update({nums[i]: nums[i + 1] for i in range(0, len(nums) - 1, 2)})
        nodes.extend(get(node.get("/Kids")) or [])
    if parents and not root.get("/ParentTreeNextKey", -1) > max(parents):
        flaws.append("next key %s" % root.get("/ParentTreeNextKey"))

    def parent_of(ref, key, mcid=None):
        entry = parents.get((get(ref) or {}).get(key))
        if mcid is None:
            return entry
        listed = get(entry) or []
        return listed[mcid] if isinstance(listed, list) and mcid < len(listed) else None

    elements, held = set(), set()

    def walk(e, up):
        if e in elements:
            return "<again>"
        elements.add(e)
        d = get(e)
        if d.get("/P") != up:
            flaws.append("%s /P" % e)
        pg = d.get("/Pg")
        if pg is not None and pg not in index:
            flaws.append("%s /Pg" % e)
        s = d.get("/S", "/?")[1:] + ("@" + _text(d["/Lang"]) if "/Lang" in d else "")
        parts = []
        for kid in _kids(d.get("/K")):
            item = get(kid) if isinstance(kid, str) else kid
            if isinstance(item, dict) and "/MCID" not in item and "/Obj" not in item:
                parts.append(walk(kid, e))
                continue
            page = item.get("/Pg", pg) if isinstance(item, dict) else pg
            if page not in index:
                flaws.append("content of %s on no page" % e)
            if isinstance(item, dict) and "/Obj" in item:
                parts.append("%s.annot" % index.get(page))
                if parent_of(item["/Obj"], "/StructParent") != e:
                    flaws.append("annotation of %s" % e)
                continue
            mcid = item["/MCID"] if isinstance(item, dict) else item
            parts.append("%s.%d" % (index.get(page), mcid))
            held.add((page, mcid))
            if parent_of(page, "/StructParents", mcid) != e:
                flaws.append("mcid of %s" % e)
        return "%s(%s)" % (s, " ".join(parts))

    out += " |"
    for top in _kids(root.get("/K")):
        out += " " + walk(top, cat["/StructTreeRoot"])
    for key, entry in parents.items():
        listed = get(entry) if isinstance(get(entry), list) else [entry]
        flaws += ["parent tree %s" % key for e in listed if e is not None and e not in elements]
    for ref in pages:
        contents = get(ref).get("/Contents")
        for c in contents if isinstance(contents, list) else [contents]:
            data = base64.b64decode(objs[c]["stream"]["data"])
            flaws += ["page %d mcid %s untagged" % (index[ref], m.decode())
                      for m in MCID.findall(data) if (ref, int(m)) not in held]
    return out, flaws
