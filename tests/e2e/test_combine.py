"""Combining PDFs and pictures into new documents: page sizes, image resolution, order, tabs, form fields."""
import os
import shutil
import subprocess
import varnel as v

combine = v.fixture("combine")


def sizes(path):
    out = subprocess.run(["pdfinfo", "-f", "1", "-l", "999", path], capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        if line.startswith("Page") and " size:" in line:
            parts = line.split("size:")[1].split()
            found.append((round(float(parts[0]), 2), round(float(parts[2]), 2)))
    return found


def images(path):
    out = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout
    return [(int(r.split()[3]), int(r.split()[4])) for r in out.splitlines()[2:] if r.split()[2] == "image"]


def converted(name, files, folder=combine):
    out = os.path.join(v.tmpdir(), name + ".pdf")
    png = os.path.join(v.tmpdir(), name + ".png")
    v.run(["--shot", v.winpath(png), "--saveto", v.winpath(out), "--convert",
           *[v.winpath(os.path.join(folder, f)) for f in files]])
    v.check(os.path.exists(out), "%s: nothing saved" % files)
    return out, png


# Sorted by path: the picture a.png comes before b.pdf's two pages.
out, png = converted("photo-and-pdf", ["b.pdf", "a.png"])
v.check(sizes(out) == [(793.33, 595.0), (612.0, 792.0), (612.0, 792.0)], "a.png + b.pdf: sizes %s" % sizes(out))
v.check(images(out) == [(1600, 1200)], "a.png: images %s" % images(out))

# Smaller pictures keep 0.75 pt per pixel; a square one shrinks into the portrait box.
for name, want in [("wide-800.png", (600.0, 450.0)), ("square.png", (595.0, 595.0))]:
    out, _ = converted(name, [name])
    v.check(sizes(out) == [want], "%s: sizes %s" % (name, sizes(out)))

# Forms whose widgets hang below parent fields keep their fields and values; the second copy of a form takes
# names of its own. The plain document comes last (sorted by path).
forms = os.path.join(v.tmpdir(), "forms")
os.makedirs(forms)
for src, name in [("form-tree-2p.pdf", "a.pdf"), ("form-tree-2p.pdf", "b.pdf"), ("plain-3p.pdf", "c.pdf")]:
    shutil.copyfile(v.fixture(src), os.path.join(forms, name))
out, png = converted("forms", ["c.pdf", "b.pdf", "a.pdf"], forms)
check = subprocess.run(["qpdf", "--check", out], capture_output=True, text=True)
v.check(check.returncode == 0, "forms: qpdf --check: %s" % check.stdout[-300:])
want = [("person.name.first", "u:Ann", 1, ""), ("size", "/M", 1, "/Off"),
        ("person.age", "u:41", 2, ""), ("size", "/M", 2, "/M"),
        ("person_2.name.first", "u:Ann", 3, ""), ("size_2", "/M", 3, "/Off"),
        ("person_2.age", "u:41", 4, ""), ("size_2", "/M", 4, "/M")]
v.check(v.form_fields(out) == want, "forms: fields %s" % v.form_fields(out))
v.check(sizes(out) == [(612.0, 792.0)] * 7, "forms: sizes %s" % sizes(out))

# Combining beside an open document opens the result in a second tab.
doc = v.winpath(v.fixture("plain-3p.pdf"))
one = v.shot([doc], "combine-one-tab.png")
two = v.shot([doc, "--mergetest", v.winpath(os.path.join(combine, "b.pdf")) + "|" +
              v.winpath(os.path.join(combine, "a.png"))], "combine-two-tabs.png")
if v.check(one and two, "no screenshots of the tab bar"):
    # The tab bar: the second tab's title appears right of the first one.
    v.check(v.colours(two, "400x30+%d+4" % 260) > v.colours(one, "400x30+%d+4" % 260) + 4,
            "--mergetest: no second tab")

v.finish()
