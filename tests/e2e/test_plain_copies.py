"""Plain copies of protected files hold nothing of the old protection.

AES-128, AES-256 (R6), RC4-128 and RC4-40 files made with qpdf here, a file whose /CF and /StdCF are objects of their
own (crypt-filters-apart.pdf) and the corpus' encrypted files go through Remove password, Protect (a new password:
the plain image it starts from), Split and Combine. qpdf lists every object of each result, object streams included:
no /Filter /Standard dictionary but the new one, no crypt filter dictionary but the new one's, and none of the old
dictionary's /O, /U, /OE, /UE or /Perms strings anywhere. Each result passes qpdf --check, and poppler reads the pages
it should hold with the text they had and renders them as it renders the source's."""
import json
import os
import subprocess
import varnel as v

RUN_REMOVE, RUN_PROTECT = ["--run", "1063"], ["--run", "1113"]
CHECK_VALUES = ("/O", "/U", "/OE", "/UE", "/Perms")


def objects(path, pw):
    """qpdf's JSON of every object of the file, the trailer among them; None when qpdf cannot read it."""
    p = subprocess.run(["qpdf", "--json", "--json-key=qpdf", "--password=" + pw, path], capture_output=True, text=True)
    return json.loads(p.stdout)["qpdf"][1] if p.returncode in (0, 3) else None


def walk(value):
    """Every dictionary and every string within a JSON value."""
    if isinstance(value, dict):
        yield value
        for item in value.values():
            yield from walk(item)
    elif isinstance(value, list):
        for item in value:
            yield from walk(item)
    elif isinstance(value, str):
        yield value


def encryption_dict(objs):
    ref = objs["trailer"]["value"].get("/Encrypt")
    return objs.get("obj:" + ref, {}).get("value") if ref else None


def texts(path, pw, pages):
    out = []
    for p in pages:
        args = ["pdftotext", "-f", str(p), "-l", str(p)] + (["-upw", pw] if pw else []) + [path, "-"]
        out.append(subprocess.run(args, capture_output=True, text=True).stdout.strip())
    return out


def render(path, pw, pages, name):
    """The pages rendered by poppler in grey at 30 dpi, as PGM bytes."""
    out = []
    for p in pages:
        base = os.path.join(v.tmpdir(), "%s-%d" % (name, p))
        subprocess.run(["pdftoppm", "-gray", "-r", "30", "-singlefile", "-f", str(p), "-l", str(p)] +
                       (["-upw", pw] if pw else []) + [path, base], capture_output=True)
        out.append(open(base + ".pgm", "rb").read() if os.path.exists(base + ".pgm") else None)
    return out


def check_copy(label, path, pw, old_values, source, pages):
    """A result of a protected source (`source`: the source decrypted by qpdf): `pw` opens it (None: plain); it holds
    the source's `pages`."""
    objs = objects(path, pw or "")
    if not v.check(objs is not None, "%s: qpdf cannot read the result" % label):
        return
    dicts = [d for d in walk(objs) if isinstance(d, dict)]
    standard = [d for d in dicts if d.get("/Filter") == "/Standard"]
    filters = [d for d in dicts if "/CFM" in d]
    new = encryption_dict(objs)
    if pw:
        v.check(standard == [new], "%s: encryption dictionaries %s, the trailer names %s" % (label, standard, new))
        v.check(len(filters) <= 1, "%s: crypt filter dictionaries %s" % (label, filters))
    else:
        v.check(not standard and new is None, "%s: an encryption dictionary is left: %s" % (label, standard))
        v.check(not filters, "%s: crypt filter dictionaries are left: %s" % (label, filters))
        v.check(b"/Standard" not in open(path, "rb").read(), "%s: the bytes name /Standard" % label)
    # Under the same password a new dictionary can have the old /O (R 2 to 4 make it from the passwords alone): the
    # old values are looked for everywhere else.
    strings = set(s for o in objs.values() if new is None or o.get("value") is not new
                  for s in walk(o) if isinstance(s, str))
    left = [key for key, value in old_values.items() if value in strings]
    v.check(not left, "%s: the old %s values are in the result" % (label, left))
    v.check(subprocess.run(["qpdf", "--check", "--password=" + (pw or ""), path], capture_output=True).returncode == 0,
            "%s: qpdf --check fails" % label)
    got, want = texts(path, pw, range(1, len(pages) + 1)), texts(source, None, pages)
    v.check(got == want and all(want), "%s: pages read %s, not %s" % (label, got, want))
    v.check(render(path, pw, range(1, len(pages) + 1), label) == render(source, None, pages, label + "-src"),
            "%s: poppler renders the pages differently" % label)


def old_check_values(path, pw):
    objs = objects(path, pw)
    enc = encryption_dict(objs) if objs else None
    return {key: enc[key] for key in CHECK_VALUES if key in enc} if enc else {}


def saved(label, args, pw):
    out = os.path.join(v.tmpdir(), label + ".pdf")
    v.shot((["--password", pw] if pw else []) + args + ["--saveto", v.winpath(out)], label + ".png")
    return out if v.check(os.path.exists(out), "%s: nothing saved" % label) else None


plain = v.fixture("plain-3p.pdf")
SOURCES = []  # (name, path, the password it is opened with, whether it opens without one)
for name, args, pw in [("aes128", ["user", "owner", "128", "--use-aes=y"], "user"),
                       ("aes256", ["user", "owner", "256"], "user"),
                       ("rc4-128", ["user", "owner", "128", "--use-aes=n"], "user"),
                       ("rc4-40", ["user", "owner", "40"], "owner"),
                       ("owner-only", ["", "owner", "128", "--use-aes=y"], "owner")]:
    path = os.path.join(v.tmpdir(), name + ".pdf")
    subprocess.run(["qpdf", "--allow-weak-crypto", "--encrypt", *args, "--", plain, path], check=True)
    SOURCES.append((name, path, pw, not args[0]))
SOURCES.append(("apart", v.fixture("crypt-filters-apart.pdf"), "user", False))
for name, pw, open_plain in [("enc-rc4-40-r2-user.pdf", "asdfzxcv", False),
                             ("enc-rc4-128-r3-user.pdf", "openpassword", False),
                             ("enc-rc4-128-r4-owner-only.pdf", "", True),
                             ("enc-aes128-r4-user.pdf", "asdfzxcv", False),
                             ("enc-aes256-r6-user-restricted.pdf", "owner", False)]:
    path = os.path.join(v.CORPUS, name)
    if os.path.exists(path):
        SOURCES.append((name[:-4], path, pw, open_plain))
    else:
        print("skipped (no corpus file):", name)

for name, src, pw, open_plain in SOURCES:
    old = old_check_values(src, pw)
    if not v.check(len(old) >= 2, "%s: qpdf reads no /O and /U in the source" % name):
        continue
    count = int(subprocess.run(["qpdf", "--show-npages", "--password=" + pw, src], capture_output=True,
                               text=True).stdout or 0)
    clear = os.path.join(v.tmpdir(), name + "-decrypted.pdf")
    subprocess.run(["qpdf", "--decrypt", "--password=" + pw, src, clear], capture_output=True)
    every = list(range(1, count + 1))
    out = saved(name + "-remove", [v.winpath(src), *RUN_REMOVE], pw)
    if out:
        check_copy(name + " remove", out, None, old, clear, every)
    # Protect takes the preset password, which is the one the file was opened with (none: nothing to protect with).
    out = saved(name + "-protect", [v.winpath(src), *RUN_PROTECT], pw) if pw else None
    if out:
        check_copy(name + " protect", out, pw, old, clear, every)
    folder = os.path.join(v.tmpdir(), name + "-split")
    os.makedirs(folder)
    groups = [[1], every[1:]] if count > 1 else [[1]]
    ranges = ", ".join(str(g[0]) if len(g) == 1 else "%d-%d" % (g[0], g[-1]) for g in groups)
    v.shot((["--password", pw] if pw else []) + [v.winpath(src), "--split", "1|%s|%s" % (ranges, v.winpath(folder))],
           name + "-split.png")
    parts = sorted(f for f in os.listdir(folder) if f.endswith(".pdf"))
    if v.check(len(parts) == len(groups), "%s split: files %s" % (name, parts)):
        for part, want in zip(parts, groups):
            check_copy("%s split %s" % (name, part), os.path.join(folder, part), None, old, clear, want)
    # Combine opens the files it is given without a password: a file that opens so is copied.
    if open_plain:
        out = os.path.join(v.tmpdir(), name + "-combined.pdf")
        png = os.path.join(v.tmpdir(), name + "-combined.png")
        v.run(["--shot", v.winpath(png), "--saveto", v.winpath(out), "--convert", v.winpath(src)])
        if v.check(os.path.exists(out), "%s combine: nothing saved" % name):
            check_copy(name + " combine", out, None, old, clear, every)
v.finish()
