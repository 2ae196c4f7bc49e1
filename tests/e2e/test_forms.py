"""Form filling: a tap on a text field and typing fill it in; the edit tool does not; a value still being typed
goes into the files Split and Combine make; Undo of a step made before the typing takes the step back and keeps
the typing in the saved file; a signed form is saved unchanged; real-world forms filled in by unit.forms_tests
pass qpdf --check."""
import json
import os
import subprocess
import varnel as v
from markup import Page


def field_values(pdf):
    data = json.loads(subprocess.run(["qpdf", "--json", "--json-key=acroform", pdf], capture_output=True,
                                     text=True).stdout)
    def text(value):  # qpdf's JSON writes text strings as "u:..."
        return value[2:] if isinstance(value, str) and value.startswith("u:") else value
    return {text(f.get("fullname")): text(f.get("value")) for f in data["acroform"]["fields"]}


def widget_value(pdf, name):
    """/V of the named widget of the first page, as qpdf reads the objects (the pages of a split carry their
    widgets without the document's form)."""
    out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", "--json-key=pages", pdf], capture_output=True,
                         text=True).stdout
    data = json.loads(out)
    objs = {k[4:]: o.get("value", o) for k, o in data["qpdf"][1].items() if k.startswith("obj:")}
    annots = objs[data["pages"][0]["object"]].get("/Annots", [])
    for ref in objs.get(annots, []) if isinstance(annots, str) else annots:
        widget = objs.get(ref, {}) if isinstance(ref, str) else ref
        if widget.get("/T") in (name, "u:" + name):
            value = widget.get("/V")
            return value[2:] if isinstance(value, str) and value.startswith("u:") else value
    return None


form = v.fixture("form-text-check.pdf")
signed = v.fixture("form-signed.pdf")
base = v.shot([v.winpath(v.fixture("plain-3p.pdf"))], "forms-plain.png")
if v.check(base, "screenshot missing"):
    w, h = v.image_size(base)
    field = Page(base, h // 2).arg(300, 400)
    cases = [("typed", form, [], "abc"), ("edit-tool", form, ["--run", "1086"], None)]
    for name, doc, before, want in cases:
        out = os.path.join(v.tmpdir(), "form-%s.pdf" % name)
        v.shot([v.winpath(doc), *before, "--tap", field, "--type", "abc", "--saveto", v.winpath(out)],
               "forms-%s.png" % name)
        if v.check(os.path.exists(out), "%s: not saved" % name):
            got = field_values(out).get("name")
            v.check(got == want, "%s: field value %r, expected %r" % (name, got, want))
    # Split writes the document; Combine makes a new one of it and the other file, split here to read it.
    other = v.winpath(v.fixture("plain-3p.pdf"))
    for name, run, part in [("split", [], "form-text-check-1.pdf"),
                            ("combine", ["--mergetest", other], "Combined files-1.pdf")]:
        folder = os.path.join(v.tmpdir(), "typed-" + name)
        os.makedirs(folder)
        v.shot([v.winpath(form), "--tap", field, "--type", "abc", *run, "--split", "0|1|" + v.winpath(folder)],
               "forms-typed-%s.png" % name)
        path = os.path.join(folder, part)
        if v.check(os.path.exists(path), "%s: %s not written (%s)" % (name, part, os.listdir(folder))):
            got = widget_value(path, "name")
            v.check(got == "abc", "%s: field value %r in %s, expected 'abc'" % (name, got, part))
    # A step, typing into "name" (which holds "old"), committed with Esc or still open, Undo, Save.
    undo_form = v.fixture("form-undo.pdf")
    name_field = Page(base, h // 2).arg(240, 620)

    def outline_count(pdf):
        out = subprocess.run(["qpdf", "--json", "--json-key=outlines", pdf], capture_output=True, text=True).stdout
        return len(json.loads(out).get("outlines", []))

    def photo_filter(pdf):
        out = subprocess.run(["qpdf", "--json=2", "--json-key=qpdf", pdf], capture_output=True, text=True).stdout
        for obj in json.loads(out)["qpdf"][1].values():
            d = obj.get("stream", {}).get("dict", {})
            if d.get("/Subtype") == "/Image":
                return d.get("/Filter")
        return None

    steps = [("bookmark", "1114", lambda pdf: outline_count(pdf) == 0),
             ("reduction", "1112", lambda pdf: photo_filter(pdf) == "/FlateDecode")]
    for kind, run, undone in steps:
        for commit in ([], ["--key", "27"]):
            label = "undo-%s%s" % (kind, "-esc" if commit else "")
            out = os.path.join(v.tmpdir(), label + ".pdf")
            v.shot([v.winpath(undo_form), "--run", run, "--tap", name_field, "--type", "NEW", *commit,
                    "--run", "1026", "--saveto", v.winpath(out)], label + ".png")
            if v.check(os.path.exists(out), "%s: not saved" % label):
                got = field_values(out)
                v.check(got.get("name") == "oldNEW", "%s: name is %r, expected 'oldNEW'" % (label, got.get("name")))
                v.check(undone(out), "%s: the %s was not taken back" % (label, kind))

    out = os.path.join(v.tmpdir(), "form-signed-saved.pdf")
    v.shot([v.winpath(signed), "--tap", field, "--type", "abc", "--saveto", v.winpath(out)], "forms-signed.png")
    if v.check(os.path.exists(out), "signed form: not saved"):
        with open(out, "rb") as a, open(signed, "rb") as b:
            v.check(a.read() == b.read(), "the signed form was not saved byte for byte")

# Real-world forms that unit.forms_tests filled in and saved.
folder = os.environ.get("VARNEL_FORMS_OUT", "")
for name in ("form-all-field-types.pdf", "form-text-radio-check-combo.pdf", "form-xrefstream-push-list.pdf"):
    saved = os.path.join(folder, name)
    if folder and os.path.exists(saved):
        p = subprocess.run(["qpdf", "--check", saved], capture_output=True, text=True)
        v.check(p.returncode == 0, "%s: qpdf --check: %s" % (name, p.stdout[-300:] + p.stderr[-300:]))
v.finish()
