"""XMP metadata of encrypted files: a plain Save, a rewrite (bookmark add) and Ctrl+Z after it keep every metadata
stream, the catalogue's and a page's, decrypting to the XMP it held, under the user and the owner password, for
every encryption method (and unencrypted); with /EncryptMetadata false the metadata streams stay in the clear."""
import os
import re
import subprocess
import sys
import zlib
import varnel as v

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures"))
from metadata_fixtures import CATALOGUE_XMP, PAGE_XMP  # noqa: E402


def encryption(path, pw):
    return subprocess.run(["qpdf", "--show-encryption", "--password=" + pw, path], capture_output=True,
                          text=True).stdout




def catalogue_xmp(path, flag, pw):
    """What pdfinfo -meta prints with -upw or -opw."""
    return subprocess.run(["pdfinfo", "-meta", flag, pw, path], capture_output=True).stdout


def clear_metadata(path):
    """The data of every /Type /Metadata stream read straight from the file, without decryption, sorted."""
    data = open(path, "rb").read()
    found = []
    for m in re.finditer(rb"\d+ \d+ obj(.*?)endobj", data, re.S):
        body = m.group(1)
        head, sep, rest = body.partition(b"stream")
        if not sep or not re.search(rb"/Type\s*/Metadata", head):
            continue
        raw = re.sub(rb"\r?\n?endstream\s*$", b"", rest.lstrip(b"\r").lstrip(b"\n").rstrip())
        if b"/FlateDecode" in head:
            try:
                raw = zlib.decompress(raw)
            except zlib.error:
                pass
        found.append(raw)
    return sorted(found)


XMP = sorted([CATALOGUE_XMP, PAGE_XMP])
plain = v.fixture("metadata-2p.pdf")
own = os.path.join(v.tmpdir(), "own-aes128.pdf")  # the program's own AES-128 output, saved once more below
v.shot([v.winpath(plain), "--password", "user", "--run", "1113", "--saveto", v.winpath(own)], "own.png")
v.check(os.path.exists(own), "--run 1113: nothing saved")

METHODS = [  # name, qpdf --encrypt arguments or the file itself, user and owner password, metadata in the clear
    ("unencrypted", plain, "", "", True),
    ("rc4-40", ["user", "owner", "40"], "user", "owner", False),
    ("rc4-128", ["user", "owner", "128", "--use-aes=n"], "user", "owner", False),
    ("aes-128", ["user", "owner", "128", "--use-aes=y"], "user", "owner", False),
    ("aes-128-clear", ["user", "owner", "128", "--use-aes=y", "--cleartext-metadata"], "user", "owner", True),
    ("aes-256-r5", ["user", "owner", "256", "--force-R5"], "user", "owner", False),
    ("aes-256-r6", ["user", "owner", "256"], "user", "owner", False),
    ("aes-128-cf-object", v.fixture("metadata-aes-cfref.pdf"), "user", "owner", False),
    ("own-aes-128", own, "user", "user", False),
]
ROADS = [("save", []), ("rewrite", ["--run", "1114"]), ("undo", ["--run", "1114", "--run", "1026"])]
for name, how, user, owner, clear in METHODS:
    if isinstance(how, list):
        src = os.path.join(v.tmpdir(), name + ".pdf")
        subprocess.run(["qpdf", "--allow-weak-crypto", "--encrypt", *how, "--", plain, src], check=True)
    else:
        src = how
    if not v.check(v.metadata_streams(src, user) == XMP, "%s: the source's metadata reads wrong" % name):
        continue
    for road, steps in ROADS:
        label = "%s %s" % (name, road)
        out = os.path.join(v.tmpdir(), "%s-%s.pdf" % (name, road))
        v.shot(["--password", user, v.winpath(src), *steps, "--saveto", v.winpath(out)], "%s-%s.png" % (name, road))
        if not v.check(os.path.exists(out), "%s: nothing saved" % label):
            continue
        for pw, flag in ((user, "-upw"), (owner, "-opw")):
            v.check(v.metadata_streams(out, pw) == XMP, "%s: under %r the metadata streams are %r" %
                    (label, pw, v.metadata_streams(out, pw)))
            # This poppler decrypts metadata that /EncryptMetadata false leaves in the clear, even qpdf's.
            v.check((clear and src != plain) or CATALOGUE_XMP in catalogue_xmp(out, flag, pw), "%s: pdfinfo -meta %s prints %r" %
                    (label, flag, catalogue_xmp(out, flag, pw)[:200]))
            v.check(encryption(out, pw) == encryption(src, pw), "%s: under %r the protection is\n%s\nnot\n%s" %
                    (label, pw, encryption(out, pw), encryption(src, pw)))
        v.check((clear_metadata(out) == XMP) == clear, "%s: metadata %s in the clear" %
                (label, "not" if clear else "also"))

# Real encrypted documents with metadata: saved and rewritten, the metadata reads as before.
CORPUS = [("enc-aes128-r4-user.pdf", "asdfzxcv", "-upw"), ("enc-aes256-r6-user-restricted.pdf", "user", "-upw"),
          ("enc-aes256-r6-user-restricted.pdf", "owner", "-opw")]
for name, pw, flag in CORPUS:
    src = os.path.join(v.CORPUS, name)
    if not os.path.exists(src):
        print("skipped (no corpus file):", name)
        continue
    before = catalogue_xmp(src, flag, pw)
    for road, steps in ROADS[:2]:
        out = os.path.join(v.tmpdir(), "corpus-%s-%s-%s" % (road, pw, name))
        v.shot(["--password", pw, v.winpath(src), *steps, "--saveto", v.winpath(out)], "corpus.png")
        if v.check(os.path.exists(out), "%s %s: nothing saved" % (name, road)):
            v.check(catalogue_xmp(out, flag, pw) == before, "%s %s: pdfinfo -meta prints %r" %
                    (name, road, catalogue_xmp(out, flag, pw)[:200]))
v.finish()
