"""Saving: --saveto runs, copies that hold only the objects they use, failed saves that must leave the target as
it was, and the files that unit.save_tests wrote (VARNEL_SAVE_OUT), checked with qpdf and poppler."""
import base64
import glob
import json
import os
import shutil
import subprocess
import pdf_objects
import varnel as v

OUT = os.environ.get("VARNEL_SAVE_OUT", "")
THAI_PW = "รหัส"


def tool(*args):
    p = subprocess.run(list(args), capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "replace") + p.stderr.decode("utf-8", "replace")


def pages_text(path, pw=None):
    """Text of each page (pdftotext), or None when it does not open."""
    args = ["pdftotext", "-q"] + (["-upw", pw] if pw is not None else []) + [path, "-"]
    p = subprocess.run(args, capture_output=True)
    if p.returncode != 0:
        return None
    return p.stdout.decode("utf-8", "replace").split("\f")[:-1]


def page_count(path, pw=None):
    rc, out = tool("pdfinfo", *(["-upw", pw] if pw is not None else []), path)
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return -1


def encryption(path, pw=None):
    """qpdf's account of the encryption (its warnings about a damaged source left out)."""
    args = ["qpdf", "--show-encryption", *(["--password=" + pw] if pw is not None else []), path]
    return subprocess.run(args, capture_output=True).stdout.decode("utf-8", "replace")


def qpdf_check(path, pw=None):
    return tool("qpdf", "--check", *(["--password=" + pw] if pw is not None else []), path)[0]


def json2(path, pw=None, *keys):
    args = ["qpdf", "--json=2", "--json-stream-data=inline", "--decode-level=generalized"]
    args += ["--password=" + pw] if pw is not None else []
    for k in keys:
        args += ["--json-key=" + k]
    p = subprocess.run(args + [path], capture_output=True)
    return json.loads(p.stdout)


def stream_data(path, pw=None):
    """Decoded data of every stream, sorted: equal for two saves of the same document."""
    objs = json2(path, pw, "qpdf")["qpdf"][1]
    return sorted(o["stream"].get("data", "") for o in objs.values() if isinstance(o, dict) and "stream" in o)


def our_encryption(path, pw):
    """Encrypted as our writer does: an ASCII password with AES-128 (R4), any other with AES-256 (R6)."""
    e = encryption(path, pw)
    r, method = ("R = 4", "AESv2") if pw.isascii() else ("R = 6", "AESv3")
    return r in e and "stream encryption method: " + method in e and "string encryption method: " + method in e


def toast_shown(png):
    w, h = v.image_size(png)
    # A dark toast box at the bottom centre of the page view (with or without the tool pane).
    return min(v.mean(png, "60x16+%d+%d" % (cx - 30, h - 30 - 52)) for cx in ((w - 44) // 2, (w + 216) // 2)) < 0.45


def leftovers(folder):
    return [n for n in os.listdir(folder) if "VarnelDesk" in n or n.startswith("~vd")]


# ---------------------------------------------------------------- --saveto runs

plain_text = pages_text(v.fixture("plain-3p.pdf"))
runs = [  # (fixture, password, output name, password the output needs)
    ("plain-3p.pdf", None, "plain-out.pdf", None),
    ("aes-user.pdf", "secret", "aes-out.pdf", "secret"),
    ("ไทย-เอกสาร.pdf", None, "ผลลัพธ์.pdf", None),
]
for name, pw, out_name, need in runs:
    out = os.path.join(v.tmpdir(), out_name)
    args = (["--password", pw] if pw else []) + [v.winpath(v.fixture(name)), "--saveto", v.winpath(out)]
    png = v.shot(args, "save-%s.png" % out_name)
    if not v.check(os.path.exists(out), "%s: --saveto wrote nothing" % name):
        continue
    v.check(qpdf_check(out, need) == 0, "%s: qpdf --check failed" % out_name)
    v.check(pages_text(out, need) == pages_text(v.fixture(name), pw), "%s: text changed" % out_name)
    if need:
        v.check(page_count(out) == -1, "%s: opens without its password" % out_name)
        v.check(our_encryption(out, need), "%s: lost the encryption it was opened with" % out_name)
    v.check(png and toast_shown(png), "%s: no toast after saving" % out_name)
    v.check(not leftovers(v.tmpdir()), "temporary files left: %s" % leftovers(v.tmpdir()))


# A signed document is written back byte for byte.
signed = [v.fixture("sig-adbe.pdf"), os.path.join(v.CORPUS, "signed-pkcs7-valid.pdf")]
for src in [s for s in signed if os.path.exists(s)]:
    out = os.path.join(v.tmpdir(), "signed-" + os.path.basename(src))
    v.shot([v.winpath(src), "--saveto", v.winpath(out)], "signed.png")
    v.check(os.path.exists(out) and open(out, "rb").read() == open(src, "rb").read(),
            "%s: signed file not written byte for byte" % os.path.basename(src))


# ---------------------------------------------------------------- only the objects the file uses

def comment_words(path, pw=None):
    """The authors and texts of the annotations of a file."""
    words = set()
    for obj in pdf_objects.all_objects(path, pw).values():
        d = obj.get("value")
        if isinstance(d, dict) and d.get("/Subtype") not in (None, "/Link", "/Widget", "/Popup"):
            words |= {d[k][2:] for k in ("/T", "/Contents") if isinstance(d.get(k), str) and len(d[k]) > 6}
    return sorted(words)


# Each file is saved after its page was shown (the run draws it before it saves), when PDFium has drawn the
# notes' pop-ups for the screen. The copy holds only objects its trailer reaches (nor an old cross-reference
# stream), no more objects hold a comment's author or text than in the file it came from, and it is no larger
# than qpdf's rewrite of it.
used = [("notes-many.pdf", v.fixture("notes-many.pdf"), None)]
used += [(n, os.path.join(v.CORPUS, n), pw) for n, pw in (
    ("annots-markup-many-types.pdf", None), ("outline-links-xrefstream-113p.pdf", None), ("xref-hybrid-30p.pdf", None),
    ("linearized-objstm-30p.pdf", None), ("enc-aes128-r4-user.pdf", "asdfzxcv"), ("pr12564.pdf", None))
    if os.path.exists(os.path.join(v.CORPUS, n))]
for name, src, pw in used:
    out, rewrite = os.path.join(v.tmpdir(), "used-" + name), os.path.join(v.tmpdir(), "qpdf-" + name)
    v.shot((["--password", pw] if pw else []) + [v.winpath(src), "--saveto", v.winpath(out)], "used.png")
    if not v.check(os.path.exists(out), "%s: nothing saved" % name):
        continue
    v.check(page_count(out, pw) == page_count(src, pw), "%s: page count changed" % name)
    v.check(not pdf_objects.unreached(out, pw), "%s: objects nothing refers to: %s" % (name, pdf_objects.unreached(out, pw)))
    words = comment_words(src, pw)
    before, after = pdf_objects.holding(src, words, pw), pdf_objects.holding(out, words, pw)
    v.check(len(after) <= len(before), "%s: more objects hold a comment's words: %s" % (name, after))
    subprocess.run(["qpdf", *(["--password=" + pw] if pw else []), src, rewrite], capture_output=True)
    v.check(os.path.getsize(out) <= 1.05 * os.path.getsize(rewrite),
            "%s: %d bytes, qpdf's rewrite %d" % (name, os.path.getsize(out), os.path.getsize(rewrite)))


# ---------------------------------------------------------------- failed saves keep the original

def failed_save(folder, target, why):
    """Saves onto a target that cannot be replaced: it stays byte-identical, nothing is left
    behind, and the failure is shown."""
    before = open(target, "rb").read()
    png = v.shot([v.winpath(v.fixture("plain-3p.pdf")), "--saveto", v.winpath(target)], "fail-%s.png" % why)
    v.check(open(target, "rb").read() == before, "%s: the original changed" % why)
    v.check(not leftovers(folder), "%s: files left behind: %s" % (why, leftovers(folder)))
    v.check(png and toast_shown(png), "%s: failure not shown" % why)


ro_dir = os.path.join(v.tmpdir(), "ro")
os.makedirs(ro_dir)
ro_target = os.path.join(ro_dir, "read-only.pdf")
shutil.copy(v.fixture("single-1p.pdf"), ro_target)
os.chmod(ro_target, 0o444)
failed_save(ro_dir, ro_target, "read-only target")
os.chmod(ro_target, 0o644)


# Saving onto the file another tab holds is refused, under any spelling of its path: the file stays as it
# was and the refusal is shown.
two_dir = os.path.join(v.tmpdir(), "two tabs")
os.makedirs(two_dir)
held, other = os.path.join(two_dir, "Held.pdf"), os.path.join(two_dir, "other.pdf")
shutil.copy(v.fixture("plain-3p.pdf"), held)
shutil.copy(v.fixture("single-1p.pdf"), other)
held_bytes = open(held, "rb").read()
for k, spelling in enumerate((v.winpath(held), v.winpath(held).upper(), v.winpath(two_dir) + "\\x\\..\\held.pdf")):
    png = v.shot([v.winpath(held), v.winpath(other), "--saveto", spelling], "two-tabs-%d.png" % k)
    v.check(open(held, "rb").read() == held_bytes, "%s: another tab's file was written over" % spelling)
    v.check(png and toast_shown(png), "%s: the refusal not shown" % spelling)
    v.check(not leftovers(two_dir), "%s: files left behind: %s" % (spelling, leftovers(two_dir)))


def mount_tmpfs(folder, size):
    os.makedirs(folder, exist_ok=True)
    return subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % size, "tmpfs", folder],
                          capture_output=True).returncode == 0


# A full disk: the new file cannot be written completely.
full = os.path.join(v.tmpdir(), "full")
if mount_tmpfs(full, "64k"):
    try:
        target = os.path.join(full, "doc.pdf")
        shutil.copy(v.fixture("single-1p.pdf"), target)
        with open(os.path.join(full, "filler"), "wb", buffering=0) as f:  # fill every free block
            try:
                while True:
                    f.write(b"x" * 512)
            except OSError:
                pass
        failed_save(full, target, "full disk")
    finally:
        subprocess.run(["umount", full])
else:
    print("note: cannot mount a small file system here; the full-disk case is skipped")

# A folder where no new file can be created (read-only file system).
frozen = os.path.join(v.tmpdir(), "frozen")
if mount_tmpfs(frozen, "1m"):
    try:
        target = os.path.join(frozen, "doc.pdf")
        shutil.copy(v.fixture("single-1p.pdf"), target)
        subprocess.run(["mount", "-o", "remount,ro", frozen], check=True)
        failed_save(frozen, target, "read-only folder")
    finally:
        subprocess.run(["umount", frozen])


# ---------------------------------------------------------------- files written by unit.save_tests

def out(name):
    return os.path.join(OUT, name)


if not OUT or not os.path.exists(out("plain.pdf")):
    v.fail("no files from unit.save_tests in VARNEL_SAVE_OUT=%r" % OUT)
    v.finish()

expected = {  # name: (password to read, encrypted by our writer)
    "plain.pdf": (None, False),
    "aes-x.pdf": ("x", True),
    "keeps-encryption.pdf": ("secret", False),
    "security-removed.pdf": (None, False),
    "rc4-to-aes.pdf": ("x", True),
    "thai-password.pdf": (THAI_PW, True),
    "rewrite-links-outline.pdf": (None, False),
}
for name, (pw, ours) in expected.items():
    path = out(name)
    v.check(qpdf_check(path, pw) == 0, "%s: qpdf --check failed" % name)
    v.check(pages_text(path, pw) == plain_text, "%s: pages or text differ" % name)
    if pw is None:
        v.check("File is not encrypted" in encryption(path), "%s: encrypted" % name)
    else:
        v.check(qpdf_check(path, "wrong") != 0, "%s: opens with a wrong password" % name)
        v.check(page_count(path, pw) == 3, "%s: pdfinfo -upw does not open it" % name)
    if ours:
        v.check(our_encryption(path, pw), "%s: not R4 with AESv2 (R6 with AESv3 for a non-ASCII password) for "
                "strings and streams" % name)
        v.check("algorithm:AES" in tool("pdfinfo", "-upw", pw, path)[1], "%s: pdfinfo sees no AES" % name)

# Files saved after a rewrite and after undoing it (RewriteKeepsTheProtectionOfTheFile): qpdf finds the
# protection of the source under the user and the owner password.
kept = [  # (output name, source fixture, user password, owner password)
    ("kept-owner-only", "owner-only-restricted.pdf", "", "owner"),
    ("kept-aes-user", "aes-restricted.pdf", "user", "owner"),
    ("kept-aes-owner", "aes-restricted.pdf", "user", "owner"),
    ("kept-aes256-user", "aes256-restricted.pdf", "user", "owner"),
    ("kept-aes256-owner", "aes256-restricted.pdf", "user", "owner"),
    ("kept-rc4-128", "rc4-user.pdf", "secret", "owner"),
    ("kept-rc4-40", "rc4-40-restricted.pdf", "user", "owner"),
]
for base, source, user, owner in kept:
    for name in (base + ".pdf", base + "-undone.pdf"):
        path = out(name)
        for pw in (user, owner):
            v.check(encryption(path, pw) == encryption(v.fixture(source), pw),
                    "%s: encryption under %r differs from %s:\n%s" % (name, pw, source, encryption(path, pw)))
        v.check(qpdf_check(path, user) == 0, "%s: qpdf --check failed" % name)
        v.check(pages_text(path, user) == plain_text, "%s: pages or text differ" % name)

# The encrypted save decrypts to the same stream data as the unencrypted save of the same document.
v.check(stream_data(out("aes-x.pdf"), "x") == stream_data(out("plain.pdf")),
        "decrypted streams differ from the unencrypted save")

# Outline items with levels 0, 2, 1, 0 and a link to page 3 written as a GoTo action.
doc = json2(out("rewrite-links-outline.pdf"), None, "outlines", "pages", "qpdf")
page_objs = [p["object"] for p in doc["pages"]]
tree = [(o["title"], o["destpageposfrom1"], o["dest"][1], [(k["title"], k["destpageposfrom1"]) for k in o["kids"]])
        for o in doc["outlines"]]
v.check(tree == [("One", 1, "/Fit", [("Two", 2), ("สาม", 3)]), ("Four", 3, "/XYZ", [])],
        "outline tree: %r" % tree)
objs = doc["qpdf"][1]


def value(ref):
    return objs["obj:" + ref]["value"]


root = value(objs["trailer"]["value"]["/Root"])
outline_root = value(root["/Outlines"])
first = value(outline_root["/First"])
v.check(outline_root["/Count"] == 2 and first["/Count"] == -2, "outline counts %r %r" % (outline_root, first))
links = [o["value"] for o in objs.values()
         if isinstance(o, dict) and isinstance(o.get("value"), dict) and o["value"].get("/Subtype") == "/Link"]
v.check(len(links) == 1, "%d link annotations" % len(links))
if links:
    action = links[0]["/A"]
    action = value(action) if isinstance(action, str) else action
    v.check(action.get("/S") == "/GoTo" and action.get("/D") == [page_objs[2], "/Fit"],
            "link action %r (page 3 is %s)" % (action, page_objs[2]))
    v.check("/URI" not in action, "link keeps its URI")

# ---------------------------------------------------------------- the corpus through the rewrite road

results = [line.split("|") for line in open(out("corpus.txt"), encoding="utf-8").read().splitlines()]
counts = {}
for entry in results:
    counts[entry[0]] = counts.get(entry[0], 0) + 1
    if entry[0] != "rewritten":
        continue
    name, pw = entry[1], entry[2] or None
    src, dst = os.path.join(v.CORPUS, name), out(os.path.join("corpus", name))
    v.check(page_count(dst, pw) == page_count(src, pw), "%s: page count changed" % name)
    v.check(pages_text(dst, pw) == pages_text(src, pw), "%s: text of a page changed" % name)
    # An encrypted file keeps its protection: the same under the password it was opened with.
    v.check(encryption(dst, pw) == encryption(src, pw), "%s: protection changed:\n%s" % (name, encryption(dst, pw)))
    # qpdf finds no error in the result that it does not also find in the input.
    if qpdf_check(dst, pw) == 2:
        v.check(qpdf_check(src, pw) == 2, "%s: qpdf --check fails on the rewritten file only" % name)
print("corpus through the rewrite road: %s" % ", ".join("%d %s" % (n, k) for k, n in sorted(counts.items())))
v.check(counts.get("rewritten", 0) > 0 or not os.path.isdir(v.CORPUS), "no corpus file rewritten")
v.finish()
