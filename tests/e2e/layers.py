"""Layers (optional content) of a PDF as poppler draws them and qpdf reads them."""
import os
import subprocess
import pdf_objects
import pictures
import varnel as v


def looks(pdf, name):
    """Each page of a PDF as poppler draws it, as PNG paths: what the default configuration turns off is not
    drawn."""
    base = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdftoppm", "-r", "40", "-png", pdf, base], check=True)
    return [os.path.join(v.tmpdir(), f) for f in sorted(os.listdir(v.tmpdir()))
            if f.startswith(name + "-") and f.endswith(".png") and f[len(name) + 1:-4].isdigit()]


def same_looks(got, want):
    """Whether two lists of page pictures show the same pixels, page by page."""
    return len(got) == len(want) and all(pictures.differing(a, b) == 0 for a, b in zip(got, want))


def groups(pdf):
    """The names of the groups the document lists, each with ":off" where its default configuration hides it."""
    objs = pdf_objects.all_objects(pdf, data=False)
    resolve = lambda value: objs.get(value, {}).get("value", value) if isinstance(value, str) else value
    root = resolve(objs["trailer"]["value"]["/Root"])
    props = resolve(root.get("/OCProperties"))
    if not props:
        return []
    config = resolve(props.get("/D")) or {}
    on, off = resolve(config.get("/ON")) or [], resolve(config.get("/OFF")) or []
    base_off = config.get("/BaseState") == "/OFF"
    out = []
    for g in resolve(props.get("/OCGs")) or []:
        hidden = g in off or (base_off and g not in on)
        out.append(resolve(g)["/Name"].removeprefix("u:") + (":off" if hidden else ""))
    return out
