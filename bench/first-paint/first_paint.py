"""First paint and page stepping of VarnelDesk against PDFium alone, on the large corpus documents.

For each document: the median wall time of `VarnelDesk <doc> --shot` (process start to the PNG of the
painted window) against the bare PDFium program rendering page 1 at the size the view shows it; then the
time to step through 200 pages in continuous mode, painting each, against PDFium rendering the same pages
at that size; and the peak working set of the stepping run. Prints ratios (ours / PDFium).

With --phases <exe> (the program built with its phase log, target VarnelDeskPhases), the same --shot runs of
that program also print where the time goes: the median time of each start-up phase, in ms from process start,
with the step from the phase before; "process end" is the wall time the runner saw."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

args = sys.argv[1:]
phases_exe = None
if "--phases" in args:
    i = args.index("--phases")
    phases_exe = args[i + 1]
    del args[i:i + 2]
wine, exe, bare, steps_exe, docs = args[0], args[1], args[2], args[3], args[4:]
RUNS = 5
STEPS = 200


def winpath(p):
    return "Z:" + os.path.abspath(p).replace("/", "\\")


def walls(*cmds):
    """Median wall times of the commands, run in turn RUNS times, so that both sides of a ratio see the same load."""
    times = [[] for _ in cmds]
    for _ in range(RUNS):
        for k, cmd in enumerate(cmds):
            t = time.perf_counter()
            subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            times[k].append(time.perf_counter() - t)
    return [statistics.median(t) for t in times]


def step_run(args):
    """One run of the helper: (first ms, steps ms, peak MB, (w, h), extra fields) or None."""
    out = subprocess.run([wine, steps_exe, *args], capture_output=True, text=True).stdout.split()
    if len(out) < 9:
        return None
    extra = {out[k]: float(out[k + 1]) for k in range(9, len(out) - 1, 2)}
    return float(out[1]), float(out[3]), float(out[5]), (int(out[7]), int(out[8])), extra


def steps(*arg_sets, first=None):
    """Medians of the helper's own timings per argument set, the sets run in turn three times (`first` counts as
    one run of the first set): [(first ms, steps ms, peak MB, (w, h), extra fields) or None]."""
    runs = [[] for _ in arg_sets]
    if first:
        runs[0].append(first)
    for i in range(3):
        for k, args in enumerate(arg_sets):
            if k == 0 and first and i == 2:
                continue
            r = step_run(args)
            if r:
                runs[k].append(r)
    result = []
    for rs in runs:
        if not rs:
            result.append(None)
            continue
        extra = {k: statistics.median(r[4][k] for r in rs if k in r[4]) for k in rs[0][4]}
        result.append((statistics.median(r[0] for r in rs), statistics.median(r[1] for r in rs), max(r[2] for r in rs),
                       rs[0][3], extra))
    return result


def phase_runs(doc, shot):
    """Runs the phase-log build RUNS times; returns ({phase: median ms}, phase order, median wall ms)."""
    log = os.path.join(tempfile.mkdtemp(), "phases.txt")
    env = dict(os.environ, VARNEL_PHASES=winpath(log))
    walls = []
    for _ in range(RUNS):
        t = time.perf_counter()
        subprocess.run([wine, phases_exe, winpath(doc), "--shot", winpath(shot)], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False, env=env)
        walls.append((time.perf_counter() - t) * 1000)
    order, values = [], {}
    if os.path.exists(log):
        for line in open(log, encoding="utf-8"):
            for item in line.strip().split("\t"):
                name, _, ms = item.rpartition("=")
                if not name:
                    continue
                if name not in values:
                    order.append(name)
                    values[name] = []
                values[name].append(float(ms))
    return {k: statistics.median(v) for k, v in values.items()}, order, statistics.median(walls)


print("machine: %d cores, %s; medians of %d runs" % (os.cpu_count(), os.uname().release, RUNS))
print("%-36s %9s %9s %6s | %9s %9s %6s | %8s" % ("document", "shot", "PDFium", "ratio", "200 steps", "PDFium",
                                                 "ratio", "peak MB"))
out = os.path.join(tempfile.mkdtemp(), "shot.png")
breakdown, tables = [], []
for doc in docs:
    probe = step_run([winpath(doc), str(STEPS)])
    if not probe:
        print("%-36s could not be opened" % os.path.basename(doc))
        continue
    w, h = probe[3]
    view, ref, rend = steps([winpath(doc), str(STEPS)], [winpath(doc), str(STEPS), "bare", str(w), str(h)],
                            [winpath(doc), str(STEPS), "render"], first=probe)
    ours, base = walls([wine, exe, winpath(doc), "--shot", winpath(out)], [wine, bare, winpath(doc), str(w), str(h)])
    print("%-36s %8.2fs %8.2fs %5.2fx | %8.2fs %8.2fs %5.2fx | %8.0f" %
          (os.path.basename(doc)[:36], ours, base, ours / base, view[1] / 1000, ref[1] / 1000, view[1] / ref[1],
           view[2]))
    breakdown.append((os.path.basename(doc)[:36], [ref[1], rend[1] if rend else 0, view[4].get("goto", 0),
                                                   view[4].get("paint", 0), view[1], view[2], view[4].get("base", 0),
                                                   view[4].get("cache", 0)]))
    if phases_exe:
        tables.append((os.path.basename(doc), phase_runs(doc, out)))

if breakdown:
    print("\nstepping %d pages, ms: PDFium alone, the program's renderer alone, and the view's steps split into" % STEPS)
    print("going to the page and painting the window; memory in MB: the peak working set, the working set after the")
    print("first paint, and the page cache's bitmaps at the end (the rest of the peak is PDFium's: the pages kept")
    print("loaded and what the document caches as pages are drawn)")
    print("%-36s %9s %9s %9s %9s %9s | %8s %8s %8s" % ("document", "PDFium", "renderer", "goto", "paint", "steps",
                                                     "peak", "base", "cache"))
    for name, values in breakdown:
        print("%-36s " % name + " ".join("%9.1f" % v for v in values[:5]) + " | " +
              " ".join("%8.0f" % v for v in values[5:]))

if tables:
    order = []
    for _, (values, names, _) in tables:
        order += [n for n in names if n not in order]
    print("\nstart-up phases, median ms from process start (+ step from the phase before)")
    print("%-22s" % "phase" + "".join(" %21s" % name[:21] for name, _ in tables))
    print("%-22s" % "process start" + "".join(" %21s" % "0.0" for _ in tables))
    rows = order + ["process end"]
    prev = [0.0] * len(tables)
    for phase in rows:
        cells = []
        for k, (_, (values, _, wall_ms)) in enumerate(tables):
            v = wall_ms if phase == "process end" else values.get(phase)
            if v is None:
                cells.append(" %21s" % "-")
                continue
            cells.append(" %11.1f (+%7.1f)" % (v, v - prev[k]))
            prev[k] = v
        print("%-22s" % phase + "".join(cells))
