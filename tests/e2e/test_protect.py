"""Protection of files: the Protect command's quiet preset encrypts the next save with AES-128; redaction, a
bookmark add and Reduce file size on protected files (made with qpdf here) keep the file's protection through
Save, and so does Ctrl+Z after them: qpdf shows the same encryption under the user and the owner password."""
import json
import os
import subprocess
import varnel as v
from pdfjs import pdfjs_open

out = os.path.join(v.tmpdir(), "protected.pdf")
v.shot([v.winpath(v.fixture("plain-3p.pdf")), "--password", "pw 1", "--run", "1113", "--saveto", v.winpath(out)], "protect.png")
if v.check(os.path.exists(out), "--run 1113: nothing saved"):
    enc = subprocess.run(["qpdf", "--show-encryption", "--password=pw 1", out], capture_output=True, text=True)
    v.check("R = 4" in enc.stdout, "expected R 4: %s" % enc.stdout)
    v.check("AESv2" in enc.stdout, "expected AESv2: %s" % enc.stdout)
    plain = subprocess.run(["pdfinfo", out], capture_output=True, text=True)
    v.check(plain.returncode != 0, "pdfinfo opened the file without a password")
    user = subprocess.run(["pdfinfo", "-upw", "pw 1", out], capture_output=True, text=True)
    v.check(user.returncode == 0 and "Pages: 3" in " ".join(user.stdout.split()), "pdfinfo -upw: %s" % user.stdout)
    wrong = subprocess.run(["pdfinfo", "-upw", "PW 1", out], capture_output=True, text=True)
    v.check(wrong.returncode != 0, "a password differing in case opened the file")
    check = subprocess.run(["qpdf", "--check", "--password=pw 1", out], capture_output=True, text=True)
    v.check(check.returncode == 0, "qpdf --check: %s" % check.stdout[-400:])


def encryption(path, pw):
    return subprocess.run(["qpdf", "--show-encryption", "--password=" + pw, path], capture_output=True,
                          text=True).stdout


def images(path, pw):
    """pdfimages -list rows of page 1 as (width, height, enc)."""
    args = ["pdfimages", "-list", "-f", "1", "-l", "1"] + (["-upw", pw] if pw else []) + [path]
    rows = subprocess.run(args, capture_output=True, text=True).stdout.splitlines()[2:]
    return [(int(p[3]), int(p[4]), p[8]) for p in (line.split() for line in rows)]


def outline_titles(path, pw):
    p = subprocess.run(["qpdf", "--json", "--json-key=outlines", "--password=" + pw, path], capture_output=True,
                       text=True)
    return [o["title"] for o in json.loads(p.stdout).get("outlines", [])] if p.returncode in (0, 3) else None


def whole_page():
    """Drags from the middle of the window to its four corners: at fit width, the whole page shown is marked."""
    drags = []
    for corner in ((1, 1), (1270, 1), (1, 830), (1270, 830)):
        drags += ["--drag", "640,460,%d,%d" % corner]
    return drags


# ---------------------------------------------------------------- passwords as typed, in every reader

READERS = {  # name: how it opens the file with the password as typed; the text of page 1
    "poppler": lambda path, pw: subprocess.run(["pdftotext", "-upw", pw, "-l", "1", path, "-"], capture_output=True,
                                               text=True).stdout,
    "qpdf": lambda path, pw: subprocess.run(["qpdf", "--password=" + pw, "--decrypt", "--qdf", path, "-"],
                                            capture_output=True).stdout.decode("latin-1"),
    "pdfjs": pdfjs_open,
}
# Thai (its sara am changes under SASLprep), Latin-1, and ASCII, which stays AES-128.
for name, pw, revision in (("thai", "รหัสน้ำใจ", "R = 6"), ("latin", "café", "R = 6"), ("ascii", "pw 1", "R = 4")):
    out = os.path.join(v.tmpdir(), "typed-%s.pdf" % name)
    v.shot([v.winpath(v.fixture("plain-3p.pdf")), "--password", pw, "--run", "1113", "--saveto", v.winpath(out)],
           "typed-%s.png" % name)
    if not v.check(os.path.exists(out), "%s: nothing saved" % name):
        continue
    v.check(revision in encryption(out, pw), "%s: expected %s: %s" % (name, revision, encryption(out, pw)))
    for reader, opens in READERS.items():
        v.check("Page one alpha" in opens(out, pw), "%s: %s does not open it with %r" % (name, reader, pw))
        v.check("Page one alpha" not in opens(out, pw[:-1]), "%s: %s opens it with %r" % (name, reader, pw[:-1]))


# ---------------------------------------------------------------- rewrites keep the protection

source = v.fixture("compress-images.pdf")
before_images = images(source, "")
INPUTS = [  # name, qpdf --encrypt arguments, the password it is opened with, (user, owner)
    ("owner-only", ["", "owner", "128", "--use-aes=y", "--print=none", "--extract=n"], "", ("", "owner")),
    ("aes-user", ["user", "owner", "128", "--use-aes=y", "--print=low", "--modify=none", "--extract=n"], "user",
     ("user", "owner")),
    ("aes-owner", ["user", "owner", "128", "--use-aes=y", "--print=low", "--modify=none", "--extract=n"], "owner",
     ("user", "owner")),
    ("aes256-user", ["user", "owner", "256", "--print=none", "--modify=annotate"], "user", ("user", "owner")),
]
# Each operation with its command line and what page 1 or the outline shows after it and after undoing it.
OPERATIONS = [
    ("redact", ["--run", "1109", *whole_page(), "--run", "1110"], lambda p, pw: images(p, pw),
     [(1700, 2200, "jpeg")], before_images),
    ("bookmark", ["--run", "1114"], outline_titles, ["Page 1"], []),
    ("reduce", ["--run", "1112"], lambda p, pw: images(p, pw)[:1], [(750, 500, "jpeg")], before_images[:1]),
]
for name, args, opened_with, passwords in INPUTS:
    src = os.path.join(v.tmpdir(), name + ".pdf")
    subprocess.run(["qpdf", "--encrypt", *args, "--", source, src], check=True)
    opening = ["--password", opened_with] if opened_with else []
    for op, steps, look, changed, unchanged in OPERATIONS:
        for undo in (False, True):
            label = "%s %s%s" % (name, op, " undone" if undo else "")
            out = os.path.join(v.tmpdir(), "%s-%s%s.pdf" % (name, op, "-undone" if undo else ""))
            run = steps + (["--run", "1026"] if undo else [])
            v.shot(opening + [v.winpath(src), *run, "--saveto", v.winpath(out)], os.path.basename(out)[:-4] + ".png")
            if not v.check(os.path.exists(out), "%s: nothing saved" % label):
                continue
            user = passwords[0]
            got = look(out, user)
            v.check(got == (unchanged if undo else changed), "%s: page or outline %s" % (label, got))
            for pw in passwords:
                v.check(encryption(out, pw) == encryption(src, pw),
                        "%s: under %r the protection is\n%s\nnot\n%s" % (label, pw, encryption(out, pw),
                                                                         encryption(src, pw)))
            check = subprocess.run(["qpdf", "--check", "--password=" + user, out], capture_output=True, text=True)
            v.check(check.returncode == 0, "%s: qpdf --check: %s" % (label, check.stdout[-300:]))

# The encrypted files of the corpus through a bookmark add: their own protection, every method.
CORPUS = [("enc-rc4-40-r2-user.pdf", "asdfzxcv"), ("enc-rc4-128-r3-user.pdf", "openpassword"),
          ("enc-rc4-128-r4-user.pdf", "asdfzxcv"), ("enc-rc4-128-r4-owner-only.pdf", ""),
          ("enc-aes128-r4-user.pdf", "asdfzxcv"), ("enc-aes256-r6-user-restricted.pdf", "user"),
          ("enc-aes256-r6-user-restricted.pdf", "owner")]
for name, pw in CORPUS:
    src = os.path.join(v.CORPUS, name)
    if not os.path.exists(src):
        print("skipped (no corpus file):", name)
        continue
    out = os.path.join(v.tmpdir(), "bm-%s-%s" % (pw, name))
    v.shot((["--password", pw] if pw else []) + [v.winpath(src), "--run", "1114", "--saveto", v.winpath(out)],
           "bm-" + name[:-4] + ".png")
    if not v.check(os.path.exists(out), "%s: nothing saved" % name):
        continue
    titles = outline_titles(out, pw)
    v.check(titles and sorted(titles) == sorted(outline_titles(src, pw) + ["Page 1"]), "%s: outline %s" % (name, titles))
    v.check(encryption(out, pw) == encryption(src, pw),
            "%s: under %r the protection is\n%s\nnot\n%s" % (name, pw, encryption(out, pw), encryption(src, pw)))
v.finish()
