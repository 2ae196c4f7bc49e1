"""What a page draws keeps its resources when the program adds to the page: a form without resources of its own
keeps its picture and words after typed words and after a stamp, and a page watermarked one day takes typed words
the next. Poppler reads every saved file without an error."""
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

v.finish()
