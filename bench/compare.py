"""Times VarnelDesk --shot against the bare PDFium program; prints medians and ratios."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

wine, exe, bare, docs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
RUNS = 5


def winpath(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


def median_times(*cmds):
    """Median wall times of the commands, run in turn RUNS times, so that both sides of a ratio see the same load."""
    times = [[] for _ in cmds]
    for _ in range(RUNS):
        for k, cmd in enumerate(cmds):
            t = time.perf_counter()
            subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            times[k].append(time.perf_counter() - t)
    return [statistics.median(t) for t in times]


print("machine: %d cores, %s" % (os.cpu_count(), os.uname().release))
print("%-40s %10s %10s %7s" % ("document", "VarnelDesk", "PDFium", "ratio"))
out = os.path.join(tempfile.mkdtemp(), "shot.png")
for doc in docs:
    ours, ref = median_times([wine, exe, winpath(doc), "--shot", winpath(out)], [wine, bare, winpath(doc), "1240", "800"])
    print("%-40s %9.2fs %9.2fs %6.2fx" % (os.path.basename(doc), ours, ref, ours / ref))
