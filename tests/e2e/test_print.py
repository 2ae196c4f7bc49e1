"""Printing: --print without and with printers (Wine's PostScript driver as stand-ins), and the live dialog."""
import os
import re
import subprocess
import varnel as v

TOOL = os.path.join(os.path.dirname(v.PROBE), "standin_printer.exe")
SETTINGS = r"HKCU\Software\VarnelDesk\Settings"


def fixture(name):
    return v.winpath(v.fixture(name))


def printers(*args):
    p = subprocess.run([v.WINE, TOOL, *args], capture_output=True, timeout=120)
    return p.returncode == 0


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def folder(name):
    path = os.path.join(v.tmpdir(), name)
    os.makedirs(path, exist_ok=True)
    return path


def toast_shown(png):
    """A dark toast at the bottom centre of the page view (with or without the tool pane)."""
    w, h = v.image_size(png)
    return min(v.mean(png, "60x16+%d+%d" % (cx - 30, h - 30 - 52)) for cx in ((w - 44) // 2, (w + 216) // 2)) < 0.45


def last_printer():
    p = subprocess.run([v.WINE, "reg", "query", SETTINGS, "/v", "LastPrinter"], capture_output=True, timeout=60)
    m = re.search(rb"LastPrinter\s+REG_SZ\s+([^\r\n]*)", p.stdout)
    return m.group(1).decode() if m else None


def set_last_printer(name):
    subprocess.run([v.WINE, "reg", "add", SETTINGS, "/v", "LastPrinter", "/d", name, "/f"], capture_output=True,
                   timeout=60)


# ---- Without printers: the prefix of the other tests ----
printers("remove")
bare = folder("bare")
out = os.path.join(bare, "o.ps")
v.shot([fixture("plain-3p.pdf"), "--print", v.winpath(out)], "bare.png")
got = read(out + ".log")
v.check(got is not None and re.fullmatch(rb"PRINT FAILED: CreateDC \(\d+\)", got), "no printer: log holds %r" % got)
v.check(not os.path.exists(out), "no printer: an output file was written")
os.remove(out + ".log") if got is not None else None
v.shot(["--print", v.winpath(out)], "bare-nodoc.png")
v.check(not os.path.exists(out + ".log"), "--print without a document wrote a log")
png = v.shot([fixture("plain-3p.pdf"), "--run", "1003"], "bare-dialog.png")
v.check(png is not None and toast_shown(png), "Print without printers shows no error")

# ---- With the stand-in printers ----
# Each printer prints into a file of its own without asking for a name; the second is the default one.
first_port, second_port = os.path.join(folder("ports"), "first.ps"), os.path.join(folder("ports"), "second.ps")
if v.check(printers("add", first_port, second_port), "the stand-in printers could not be added"):
    try:
        work = folder("printed")
        cases = [
            # document, --printmode, %%Page: count, text the PostScript must hold
            ("print-10p.pdf", "nup4", 3, None),
            ("print-5p.pdf", "booklet", 4, b"sides=two-sided-short-edge"),
            ("print-5p.pdf", "odd", 3, None),
            ("print-20p.pdf", "nup20", 2, None),
            ("print-7p.pdf", "nup2 rev border gray", 4, None),
            ("landscape-2p.pdf", "", 2, b"-90 rotate"),
        ]
        for k, (doc, mode, sides, needle) in enumerate(cases):
            out = os.path.join(work, "out%d.ps" % k)
            args = [fixture(doc), "--print", v.winpath(out)]
            if mode:
                args += ["--printmode", mode]
            png = v.shot(args, "print%d.png" % k)
            log = read(out + ".log")
            v.check(log == b"PRINT OK ", "%s %s: log holds %r" % (doc, mode, log))
            ps = read(out) or b""
            v.check(ps.startswith(b"%!PS"), "%s %s: no PostScript written" % (doc, mode))
            v.check(ps.count(b"%%Page: ") == sides,
                    "%s %s: %d sides, expected %d" % (doc, mode, ps.count(b"%%Page: "), sides))
            if needle:
                v.check(needle in ps, "%s %s: %r missing" % (doc, mode, needle))
            v.check(png is not None and toast_shown(png), "%s %s: the result is not on screen" % (doc, mode))

        # The live dialog: found by the probe, Esc prints nothing, Print remembers the printer.
        set_last_printer("nobody")
        for key, remembered, sides in (("27", "nobody", 0), ("13", "Varnel Test Printer", 3)):
            p = v.start([fixture("plain-3p.pdf"), "--run", "1003"])
            try:
                rc, _ = v.probe("wait", "VarnelPrint", "1", "40000")
                if v.check(rc == 0, "the print dialog did not open"):
                    v.check(v.probe("title", "VarnelPrint")[1] == "Print", "dialog title")
                    size = v.probe("size", "VarnelPrint")[1]
                    v.check(size == "980 700", "dialog client size %r" % size)
                    v.probe("key", "VarnelPrint", key)
                    v.check(v.wait_for(lambda: v.probe("count", "VarnelPrint")[1] == "0", 60),
                            "key %s did not end the dialog" % key)
                    v.wait_for(lambda: (read(second_port) or b"").count(b"%%Page: ") >= sides, 30)
                    got = (read(second_port) or b"").count(b"%%Page: ")
                    v.check(got == sides, "key %s: %d sides printed, expected %d" % (key, got, sides))
                    v.check(last_printer() == remembered, "key %s: LastPrinter is %r" % (key, last_printer()))
            finally:
                v.probe("close", "VarnelDeskMain")
                try:
                    p.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    p.kill()
    finally:
        printers("remove")
        subprocess.run([v.WINE, "reg", "delete", SETTINGS, "/v", "LastPrinter", "/f"], capture_output=True,
                       timeout=60)

v.finish()
