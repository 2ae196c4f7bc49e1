"""Automation options: result files byte for byte, the order of the steps, actions, and a quiet registry."""
import os
import re
import subprocess
import varnel as v

DOC = v.winpath(v.fixture("plain-3p.pdf"))


def folder(name):
    path = os.path.join(v.tmpdir(), name)
    os.makedirs(path, exist_ok=True)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def differing_pixels(a, b):
    p = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], capture_output=True, text=True)
    return int(float(p.stderr.split()[0]))


def toast_shown(png):
    """A dark toast at the bottom centre of the page view (with or without the tool pane)."""
    w, h = v.image_size(png)
    return min(v.mean(png, "60x16+%d+%d" % (cx - 30, h - 30 - 52)) for cx in ((w - 44) // 2, (w + 216) // 2)) < 0.45


def export_hkcu():
    path = os.path.join(v.tmpdir(), "hkcu.reg")
    subprocess.run([v.WINE, "reg", "export", "HKCU", v.winpath(path), "/y"], capture_output=True, timeout=60)
    return read(path)


# --split: the result file, byte for byte (UTF-8), for the errors that can be reported now.
split_dir = folder("แยก ไฟล์")
wdir = v.winpath(split_dir)
log = os.path.join(split_dir, "split.log")
split_cases = [
    # arguments, expected bytes of split.log (None: no file; a pattern: bytes matching it)
    ([DOC, "--split", "1|" + wdir], ("ERROR: Invalid page range: 1|" + wdir).encode()),
    ([DOC, "--lang", "th", "--split", "2|" + wdir], ("ERROR: ช่วงหน้าไม่ถูกต้อง: 2|" + wdir).encode()),
    ([DOC, "--split", "0|1|" + wdir], re.compile(rb"SPLIT \d+|ERROR: .+", re.S)),
    (["--split", "0|1|" + wdir], None),  # no document
]
for args, want in split_cases:
    if os.path.exists(log):
        os.remove(log)
    png = v.shot(args, "split.png")
    v.check(png is not None, "%s: no screenshot" % args)
    got = read(log) if os.path.exists(log) else None
    if isinstance(want, re.Pattern):
        v.check(got is not None and want.fullmatch(got), "%s: split.log holds %r" % (args[1:], got))
    else:
        v.check(got == want, "%s: split.log holds %r, expected %r" % (args[1:], got, want))

# Without a folder the error is the toast; no split.log is written anywhere it could go.
plain = v.shot([DOC], "plain.png")
no_folder = v.shot([DOC, "--split", "1-3"], "nofolder.png")
if v.check(plain and no_folder, "no screenshots for the toast check"):
    v.check(not toast_shown(plain), "a toast without any error")
    v.check(toast_shown(no_folder), "--split without separators shows no toast")

# --print: the log beside the output file, and the toast; nothing without a document.
print_dir = folder("print")
out = os.path.join(print_dir, "out.pdf")
png = v.shot([DOC, "--print", v.winpath(out), "--printmode", "nup4gray"], "print.png")
got = read(out + ".log") if os.path.exists(out + ".log") else None
v.check(got is not None and re.fullmatch(rb"PRINT OK .*|PRINT FAILED: .+", got, re.S), "print log holds %r" % got)
v.check(png is not None and toast_shown(png), "the print result is not on screen")
if os.path.exists(out + ".log"):
    os.remove(out + ".log")
v.shot(["--print", v.winpath(out)], "print-nodoc.png")
v.check(not os.path.exists(out + ".log"), "--print without a document wrote a log")

# Order of the steps: save, print and split all write the same file; the last step's text stays.
order_dir = folder("order")
target = os.path.join(order_dir, "split.log")
wtarget = v.winpath(target)
order_cases = [
    ([DOC, "--saveto", wtarget, "--print", wtarget[:-4]], rb"PRINT (OK |FAILED: ).*"),
    ([DOC, "--saveto", wtarget, "--print", wtarget[:-4], "--split", "1|" + v.winpath(order_dir)],
     rb"ERROR: Invalid page range: .*"),
    ([DOC, "--split", "1|" + v.winpath(order_dir), "--print", wtarget[:-4], "--saveto", wtarget],
     rb"ERROR: Invalid page range: .*"),  # the order on the command line does not matter
]
for args, want in order_cases:
    if os.path.exists(target):
        os.remove(target)
    png = v.shot(args, "order.png")
    got = read(target) if os.path.exists(target) else b""
    v.check(re.fullmatch(want, got, re.S), "%s: the last step left %r" % (args[1:], got[:60]))
    v.check(png is not None, "%s: no screenshot after the other steps" % args[1:])

# Actions reach the dispatcher and the keyboard handler: the next page by command and by key, and back.
base = v.shot([DOC], "base.png")
cmd = v.shot([DOC, "--run", "1008"], "cmd.png")
key = v.shot([DOC, "--key", "34"], "key.png")
back = v.shot([DOC, "--key", "34", "--key", "33"], "back.png")
if v.check(base and cmd and key and back, "missing action screenshots"):
    v.check(differing_pixels(base, cmd) > 1000, "--run 1008 did not turn the page")
    v.check(differing_pixels(base, key) > 1000, "--key 34 (Page Down) did not move the view")
    v.check(differing_pixels(base, back) == 0, "--key 34 --key 33 did not come back")

# Every option runs to the end and exits 0, also with codes that name no list entry.
for args in (["--demo"], ["--tap", "300,400"], ["--dbl", "300,400"], ["--drag", "100,100,160,40"],
             ["--type", "abc"], ["--find", "Page"], ["--run", "-1108"], ["--run", "50000007,60000003,80000009"],
             ["--mergetest", DOC + "|" + DOC], ["--pick", "x", "--password", "p", "--compare", DOC, "--prefs", "2"]):
    v.check(v.shot([DOC, *args], "opt.png") is not None, "%s: no screenshot" % args)
v.check(v.shot(["--demo", "--mergetest", DOC], "nodoc.png") is not None, "steps without a document")

# A screenshot run leaves the registry as it was.
before = export_hkcu()
v.shot([DOC, "--demo", "--run", "1008", "--print", v.winpath(out), "--split", "0|1|" + wdir], "quiet.png")
v.check(export_hkcu() == before, "a --shot run changed the registry")
v.finish()
