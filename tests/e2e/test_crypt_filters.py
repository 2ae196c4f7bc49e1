"""Streams under crypt filters of their own, checked with qpdf and poppler.

Attachments encrypted on their own (/StmF and /StrF /Identity, /EFF /StdCF): after Remove password and after Protect
every attachment extracts whole; a plain save and a bookmark add keep them under the file's own protection; a file
whose attachments need a password that was never given keeps its protection, attachments and all.
Streams left in the clear by an /Identity crypt filter (the catalogue's XMP, page contents) in AES and RC4 files:
through a plain save, a bookmark add, Remove password and Protect, qpdf reads the XMP and poppler renders the pages
as it renders the original. A page under a crypt filter that PDFium does not apply opens read-only and is saved
as it was stored.
What a save cannot keep as PDFium reads it: attachments under an /EFF of another method than the file's filter
(one an embedded file only by its file specification), and attachments in generation 1, whose keys depend on
it, keep what they hold through a plain save (decrypted here from the saved bytes, as qpdf applies no /EFF) and
Remove password (qpdf); where their key is not known the file opens read-only and is saved as it was. Page
contents whose filter parameters stand in an array object of their own keep their text through Remove password
and Protect."""
import json
import os
import re
import subprocess
import sys
import zlib
import varnel as v

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from crypt_fixtures import (EXTRA, NOTES, PREDICTED_TEXT, TABLE, XMP, attachments_only_scheme,  # noqa: E402
                            eff_scheme)

RUN_REMOVE, RUN_PROTECT, RUN_BOOKMARK = ["--run", "1063"], ["--run", "1113"], ["--run", "1114"]


def qpdf(*args):
    return subprocess.run(["qpdf", *args], capture_output=True)


def attachment(path, name, pw=""):
    p = qpdf("--password=" + pw, "--show-attachment=" + name, path)
    return p.stdout if p.returncode in (0, 3) else None


def encryption(path, pw):
    return qpdf("--show-encryption", "--password=" + pw, path).stdout.decode()




def render(path, pw, name):
    """Both pages rendered by poppler in grey at 40 dpi, as PGM bytes."""
    base = os.path.join(v.tmpdir(), name)
    subprocess.run(["pdftoppm", "-gray", "-r", "40", "-upw", pw, path, base], capture_output=True)
    return [open(base + "-%d.pgm" % i, "rb").read() if os.path.exists(base + "-%d.pgm" % i) else None for i in (1, 2)]


def decrypted(path, pw):
    """The file decrypted by qpdf with its streams uncompressed."""
    out = path + ".plain.pdf"
    qpdf("--password=" + pw, "--decrypt", "--object-streams=disable", "--stream-data=uncompress", path, out)
    return open(out, "rb").read() if os.path.exists(out) else b""


def stored_attachment(path, name, scheme, filter_name, pw):
    """An attachment of a file that keeps its protection, decrypted here from the file's bytes with the fixture's
    key under the named filter, for the number and generation the file's cross-reference table gives its stream."""
    p = qpdf("--json=2", "--json-key=attachments", "--password=" + pw, path)
    try:
        ref = json.loads(p.stdout)["attachments"][name]["preferredcontents"]
    except (ValueError, KeyError):
        return None
    num, gen = (int(x) for x in ref.split()[:2])
    entry = re.search(rb"^%d/%d: uncompressed; offset = (\d+)$" % (num, gen),
                      qpdf("--show-xref", "--password=" + pw, path).stdout, re.M)
    if not entry:
        return None
    data = open(path, "rb").read()
    at = int(entry.group(1))
    start = data.index(b"stream", at)
    length = re.search(rb"/Length (\d+)", data[at:start])
    start += 6
    start += 2 if data[start:start + 2] == b"\r\n" else 1
    return scheme.decrypt(filter_name, num, data[start:start + int(length.group(1))], gen) if length else None


def saved(label, args, pw=None):
    out = os.path.join(v.tmpdir(), label + ".pdf")
    v.shot((["--password", pw] if pw else []) + args + ["--saveto", v.winpath(out)], label + ".png")
    return out if v.check(os.path.exists(out), "%s: nothing saved" % label) else None


# ---------------------------------------------------------------- attachments encrypted on their own

ATTACHMENTS = {"notes.txt": NOTES, "table.csv": TABLE, "extra.txt": EXTRA}
for name in ("attach-only-aes256.pdf", "attach-only-aes128.pdf"):
    src = v.fixture(name)
    v.check(attachment(src, "notes.txt") == NOTES, "%s: qpdf does not read the source's notes.txt" % name)
    for road, steps, pw, encrypted in (("remove", RUN_REMOVE, None, False), ("protect", RUN_PROTECT, "new pw", True)):
        label = "%s-%s" % (name[:-4], road)
        out = saved(label, [v.winpath(src), *steps], pw)
        if not out:
            continue
        for file, data in ATTACHMENTS.items():
            got = attachment(out, file, pw or "")
            v.check(got == data, "%s: %s extracts as %r" % (label, file, (got or b"")[:60]))
        enc = encryption(out, pw or "")
        v.check(("AESv2" in enc) if encrypted else ("File is not encrypted" in enc), "%s: %s" % (label, enc))
        v.check(b"/Crypt" not in open(out, "rb").read(), "%s: a /Crypt filter is left" % label)
        v.check(qpdf("--check", "--password=" + (pw or ""), out).returncode == 0, "%s: qpdf --check fails" % label)
    # The file's own protection kept: the attachments still open with it, so qpdf reads notes.txt.
    for road, steps in (("save", []), ("bookmark", RUN_BOOKMARK)):
        label = "%s-%s" % (name[:-4], road)
        out = saved(label, [v.winpath(src), *steps])
        if out:
            v.check(attachment(out, "notes.txt") == NOTES, "%s: notes.txt reads %r" % (label, attachment(out, "notes.txt")))
            v.check(encryption(out, "owner") == encryption(src, "owner"), "%s: the protection changed" % label)

# Without the password the attachments need, Remove password refuses: the file saved after it keeps its protection.
locked = v.fixture("attach-only-locked.pdf")
out = saved("locked-remove", [v.winpath(locked), *RUN_REMOVE])
if out:
    v.check(encryption(out, "secret") == encryption(locked, "secret"), "locked: the protection changed")
    v.check(attachment(out, "notes.txt", "secret") == NOTES, "locked: notes.txt no longer opens with its password")

# ---------------------------------------------------------------- streams left in the clear

for name in ("crypt-identity-aes128.pdf", "crypt-identity-aes256.pdf", "crypt-identity-rc4.pdf"):
    src = v.fixture(name)
    before = render(src, "user", name[:-4] + "-src")
    if not v.check(v.metadata_streams(src, "user") == [XMP] and None not in before, "%s: the source reads wrong" % name):
        continue
    # Protect takes the preset password, which here is also the one the file opens with.
    for road, steps in (("save", []), ("bookmark", RUN_BOOKMARK), ("remove", RUN_REMOVE), ("protect", RUN_PROTECT)):
        label = "%s-%s" % (name[:-4], road)
        out = saved(label, [v.winpath(src), *steps], "user")
        if not out:
            continue
        v.check(v.metadata_streams(out, "user") == [XMP], "%s: the XMP reads %r" % (label, v.metadata_streams(out, "user")))
        after = render(out, "user", label)
        v.check(after == before, "%s: poppler renders the pages differently" % label)
        v.check(qpdf("--check", "--password=user", out).returncode == 0, "%s: qpdf --check fails" % label)

# ---------------------------------------------------------------- a page under another crypt filter

# /AltCF encrypts as the document's own filter does: the page reads and can be changed.
out = saved("same-method-bookmark", [v.winpath(v.fixture("crypt-same-method.pdf")), *RUN_BOOKMARK], "user")
if out:
    d = decrypted(out, "user")
    v.check(b"(Own filter page) Tj" in d and b"/Outlines" in d, "same method: page or bookmark missing")
# /RC4CF is not applied by PDFium: the file opens read-only (the bookmark is refused) and keeps the page as stored.
other = v.fixture("crypt-other-method.pdf")
png = v.shot(["--password", "user", v.winpath(other)], "other-method.png")
v.check(png is not None, "other method: no screenshot")
out = saved("other-method-bookmark", [v.winpath(other), *RUN_BOOKMARK], "user")
if out:
    d = decrypted(out, "user")
    v.check(b"(Own filter page) Tj" in d, "other method: the page's content is lost")
    v.check(b"/Outlines" not in d, "other method: a bookmark was added to a read-only document")
# ---------------------------------------------------------------- what a save cannot keep as PDFium reads it

# Each attachment with the filter its stream is under: notes.txt names its own, the others are under /EFF.
APART = [
    ("crypt-eff-untyped.pdf", eff_scheme(), "user", {"table.csv": ("EffCF", TABLE), "extra.txt": ("EffCF", EXTRA)}),
    ("crypt-eff-gen1.pdf", eff_scheme(), "user", {"table.csv": ("EffCF", TABLE), "extra.txt": ("EffCF", EXTRA)}),
    ("attach-only-gen1.pdf", attachments_only_scheme(), "",
     {"notes.txt": ("StdCF", NOTES), "table.csv": ("StdCF", TABLE), "extra.txt": ("StdCF", EXTRA)}),
]


def protected_attachment(path, file, scheme, pw, filter_name):
    got = stored_attachment(path, file, scheme, filter_name, pw)
    return zlib.decompress(got) if got and file == "notes.txt" else got


for name, scheme, pw, files in APART:
    src = v.fixture(name)
    for file, (filter_name, data) in files.items():
        got = protected_attachment(src, file, scheme, pw, filter_name)
        v.check(got == data, "%s: the source's %s reads %r" % (name, file, (got or b"")[:60]))
    for road, steps in (("save", []), ("remove", RUN_REMOVE)):
        label = "%s-%s" % (name[:-4], road)
        out = saved(label, [v.winpath(src), *steps], pw or None)
        if not out:
            continue
        for file, (filter_name, data) in files.items():
            got = protected_attachment(out, file, scheme, pw, filter_name) if road == "save" else attachment(out, file)
            v.check(got == data, "%s: %s reads %r" % (label, file, (got or b"")[:60]))
        if road == "save":
            v.check(encryption(out, "owner") == encryption(src, "owner"), "%s: the protection changed" % label)
        else:
            v.check("File is not encrypted" in encryption(out, ""), "%s: still encrypted" % label)
        v.check(qpdf("--check", "--password=" + pw, out).returncode == 0, "%s: qpdf --check fails" % label)

# In generation 1 under a password never given, the attachments cannot be encrypted again for the generation a
# save writes: the file opens read-only (the bar says why), and whatever is asked of it, it is saved as it was.
locked = v.fixture("attach-only-gen1-locked.pdf")
v.check(v.shot([v.winpath(locked)], "gen1-locked.png") is not None, "gen1 locked: no screenshot")
for road, steps in (("save", []), ("remove", RUN_REMOVE)):
    out = saved("gen1-locked-" + road, [v.winpath(locked), *steps])
    if out:
        v.check(open(out, "rb").read() == open(locked, "rb").read(), "gen1 locked %s: not saved as it was" % road)

# Filter parameters in an array object of their own stay with their filters when the /Crypt filter goes.
src = v.fixture("crypt-parms-indirect.pdf")
for road, steps in (("remove", RUN_REMOVE), ("protect", RUN_PROTECT)):
    label = "parms-indirect-" + road
    out = saved(label, [v.winpath(src), *steps], "user")
    if not out:
        continue
    text = subprocess.run(["pdftotext", "-upw", "user", out, "-"], capture_output=True).stdout
    for words in PREDICTED_TEXT:
        v.check(words in text, "%s: poppler does not read %r in %r" % (label, words, text[:200]))
    v.check(b"/Crypt" not in open(out, "rb").read(), "%s: a /Crypt filter is left" % label)
    v.check(qpdf("--check", "--password=user", out).returncode == 0, "%s: qpdf --check fails" % label)
v.finish()
