"""Reduce file size (quiet mode: Medium) against qpdf and Ghostscript, on four image and text documents.

Each run times, one after the other on the same document:
  VarnelDesk  <doc> --run 1112 --saveto out.pdf --shot s.png   (process start to exit, under Wine)
  qpdf        --recompress-flate --compression-level=9 --object-streams=generate <doc> out.pdf
  Ghostscript pdfwrite -dPDFSETTINGS=/ebook
and VarnelDesk opening the document alone (--shot), the fixed cost inside its time, and once, untimed,
VarnelDesk saving the document unchanged (--saveto without --run): the file a refused reduction still saves. The
table shows median wall times, each output's size against the input file on disk (share and difference;
VarnelDesk's output is marked when it is only that unchanged re-save), the ratios of VarnelDesk to each
reference, the PSNR of 100-dpi pdftoppm renders of the outputs against the input's (median and worst page
over a spread of pages), page counts and `qpdf --check`.

usage: compress.py WINE EXE CORPUS [--runs N] [--psnr-pages N] [--keep DIR] [DOC ...]"""
import argparse
import concurrent.futures
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DOCS = ["bench-images-links-137p.pdf", "image-scan-gray-jpeg-20p.pdf", "image-jbig2-jpx-ocr-6p.pdf",
        "bench-text-outline-links-2415p.pdf"]
TOOLS = ["VarnelDesk", "qpdf", "gs /ebook"]
TIMEOUT = 3600


def winpath(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


def commands(wine, exe, doc, work):
    """Tool name -> (command, output file), plus the open-only VarnelDesk run under the key "open"."""
    out = {t: os.path.join(work, "%d.pdf" % i) for i, t in enumerate(TOOLS)}
    shot = winpath(os.path.join(work, "shot.png"))
    return {
        "VarnelDesk": ([wine, exe, winpath(doc), "--run", "1112", "--saveto", winpath(out["VarnelDesk"]),
                        "--shot", shot], out["VarnelDesk"]),
        "qpdf": (["qpdf", "--recompress-flate", "--compression-level=9", "--object-streams=generate", doc,
                  out["qpdf"]], out["qpdf"]),
        "gs /ebook": (["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-dPDFSETTINGS=/ebook",
                       "-sOutputFile=" + out["gs /ebook"], doc], out["gs /ebook"]),
        "open": ([wine, exe, winpath(doc), "--shot", shot], None),
        "re-save": ([wine, exe, winpath(doc), "--saveto", winpath(os.path.join(work, "resave.pdf")),
                     "--shot", shot], os.path.join(work, "resave.pdf")),
    }


def timed(cmd, out):
    """Wall seconds, or None when the command failed or wrote nothing."""
    if out and os.path.exists(out):
        os.remove(out)
    t = time.perf_counter()
    try:
        p = subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
    except subprocess.TimeoutExpired:
        return None
    secs = time.perf_counter() - t
    # qpdf exits 3 when it wrote the file with warnings
    if p.returncode not in (0, 3) or (out and not os.path.exists(out)):
        return None
    return secs


def pages(pdf):
    p = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    for line in p.stdout.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0


def qpdf_check(pdf):
    p = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    return {0: "clean", 3: "warnings"}.get(p.returncode, "errors")


def spread(count, most):
    """Up to `most` page numbers spread evenly over 1..count, first and last included (all when most is 0)."""
    if most <= 0 or count <= most:
        return list(range(1, count + 1))
    if most == 1:
        return [1]
    return sorted({1 + round(i * (count - 1) / (most - 1)) for i in range(most)})


def render(pdf, page, dest):
    """The page at 100 dpi as PNG; the path, or None."""
    base = os.path.join(dest, "p%d" % page)
    subprocess.run(["pdftoppm", "-r", "100", "-f", str(page), "-l", str(page), "-singlefile", "-png", pdf, base],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return base + ".png" if os.path.exists(base + ".png") else None


def psnr(a, b):
    """PSNR in dB (inf when equal); None when a render is missing or the sizes differ."""
    if not a or not b:
        return None
    p = subprocess.run(["compare", "-metric", "PSNR", a, b, "null:"], capture_output=True, text=True)
    text = p.stderr.strip().split()[0] if p.stderr.strip() else ""
    if p.returncode > 1 or not text:
        return None
    return math.inf if text == "inf" else float(text)


def quality(pool, doc, outputs, numbers, work):
    """Tool -> list of per-page PSNR values (None for a page that could not be compared)."""
    ref_dir = os.path.join(work, "ref")
    os.makedirs(ref_dir, exist_ok=True)
    refs = dict(zip(numbers, pool.map(lambda n: render(doc, n, ref_dir), numbers)))
    result = {}
    for tool, pdf in outputs.items():
        if not pdf:
            continue
        d = os.path.join(work, "r-%s" % TOOLS.index(tool))
        os.makedirs(d, exist_ok=True)
        result[tool] = list(pool.map(lambda n: psnr(refs[n], render(pdf, n, d)), numbers))
    return result


def kb(n):
    return "{:,} KB".format(round(n / 1024))


def against(size, size_in):
    """An output's size against the input file: '+N KB (+P%)' or '-N KB (-P%)'."""
    d = size - size_in
    return "%s%s (%+.1f%%)" % ("+" if d >= 0 else "-", kb(abs(d)), 100.0 * d / size_in if size_in else 0)


def db(values):
    """'median / worst' of per-page PSNR values."""
    if not values:
        return "-"
    bad = sum(v is None for v in values)
    got = [v for v in values if v is not None]
    if not got:
        return "not comparable"
    f = lambda v: "inf" if math.isinf(v) else "%.1f" % v
    text = "%s / %s" % (f(statistics.median(got)), f(min(got)))
    return text + (" (%d pages not comparable)" % bad if bad else "")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("wine")
    ap.add_argument("exe")
    ap.add_argument("corpus")
    ap.add_argument("docs", nargs="*", help="documents in the corpus (default: the four bench documents)")
    ap.add_argument("--runs", type=int, default=3, help="timed runs per tool and document; the median is shown")
    ap.add_argument("--psnr-pages", type=int, default=40,
                    help="pages compared per document, spread evenly (0: every page)")
    ap.add_argument("--keep", help="folder to keep the last run's outputs in")
    a = ap.parse_intermixed_args()
    missing = [t for t in ("qpdf", "gs", "pdftoppm", "pdfinfo", "compare") if not shutil.which(t)]
    if missing:
        sys.exit("missing: %s (scripts/deps.sh installs them)" % ", ".join(missing))
    runs = max(1, a.runs)
    work = tempfile.mkdtemp(prefix="varnel-bench-compress-")
    gs_version = subprocess.run(["gs", "--version"], capture_output=True, text=True).stdout.strip()
    qpdf_version = subprocess.run(["qpdf", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    print("machine: %d cores, %s; %s, Ghostscript %s; medians of %d runs; PSNR of 100-dpi renders against the "
          "input's, median / worst page over up to %s pages" % (os.cpu_count(), os.uname().release, qpdf_version,
                                                               gs_version, runs, a.psnr_pages or "all"))
    print()
    head = "%-14s %10s %7s %-22s %9s  %-26s %6s  %s" % ("", "size", "share", "against input", "time",
                                                      "PSNR dB (med / worst)", "pages", "qpdf --check")
    pool = concurrent.futures.ThreadPoolExecutor(max(1, min(4, (os.cpu_count() or 2) // 2)))
    try:
        for name in a.docs or DOCS:
            doc = os.path.join(a.corpus, name)
            if not os.path.exists(doc):
                print("%s: not in %s (scripts/fetch-corpus.sh fetches it)\n" % (name, a.corpus))
                continue
            wd = os.path.join(work, os.path.splitext(name)[0])
            os.makedirs(wd, exist_ok=True)
            cmds = commands(a.wine, a.exe, doc, wd)
            resave_cmd, resave = cmds.pop("re-save")
            resave_size = os.path.getsize(resave) if timed(resave_cmd, resave) is not None else None
            times = {t: [] for t in cmds}
            for _ in range(runs):
                for tool, (cmd, out) in cmds.items():
                    secs = timed(cmd, out)
                    if secs is not None:
                        times[tool].append(secs)
            med = {t: statistics.median(v) if v else None for t, v in times.items()}
            outputs = {t: cmds[t][1] if med[t] is not None else None for t in TOOLS}
            size_in, pages_in = os.path.getsize(doc), pages(doc)
            q = quality(pool, doc, outputs, spread(pages_in, a.psnr_pages), wd)
            print(name)
            print(head)
            print("%-14s %10s %7s %-22s %9s  %-26s %6d  %s" % ("input", kb(size_in), "1.000", "", "", "", pages_in,
                                                                  qpdf_check(doc)))
            if resave_size is not None:
                print("%-14s %10s %7.3f %-22s  (VarnelDesk saving the document unchanged)"
                      % ("re-save", kb(resave_size), resave_size / size_in, against(resave_size, size_in)))
            sizes = {}
            for tool in TOOLS:
                out = outputs[tool]
                if not out:
                    print("%-14s failed" % tool)
                    continue
                sizes[tool] = os.path.getsize(out)
                n = pages(out)
                unchanged = tool == "VarnelDesk" and sizes[tool] == resave_size
                print("%-14s %10s %7.3f %-22s %8.2fs  %-26s %6s  %s%s" % (
                    tool, kb(sizes[tool]), sizes[tool] / size_in, against(sizes[tool], size_in), med[tool],
                    db(q.get(tool)), n if n == pages_in else "%d!" % n, qpdf_check(out),
                    "  (the unchanged re-save: not reduced)" if unchanged else ""))
            if med["open"] is not None:
                print("%-14s %10s %7s %-22s %8.2fs  (VarnelDesk opening the document and exiting, inside its time)"
                      % ("open only", "", "", "", med["open"]))
            ours = "VarnelDesk"
            for ref in TOOLS[1:]:
                if ours in sizes and ref in sizes:
                    print("VarnelDesk / %-10s size %.2fx, time %.2fx" % (ref + ":", sizes[ours] / sizes[ref],
                                                                        med[ours] / med[ref]))
            print()
            if a.keep:
                os.makedirs(a.keep, exist_ok=True)
                stem = os.path.splitext(name)[0]
                for tool, out in outputs.items():
                    if out:
                        shutil.copy(out, os.path.join(a.keep, "%s.%s.pdf" % (stem, tool.split()[0])))
            shutil.rmtree(wd, ignore_errors=True)
    finally:
        pool.shutdown()
        shutil.rmtree(work, ignore_errors=True)


main()
