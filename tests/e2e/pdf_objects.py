"""Every object of a PDF as qpdf reads it, referenced or not: which of them its trailer does not reach, which
hold given words, in a string, in a stream's decoded data or in the letters a stream shows, and what its
structure tree holds."""
import base64
import json
import re
import subprocess

REF = re.compile(r"^(\d+) (\d+) R$")


def all_objects(path, pw=None, data=True):
    """{"N G R": {"value": ...} or {"stream": {"dict": ..., "data": base64}}, "trailer": ...}, streams decoded
    (without `data`: streams without their data, their dictionaries as the file has them)."""
    args = ["qpdf", "--json=2", "--json-key=qpdf"]
    args += ["--json-stream-data=inline", "--decode-level=generalized"] if data else []
    args += ["--password=" + pw] if pw is not None else []
    p = subprocess.run(args + [path], capture_output=True)
    objs = json.loads(p.stdout)["qpdf"][1]
    return {k.replace("obj:", ""): o for k, o in objs.items()}


def _leaves(value):
    """The strings a value of qpdf's JSON holds, at any depth of its arrays and dictionaries."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, (list, dict)):
        for v in value.values() if isinstance(value, dict) else value:
            yield from _leaves(v)


def _refs(value, out):
    out.extend(v for v in _leaves(value) if REF.match(v))


def _dict_of(obj):
    return obj["stream"]["dict"] if "stream" in obj else obj.get("value")


def _type(obj):
    d = _dict_of(obj)
    return d.get("/Type") if isinstance(d, dict) else None


def unreached(path, pw=None):
    """The objects the trailer does not reach. The structure of a file with object streams stays out: its
    object streams and the one cross-reference stream the trailer is (an old one is counted)."""
    objs = {k: o for k, o in all_objects(path, pw, False).items() if o.get("value", 0) is not None}
    trailer = objs.pop("trailer")["value"]
    seen, stack = set(), []
    _refs(trailer, stack)
    while stack:
        ref = stack.pop()
        if ref in seen or ref not in objs:
            continue
        seen.add(ref)
        _refs(_dict_of(objs[ref]), stack)
    left = [k for k in objs if k not in seen and _type(objs[k]) != "/ObjStm"]
    xrefs = [k for k in left if _type(objs[k]) == "/XRef"]
    if trailer.get("/Type") == "/XRef" and xrefs:
        left.remove(xrefs[-1])
    return left


def _strings(value, out):
    for v in _leaves(value):
        if v[:2] in ("u:", "b:"):
            out.append(v[2:] if v[0] == "u" else bytes.fromhex(v[2:]).decode("latin-1"))


def shown_letters(data):
    """The strings of content stream syntax one after the other: literal strings with their escapes read, hex
    strings decoded."""
    out, i, n = [], 0, len(data)
    while i < n:
        c = data[i]
        if c == "%":
            while i < n and data[i] not in "\r\n":
                i += 1
        elif c == "(":
            depth, i = 1, i + 1
            while i < n and depth:
                c = data[i]
                if c == "\\" and i + 1 < n:
                    i += 1
                    e = data[i]
                    if e in "01234567":
                        digits = re.match(r"[0-7]{1,3}", data[i:i + 3]).group(0)
                        out.append(chr(int(digits, 8) & 0xFF))
                        i += len(digits) - 1
                    else:
                        out.append({"n": "\n", "r": "\r", "t": "\t", "b": "\b", "f": "\f"}.get(e, e))
                elif c == "(":
                    depth += 1
                    out.append(c)
                elif c == ")":
                    depth -= 1
                    if depth:
                        out.append(c)
                else:
                    out.append(c)
                i += 1
            continue
        elif c == "<" and data[i + 1:i + 2] != "<":
            end = data.find(">", i)
            if end < 0:
                break
            digits = re.sub(r"[^0-9A-Fa-f]", "", data[i + 1:end])
            out.append(bytes.fromhex(digits + "0" * (len(digits) % 2)).decode("latin-1"))
            i = end
        elif c == "<":
            i += 1
        i += 1
    return "".join(out)


def holding(path, words, pw=None):
    """The objects, referenced or not, that hold one of the words: "N G R: word" for each."""
    found = []
    for key, obj in all_objects(path, pw).items():
        texts = []
        _strings(obj.get("value", obj.get("stream", {}).get("dict")), texts)
        data = obj.get("stream", {}).get("data")
        if data:
            text = base64.b64decode(data).decode("latin-1")
            texts += [text, shown_letters(text)]
        found += ["%s: %s" % (key, w) for w in words if any(w in t for t in texts)]
    return found


def struct_outline(path, pw=None):
    """The structure tree as qpdf reads it: each element its /S with its kids in brackets (a content item its
    number, an object reference the /T of its annotation, else its /Subtype), then "|" and the parent tree's
    pairs, "key:value" in order."""
    objs = all_objects(path, pw, False)

    def val(v):
        return _dict_of(objs[v]) if isinstance(v, str) and v in objs else v

    def kid(v, depth=0):
        v = val(v)
        if not isinstance(v, dict) or depth > 32:
            return str(v)
        if "/Obj" in v:
            annot = val(v["/Obj"])
            return annot.get("/T", "u:" + annot.get("/Subtype", "/?")[1:])[2:]
        k = val(v.get("/K"))
        kids = k if isinstance(k, list) else [] if k is None else [k]
        return v.get("/S", "/?")[1:] + "(" + " ".join(kid(x, depth + 1) for x in kids) + ")"

    def pairs(node):
        node = val(node)
        out = [p for k in val(node.get("/Kids", [])) for p in pairs(k)]
        nums = val(node.get("/Nums", []))
        for i in range(0, len(nums) - 1, 2):
            value = val(nums[i + 1])
            shown = "[" + " ".join(kid(x) for x in value) + "]" if isinstance(value, list) else kid(nums[i + 1])
            out.append("%s:%s" % (nums[i], shown))
        return out

    root = val(val(objs["trailer"]["value"]["/Root"]).get("/StructTreeRoot"))
    if not isinstance(root, dict):
        return "(untagged)"
    return " ".join([kid(root.get("/K")), "|"] + pairs(root.get("/ParentTree", {})))
