"""First paint and page stepping of VarnelDesk against PDFium alone, on the large corpus documents.

For each document: the median wall time of `VarnelDesk <doc> --shot` (process start to the PNG of the
painted window) against the bare PDFium program rendering page 1 at the size the view shows it; then the
time to step through 200 pages in continuous mode, painting each, against PDFium rendering the same pages
at that size; and the peak working set of the stepping run. Prints ratios (ours / PDFium)."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

wine, exe, bare, steps_exe, docs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
RUNS = 5
STEPS = 200


def winpath(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


def wall(cmd):
    times = []
    for _ in range(RUNS):
        t = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def steps(args):
    """Median of the helper's own timings: (first ms, steps ms, peak MB, (w, h))."""
    runs = []
    for _ in range(3):
        out = subprocess.run([wine, steps_exe, *args], capture_output=True, text=True).stdout.split()
        if len(out) >= 9:
            runs.append((float(out[1]), float(out[3]), float(out[5]), (int(out[7]), int(out[8]))))
    if not runs:
        return None
    return (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs), max(r[2] for r in runs),
            runs[0][3])


print("machine: %d cores, %s; medians of %d runs" % (os.cpu_count(), os.uname().release, RUNS))
print("%-36s %9s %9s %6s | %9s %9s %6s | %8s" % ("document", "shot", "PDFium", "ratio", "200 steps", "PDFium",
                                                 "ratio", "peak MB"))
out = os.path.join(tempfile.mkdtemp(), "shot.png")
for doc in docs:
    view = steps([winpath(doc), str(STEPS)])
    if not view:
        print("%-36s could not be opened" % os.path.basename(doc))
        continue
    w, h = view[3]
    ref = steps([winpath(doc), str(STEPS), "bare", str(w), str(h)])
    ours = wall([wine, exe, winpath(doc), "--shot", winpath(out)])
    base = wall([wine, bare, winpath(doc), str(w), str(h)])
    print("%-36s %8.2fs %8.2fs %5.2fx | %8.2fs %8.2fs %5.2fx | %8.0f" %
          (os.path.basename(doc)[:36], ours, base, ours / base, view[1] / 1000, ref[1] / 1000, view[1] / ref[1],
           view[2]))
