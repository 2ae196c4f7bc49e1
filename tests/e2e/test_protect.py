"""Protect with password: the quiet preset encrypts the next save with AES-128."""
import os
import subprocess
import varnel as v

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
v.finish()
