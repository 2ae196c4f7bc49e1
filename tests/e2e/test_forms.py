"""Form filling: a tap on a text field and typing fill it in; the edit tool does not; a value still being typed
goes into the files Split and Combine make; Undo of a step made before the typing takes the step back and keeps
the typing in the saved file, the very radio button clicked among buttons of one export value and the text typed
into an editable combo box; a form whose signature field is still to be signed takes and saves what is typed, with
no "signed" bar, while a signed form is saved unchanged; a click on an option of a real form's open drop-down
list chooses it; Ctrl+C, Ctrl+X and Copy in a password field leave the clipboard as it was and the field its text;
real-world forms filled in by unit.forms_tests pass qpdf --check."""
import json
import os
import shutil
import subprocess
import time
import varnel as v
from markup import Page, column, longest_white, page_annots, row
from pictures import differing, dp, dpi_of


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

    # Radio buttons sharing an export value: two copies of a form page ("choice": A and B twice, the A of page 2
    # on) and a group whose /Opt repeats A ("pick", its B on). A bookmark, a click on one A, Undo, Save: that
    # very A is on in the file and the other A off.
    def buttons_on(pdf):
        on = set()
        for page in (0, 1):
            for annot in page_annots(pdf, page)[0]:
                if annot.get("/Subtype") == "/Widget" and annot.get("/AS", "/Off") != "/Off":
                    on.add((page, int(annot["/Rect"][0]), int(annot["/Rect"][1])))
        return on

    # The bookmark opens the bookmark panel: the page keeps its zoom and top and moves with the narrower view, whose
    # right side hides part of it. Its left edge is read below the tool strip.
    after = v.shot([v.winpath(v.fixture("plain-3p.pdf")), "--run", "1114"], "forms-after-bookmark.png")
    marked = Page(base, h // 2)
    if v.check(after, "no screenshot after a bookmark"):
        marked.left = longest_white(row(after, h - 100))[0]
    twins = v.fixture("form-radio-twins.pdf")
    for label, tap, want in [("choice", (90, 610), {(0, 80, 600), (0, 200, 500)}),
                             ("pick", (90, 510), {(0, 80, 500), (1, 80, 600)})]:
        out = os.path.join(v.tmpdir(), "undo-radio-%s.pdf" % label)
        v.shot([v.winpath(twins), "--run", "1114", "--tap", marked.arg(*tap), "--run", "1026",
                "--saveto", v.winpath(out)], "undo-radio-%s.png" % label)
        if v.check(os.path.exists(out), "radio %s: not saved" % label):
            got = buttons_on(out)
            v.check(got == want, "radio %s: buttons on %s, expected %s" % (label, sorted(got), sorted(want)))
            v.check(outline_count(out) == 0, "radio %s: the bookmark was not taken back" % label)

    # An editable combo box with Red chosen and more typed into it: the text comes back after the Undo.
    out = os.path.join(v.tmpdir(), "undo-combo.pdf")
    v.shot([v.winpath(v.fixture("form-combo-edit.pdf")), "--run", "1114", "--tap", marked.arg(300, 615),
            "--type", "Zed", "--run", "1026", "--saveto", v.winpath(out)], "undo-combo.png")
    if v.check(os.path.exists(out), "combo: not saved"):
        got = field_values(out).get("colour")
        v.check(got == "RedZed", "combo: colour is %r, expected 'RedZed'" % got)
        v.check(outline_count(out) == 0, "combo: the bookmark was not taken back")

    # A signature field still waiting to be signed (no value, a value without /Contents, zero bytes where the
    # signature would go) leaves the form open: what is typed is saved and no option bar says "signed", so the top
    # of the window is as for the same form without that field. A signed form, also one with such a field beside
    # its signature, shows the bar and is saved byte for byte.
    unsigned = v.shot([v.winpath(form)], "forms-unsigned.png")
    bar = (0, dp(82, dpi_of(base)), w, dp(116, dpi_of(base)))
    for name, is_signed in (("form-sig-blank.pdf", False), ("form-sig-blank-value.pdf", False),
                            ("form-sig-blank-zeros.pdf", False), ("form-signed.pdf", True),
                            ("form-signed-and-blank.pdf", True)):
        src = v.fixture(name)
        out = os.path.join(v.tmpdir(), "saved-" + name)
        png = v.shot([v.winpath(src), "--tap", field, "--type", "abc", "--saveto", v.winpath(out)],
                     "forms-" + name + ".png")
        if not v.check(png and unsigned and os.path.exists(out), "%s: not saved" % name):
            continue
        d = differing(png, unsigned, bar)
        v.check((d > 1000) == is_signed, "%s: %d pixels of the option bar differ from an unsigned form" % (name, d))
        with open(out, "rb") as a, open(src, "rb") as b:
            same = a.read() == b.read()
        if is_signed:
            v.check(same, "%s: the signed form was not saved byte for byte" % name)
        else:
            got = field_values(out)
            v.check(got.get("name") == "abc" and "Later" in got, "%s: fields after %s" % (name, got))

# A real form at 65 %: the arrow of "Nationality" opens its list over the page, where no field lies under the row
# of "French"; a click on that row chooses it. With the list open the screenshot shows its rows below the field;
# after the choice that area shows the page as it was before.
real = os.path.join(v.CORPUS, "form-text-radio-check-combo.pdf")
if os.path.exists(real):
    SETTINGS = r"HKCU\Software\VarnelDesk\Settings"
    for name, value in (("ZoomMode", 2), ("ZoomPct", 65)):
        subprocess.run([v.WINE, "reg", "add", SETTINGS, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f"],
                       capture_output=True)
    try:
        plain = v.shot([v.winpath(real)], "nationality.png")
        if v.check(plain, "real form: no screenshot"):
            w, h = v.image_size(plain)
            # The page's white run across its empty middle gives its left edge and scale; the run down its empty
            # left margin gives its top.
            left, right = longest_white(row(plain, h // 2))
            scale = (right - left) / 595.3
            top = longest_white(column(plain, left + 5))[0]
            v.check(abs(scale - 0.65 * 96 / 72) < 0.02, "real form: page drawn at scale %.3f, not 65 %%" % scale)

            def at(x, y):
                return "%d,%d" % (round(left + x * scale), round(top + (841.9 - y) * scale))

            # Nationality lies at [59.4 585.9 224.4 603.5]; its options are Unknown, German, Indonesian, US-American,
            # French, ... in rows of 12.3 points below it, over two check boxes and their labels.
            arrow, french = at(218, 594.7), at(140, 585.9 - 1 - 4.5 * 12.3)
            below = "%dx%d+%d+%d" % (round(150 * scale), round(60 * scale), round(left + 65 * scale),
                                     round(top + (841.9 - 580) * scale))

            def changed(png):
                """Pixels below the field that differ from the form as it opened."""
                p = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", "%s[%s]" % (plain, below),
                                    "%s[%s]" % (png, below), "null:"], capture_output=True, text=True)
                return int(float(p.stderr.split()[0]))

            opened = v.shot([v.winpath(real), "--tap", arrow], "nationality-open.png")
            if v.check(opened, "real form: no screenshot with the list open"):
                v.check(changed(opened) > 500, "real form: the open list is not drawn below Nationality")
            out = os.path.join(v.tmpdir(), "nationality.pdf")
            chosen = v.shot([v.winpath(real), "--tap", arrow, "--tap", french, "--saveto", v.winpath(out)],
                            "nationality-chosen.png")
            if v.check(os.path.exists(out), "real form: not saved"):
                got = field_values(out).get("Nationality")
                v.check(got == "French", "real form: Nationality is %r, expected 'French'" % got)
            if v.check(chosen, "real form: no screenshot after the choice"):
                v.check(changed(chosen) == 0, "real form: the list's area is not drawn as before after the choice")
    finally:
        for name in ("ZoomMode", "ZoomPct"):
            subprocess.run([v.WINE, "reg", "delete", SETTINGS, "/v", name, "/f"], capture_output=True)

# ---------------------------------------------------------------- a field's own selection and keys
MAIN = "VarnelDeskMain"
WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON, VK_CONTROL = 0x201, 0x202, 1, 0x11
WM_COMMAND, VK_END = 0x111, 0x23


def clipboard():
    code, text = v.probe("clip", "-")
    return text if code == 0 else None


def copy_and_cut_from_the_keyboard():
    """In a running window, text typed into a field, Ctrl+A and Ctrl+C: the clipboard holds the text; Ctrl+X and
    Ctrl+S: the clipboard still holds it and the saved field is empty (a field marks the document changed only
    once its value is committed, so the file, not the title, tells that it was saved)."""
    doc = os.path.join(v.tmpdir(), "form-keys.pdf")
    shutil.copyfile(form, doc)
    name = os.path.basename(doc)
    main = v.start([v.winpath(doc)])

    def title():
        return v.probe("title", MAIN)[1]

    def keys(*vks):
        v.probe("input", MAIN, *[str(k) for k in vks])

    try:
        if not v.check(v.probe("wait", MAIN, "1", "20000")[0] == 0, "keys: main window did not appear"):
            return
        v.check(v.wait_for(lambda: title() == name + " - VarnelDesk", 20), "keys: title %r" % title())
        snap = os.path.join(v.tmpdir(), "form-keys.png")
        if not v.check(v.probe("snap", MAIN, v.winpath(snap))[0] == 0, "keys: window not captured"):
            return
        x, y = Page(snap, 130).pt(300, 400)  # row 130 crosses the page above its fields
        v.probe("post", MAIN, str(WM_LBUTTONDOWN), str(MK_LBUTTON), str(y << 16 | x), str(WM_LBUTTONUP), "0",
                str(y << 16 | x))
        for key in "HELLO":
            keys(ord(key))
        v.check(clipboard() != "hello", "keys: the clipboard holds the text before any copy")
        keys(VK_CONTROL, ord("A"))
        keys(VK_CONTROL, ord("C"))
        v.check(v.wait_for(lambda: clipboard() == "hello", 10), "keys: Ctrl+C put %r on the clipboard" % clipboard())
        keys(VK_CONTROL, ord("X"))
        with open(doc, "rb") as f:
            before = f.read()

        def saved():
            now = v.file_bytes(doc)
            return now is not None and now != before

        keys(VK_CONTROL, ord("S"))
        if not v.check(v.wait_for(saved, 20), "keys: Ctrl+S did not save"):
            return
        got = field_values(doc).get("name")
        v.check(not got, "keys: the saved field holds %r after Ctrl+X" % got)
        v.check(clipboard() == "hello", "keys: after Ctrl+X the clipboard holds %r" % clipboard())
        v.probe("close", MAIN)
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "keys: the window did not close unasked")
    finally:
        if main.poll() is None:
            main.kill()
            main.wait(30)


copy_and_cut_from_the_keyboard()


def password_copies_nothing():
    """A password field holding "hunter2pass": a click in it, Ctrl+A, Ctrl+C, Ctrl+X and the Copy command leave the
    clipboard with what the plain field copied before ("abc"); End and Ctrl+V paste after the text the cut left in
    place, and Ctrl+S saves both fields so."""
    doc = os.path.join(v.tmpdir(), "form-password.pdf")
    shutil.copyfile(v.fixture("form-password.pdf"), doc)
    main = v.start([v.winpath(doc)])

    def keys(*vks):
        v.probe("input", MAIN, *[str(k) for k in vks])

    def click(pt):
        x, y = pt
        v.probe("post", MAIN, str(WM_LBUTTONDOWN), str(MK_LBUTTON), str(y << 16 | x), str(WM_LBUTTONUP), "0",
                str(y << 16 | x))

    try:
        if not v.check(v.probe("wait", MAIN, "1", "20000")[0] == 0, "password: main window did not appear"):
            return
        v.check(v.wait_for(lambda: v.probe("title", MAIN)[1] == "form-password.pdf - VarnelDesk", 20),
                "password: title %r" % v.probe("title", MAIN)[1])
        snap = os.path.join(v.tmpdir(), "form-password.png")
        if not v.check(v.probe("snap", MAIN, v.winpath(snap))[0] == 0, "password: window not captured"):
            return
        page = Page(snap, 130)  # row 130 crosses the page above its fields
        click(page.pt(300, 290))
        for key in "ABC":
            keys(ord(key))
        keys(VK_CONTROL, ord("A"))
        keys(VK_CONTROL, ord("C"))
        if not v.check(v.wait_for(lambda: clipboard() == "abc", 10), "password: the plain field copied %r"
                       % clipboard()):
            return
        click(page.pt(300, 510))
        keys(VK_CONTROL, ord("A"))
        keys(VK_CONTROL, ord("C"))
        keys(VK_CONTROL, ord("X"))
        keys(VK_CONTROL, ord("A"))
        time.sleep(2)  # the keys before are handled: the Copy command goes ahead of input waiting in the queue
        v.probe("send", MAIN, str(WM_COMMAND), "1025", "0")
        v.check(clipboard() == "abc", "password: after Ctrl+C, Ctrl+X and Copy the clipboard holds %r" % clipboard())
        keys(VK_END)
        keys(VK_CONTROL, ord("V"))
        with open(doc, "rb") as f:
            before = f.read()

        def saved():
            now = v.file_bytes(doc)
            return now is not None and now != before

        keys(VK_CONTROL, ord("S"))
        if not v.check(v.wait_for(saved, 20), "password: Ctrl+S did not save"):
            return
        got = field_values(doc)
        v.check(got.get("secret") == "hunter2passabc" and got.get("name") == "abc", "password: saved %r" % got)
        v.check(clipboard() == "abc", "password: in the end the clipboard holds %r" % clipboard())
        v.probe("close", MAIN)
        v.check(v.wait_for(lambda: main.poll() is not None, 30), "password: the window did not close unasked")
    finally:
        if main.poll() is None:
            main.kill()
            main.wait(30)


password_copies_nothing()

# Added text selected with the select tool (it stands a little above the tap that placed it), then Delete: it
# goes. The same, but a click into the field and typing come between, with a Delete meant for the field, then Esc
# and Delete again: the added text stays.
if base:
    page = Page(base, h // 2)
    for label, between, kept, value in [
            ("alone", [], False, None),
            ("field", ["--tap", field, "--type", "abc", "--key", "46", "--key", "27"], True, "abc")]:
        out = os.path.join(v.tmpdir(), "form-added-%s.pdf" % label)
        v.shot([v.winpath(form), "--run", "1033", "--tap", page.arg(300, 650), "--type", "Added words",
                "--run", "1032", "--tap", page.arg(330, 668), *between, "--key", "46", "--saveto", v.winpath(out)],
               "form-added-%s.png" % label)
        if v.check(os.path.exists(out), "added %s: not saved" % label):
            text = subprocess.run(["pdftotext", out, "-"], capture_output=True, text=True).stdout
            v.check(("Added words" in text) == kept, "added %s: the saved text is %r" % (label, text))
            got = field_values(out).get("name")
            v.check(got == value or (not got and not value), "added %s: field value %r" % (label, got))

# Real-world forms that unit.forms_tests filled in and saved.
folder = os.environ.get("VARNEL_FORMS_OUT", "")
for name in ("form-all-field-types.pdf", "form-text-radio-check-combo.pdf", "form-xrefstream-push-list.pdf"):
    saved = os.path.join(folder, name)
    if folder and os.path.exists(saved):
        p = subprocess.run(["qpdf", "--check", saved], capture_output=True, text=True)
        v.check(p.returncode == 0, "%s: qpdf --check: %s" % (name, p.stdout[-300:] + p.stderr[-300:]))
v.finish()
