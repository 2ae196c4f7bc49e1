"""pdf.js as a third reader: opens a file with a password as typed and gives its page count and page 1's text."""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))


def pdfjs_dir():
    d = os.environ.get("VARNEL_PDFJS_DIR") or os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "varneldesk", "pdfjs-dist-4.10.38")
    if not os.path.exists(os.path.join(d, "legacy", "build", "pdf.mjs")):
        script = os.path.join(HERE, "..", "..", "scripts", "fetch-pdfjs.sh")
        d = subprocess.run(["bash", script], capture_output=True, text=True, check=True).stdout.split()[-1]
    return d


def pdfjs_open(path, pw):
    """'pages N: text of page 1', or the error pdf.js gave."""
    return subprocess.run(["node", os.path.join(HERE, "pdfjs_open.mjs"), pdfjs_dir(), path, pw],
                          capture_output=True, text=True).stdout
