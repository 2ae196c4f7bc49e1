"""Files that came with object streams are saved with them: real documents saved unchanged, after Rotate all,
split and protected with a password, each against qpdf's rewrite of the same input in the same run; a PDF 1.4
file stays without them and keeps its version, and PDF 2.0 files keep theirs."""
import os
import subprocess
import varnel as v
from pdfjs import pdfjs_open

# Within this share of qpdf's rewrite of the same input with the same change.
SLACK = 1.05


def tool(*args):
    p = subprocess.run(list(args), capture_output=True)
    return p.returncode, p.stdout.decode("utf-8", "replace") + p.stderr.decode("utf-8", "replace")


def pw_args(pw, flag):
    return [flag + pw] if pw is not None and flag.endswith("=") else ([flag, pw] if pw is not None else [])


def text(path, pw=None):
    rc, out = tool("pdftotext", "-q", *pw_args(pw, "-upw"), path, "-")
    return out if rc == 0 else None


def pages(path, pw=None):
    rc, out = tool("qpdf", "--show-npages", *pw_args(pw, "--password="), path)
    return int(out.split()[0]) if rc == 0 else -1


def check_clean(path, pw=None):
    rc, out = tool("qpdf", "--check", *pw_args(pw, "--password="), path)
    return rc == 0 and "No syntax or stream encoding errors" in out


def object_streams(path, pw=None):
    """How many object streams qpdf finds in the file."""
    rc, out = tool("qpdf", "--show-xref", *pw_args(pw, "--password="), path)
    return len({line.split("stream = ")[1].split(",")[0] for line in out.splitlines()
                if "compressed; stream = " in line})


def header(path):
    with open(path, "rb") as f:
        return f.read(8).decode("latin-1")


def encryption(path, pw):
    return tool("qpdf", "--show-encryption", "--password=" + pw, path)[1]


def corpus(name):
    path = os.path.join(v.CORPUS, name)
    if not os.path.exists(path):
        print("skipped (no corpus file):", name)
        return None
    return path


def compare(label, ours, ref, src, pw=None, ref_text=None):
    """Our file against qpdf's: size, a clean check, the pages and text of the input; prints the figures."""
    size, ref_size = os.path.getsize(ours), os.path.getsize(ref)
    print("%s: %d bytes, qpdf %d bytes (%.3fx), input %d bytes, %d object streams"
          % (label, size, ref_size, size / ref_size, os.path.getsize(src), object_streams(ours, pw)))
    v.check(size <= SLACK * ref_size, "%s: %d bytes, more than %.2fx qpdf's %d" % (label, size, SLACK, ref_size))
    v.check(check_clean(ours, pw), "%s: qpdf --check is not clean" % label)
    v.check(object_streams(ours, pw) > 0, "%s: written without object streams" % label)
    v.check(header(ours) >= "%PDF-1.5", "%s: header %r" % (label, header(ours)))
    v.check(pages(ours, pw) == pages(src), "%s: %d pages, not %d" % (label, pages(ours, pw), pages(src)))
    want = ref_text if ref_text is not None else text(src)
    v.check(text(ours, pw) == want, "%s: the text changed" % label)


def saved(src, name, run=None, pw=None):
    out = os.path.join(v.tmpdir(), name)
    args = (["--password", pw] if pw else []) + [v.winpath(src)] + (["--run", run] if run else [])
    v.run(args + ["--saveto", v.winpath(out), "--shot", v.winpath(out + ".png")], timeout=600)
    return out if v.check(os.path.exists(out), "%s: nothing saved" % name) else None


def qpdf(name, *args):
    out = os.path.join(v.tmpdir(), "qpdf-" + name)
    subprocess.run(["qpdf", *args, out], check=True)
    return out


# Saved with no change.
for name in ("bench-text-outline-links-2415p.pdf", "outline-links-xrefstream-113p.pdf",
             "thai-truetype-outline-links-5p.pdf", "simple-text-1p.pdf"):
    src = corpus(name)
    if src and (out := saved(src, "saved-" + name)):
        compare(name, out, qpdf(name, src), src)

# Rotate all, against qpdf turning every page by the same quarter.
manual = corpus("bench-text-outline-links-2415p.pdf")
if manual and (out := saved(manual, "rotated.pdf", run="1048")):
    ref = qpdf("rotated.pdf", "--rotate=+90", manual)
    compare("Rotate all", out, ref, manual, ref_text=text(ref))
    rotations = {line.split()[-1] for line in tool("pdfinfo", "-f", "1", "-l", "40", out)[1].splitlines()
                 if " rot:" in line}
    v.check(rotations == {"90"}, "Rotate all: pages turned by %s" % sorted(rotations))

# A file without object streams stays without them, with its version.
old = corpus("bench-deep-outline-pdf14-983p.pdf")
if old and (out := saved(old, "pdf14.pdf")):
    v.check(header(out) == "%PDF-1.4", "PDF 1.4 file saved as %r" % header(out))
    v.check(object_streams(out) == 0, "PDF 1.4 file saved with object streams")
    v.check(b"/ObjStm" not in open(out, "rb").read(), "PDF 1.4 file saved with an object stream")
    v.check(check_clean(out), "PDF 1.4 file: qpdf --check is not clean")
    v.check(pages(out) == 983, "PDF 1.4 file: %d pages" % pages(out))

# PDF 2.0 files keep their version, saved unchanged and after Rotate all: with object streams, and protected with
# AES-256 and opened with the password, too.
for name, pw in (("version-2.0.pdf", None), ("version-2.0-objstm.pdf", None), ("version-2.0-aes256.pdf", "secret")):
    for label, run in (("saved", None), ("rotated", "1048")):
        out = saved(v.fixture(name), "%s-%s" % (label, name), run=run, pw=pw)
        if not out:
            continue
        said = tool("qpdf", "--check", *pw_args(pw, "--password="), out)[1]
        v.check("PDF Version: 2.0\n" in said and check_clean(out, pw),
                "%s %s: qpdf says %r" % (label, name, said[:300]))
        info = tool("pdfinfo", *pw_args(pw, "-upw"), out)[1]
        v.check(any(line.split() == ["PDF", "version:", "2.0"] for line in info.splitlines()),
                "%s %s: pdfinfo says %r" % (label, name, info[-300:]))
        v.check(pages(out, pw) == 3, "%s %s: %d pages" % (label, name, pages(out, pw)))
        v.check((object_streams(out, pw) > 0) == ("objstm" in name), "%s %s: object streams changed" % (label, name))

# Protected with a password: the object streams are encrypted as streams, the file opens with the password in
# qpdf and poppler, and its protection is the one our writer gives (AES-128, every permission).
for name in ("outline-links-xrefstream-113p.pdf", "bench-text-outline-links-2415p.pdf"):
    src = corpus(name)
    if not src or not (out := saved(src, "protected-" + name, run="1113", pw="pw 1")):
        continue
    ref = qpdf("protected-" + name, "--encrypt", "pw 1", "pw 1", "128", "--use-aes=y", "--", src)
    compare("protected " + name, out, ref, src, pw="pw 1")
    v.check(pages(out) == -1 and text(out) is None, "protected %s: opens without the password" % name)
    opened = pdfjs_open(out, "pw 1")
    v.check(any(line.startswith("pages %d:" % pages(src)) for line in opened.splitlines()),
            "protected %s: pdf.js gives %r" % (name, opened[-300:]))
    v.check(encryption(out, "pw 1") == encryption(ref, "pw 1"),
            "protected %s: protection\n%s\nnot\n%s" % (name, encryption(out, "pw 1"), encryption(ref, "pw 1")))

# Split keeps them in every part.
short = corpus("outline-links-xrefstream-113p.pdf")
if short:
    folder = os.path.join(v.tmpdir(), "parts")
    os.makedirs(folder)
    v.run([v.winpath(short), "--split", "0|10|" + v.winpath(folder), "--shot", v.winpath(folder + ".png")], timeout=600)
    parts = sorted(n for n in os.listdir(folder) if n.endswith(".pdf"))
    v.check(len(parts) == 12, "split into %d parts" % len(parts))
    for part in parts[:3]:
        path = os.path.join(folder, part)
        v.check(check_clean(path) and object_streams(path) > 0, "part %s: not clean or without object streams" % part)

v.finish()
