"""What a page draws keeps its resources when the program adds to the page: a form without resources of its own
keeps its picture and words after typed words and after a stamp, and a page watermarked one day takes typed words
the next. Forms two deep without resources, and a form whose resources hold only its font, keep every picture and
word after typed words and after a replace. A page with such a form typed on and split before any save, and one
typed on in a file with only an owner password, saved with that protection, keep them too. Poppler reads every
saved file without an error."""
import os
import subprocess
import varnel as v
from markup import Page


def poppler_errors(path, name):
    """What pdftotext and pdftoppm report on stderr for the file."""
    out = []
    for cmd in (["pdftotext", path, "-"],
                ["pdftoppm", "-r", "30", "-png", path, os.path.join(v.tmpdir(), name + "-page")]):
        out += subprocess.run(cmd, capture_output=True, text=True).stderr.splitlines()
    return out


def text(path):
    return subprocess.run(["pdftotext", path, "-"], capture_output=True, text=True).stdout


def pictures(path):
    """The pictures poppler finds drawn on the pages, as "page width height" lines."""
    lines = subprocess.run(["pdfimages", "-list", path], capture_output=True, text=True).stdout.splitlines()[2:]
    return sorted(" ".join(line.split()[i] for i in (0, 3, 4)) for line in lines)


def check_drawn(path, name, words):
    errors = poppler_errors(path, name)
    v.check(errors == [], "%s: poppler reports %s" % (name, errors))
    found = text(path)
    for w in words:
        v.check(w in found, "%s: %r not extracted: %r" % (name, w, found))


def saved(doc, args, name):
    out = os.path.join(v.tmpdir(), name + ".pdf")
    v.run([v.winpath(doc), *args, "--saveto", v.winpath(out), "--shot", v.winpath(out[:-4] + ".png")])
    return out if v.check(os.path.exists(out), "%s: nothing saved" % name) else None


tmp = v.tmpdir()
source = v.fixture("borrowed-resources.pdf")
form = os.path.join(tmp, "form.pdf")
plain = os.path.join(tmp, "plain.pdf")
subprocess.run(["qpdf", source, "--pages", source, "1", "--", form], check=True)
subprocess.run(["qpdf", source, "--pages", source, "4", "--", plain], check=True)
v.check(poppler_errors(form, "form") == [], "the fixture itself reads with errors: %s" % poppler_errors(form, "form"))

shot = v.shot([v.winpath(form), "--run", "1033"], "text-tool.png")
P = Page(shot, v.image_size(shot)[1] // 2)

# A page whose form takes the page's picture and font: typed words, and a stamp, saved.
for name, args, words in (("typed", ["--run", "1033", "--tap", P.arg(72, 560), "--type", "Typed words"],
                           ["Typed words"]),
                          ("stamped", ["--run", "7100"], [])):
    out = saved(form, args, name)
    if out:
        errors = poppler_errors(out, name)
        v.check(errors == [], "%s: poppler reports %s" % (name, errors))
        found = text(out)
        for w in ["Form words", "Edit me here"] + words:
            v.check(w in found, "%s: %r not extracted: %r" % (name, w, found))

# A watermark saved one day; typed words added the next day.
day1 = saved(plain, ["--run", "1062"], "watermarked")
if day1:
    v.check(poppler_errors(day1, "day1") == [], "watermark: poppler reports %s" % poppler_errors(day1, "day1"))
    day2 = saved(day1, ["--run", "1033", "--tap", P.arg(72, 560), "--type", "Next day"], "next-day")
    if day2:
        errors = poppler_errors(day2, "day2")
        v.check(errors == [], "typed the next day: poppler reports %s" % errors)
        v.check("Next day" in text(day2), "the words of the next day not extracted")

# Forms two deep without resources, and a form whose resources hold only its font: typed words, and a replace.
for page, words in (("6", ["Inner words"]), ("7", ["Partial words"])):
    one = os.path.join(tmp, "page%s.pdf" % page)
    subprocess.run(["qpdf", source, "--pages", source, page, "--", one], check=True)
    check_drawn(one, "page " + page, words)
    for name, args, new in (("typed", ["--run", "1033", "--tap", P.arg(72, 560), "--type", "Typed words"],
                             "Typed words"),
                            ("replaced", ["--run", "1086", "--dbl", P.arg(100, 704), "--type", "Replaced"],
                             "Replaced")):
        out = saved(one, args, "page%s-%s" % (page, name))
        if out:
            check_drawn(out, "page %s, %s" % (page, name), words + [new])
            v.check(pictures(out) == pictures(one), "page %s, %s: pictures drawn %s, not %s"
                    % (page, name, pictures(out), pictures(one)))

# A page with a form without resources, typed on and split before any save.
parts = os.path.join(tmp, "parts")
os.makedirs(parts)
v.shot([v.winpath(form), "--run", "1033", "--tap", P.arg(72, 560), "--type", "Typed words",
        "--split", "0|1|" + v.winpath(parts)], "split.png")
written = sorted(f for f in os.listdir(parts) if f.endswith(".pdf"))
v.check(len(written) == 1, "split: parts written %s" % written)
for f in written:
    check_drawn(os.path.join(parts, f), "split", ["Form words", "Edit me here", "Typed words"])
    v.check(pictures(os.path.join(parts, f)) == pictures(form), "split: pictures drawn %s" % pictures(
        os.path.join(parts, f)))

# The same page in a file with only an owner password: it opens without a prompt, and typed words saved with its
# protection keep the form's picture and words.
owner = os.path.join(tmp, "owner-only.pdf")
subprocess.run(["qpdf", "--encrypt", "", "owner-secret", "128", "--use-aes=y", "--print=none", "--", form, owner],
               check=True)
out = saved(owner, ["--run", "1033", "--tap", P.arg(72, 560), "--type", "Typed words"], "owner-typed")
if out:
    shown = subprocess.run(["qpdf", "--show-encryption", out], capture_output=True, text=True).stdout
    v.check("R = 4" in shown and "print low resolution: not allowed" in shown,
            "owner password: the saved file lost its protection: %r" % shown)
    check_drawn(out, "owner password", ["Form words", "Edit me here", "Typed words"])
    v.check(pictures(out) == pictures(form), "owner password: pictures drawn %s" % pictures(out))

v.finish()
