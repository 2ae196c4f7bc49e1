#!/usr/bin/env bash
# Benchmark: Split into single pages (`--split "0|1|folder"`) of the 983-page document with a deep outline
# and of the 2415-page reference manual, against `qpdf --split-pages` of the same file in the same run;
# median of RUNS runs (3 by default), printed as a ratio of the whole VarnelDesk process under Wine to qpdf,
# with the time VarnelDesk takes to open the document alone beside it and the part counts of both.
# usage: bench/split/run.sh [RUNS] [DOC ...]    Not a test; not run in CI.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
RUNS="${1:-3}"
shift || true
DOCS=("$@")
[ ${#DOCS[@]} -gt 0 ] || DOCS=(bench-deep-outline-pdf14-983p.pdf bench-text-outline-links-2415p.pdf)
bash "$ROOT/scripts/build.sh" x86_64
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
CORPUS_CACHE="$(dirname "$VARNEL_CORPUS")/corpus-dl" bash "$ROOT/scripts/fetch-corpus.sh" "$VARNEL_CORPUS" --no-fonts >/dev/null 2>&1 || true
source "$ROOT/scripts/wine-env.sh"
wine_env_start
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"; wine_env_stop' EXIT
for doc in "${DOCS[@]}"; do
  python3 - "$WINE64" "$ROOT/dist/x86_64/VarnelDesk.exe" "$VARNEL_CORPUS/$doc" "$RUNS" "$OUT" <<'PY'
import os, shutil, statistics, subprocess, sys, time
wine, exe, doc, runs, work = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
win = lambda p: "Z:" + os.path.abspath(p).replace("/", "\\")  # noqa: E731


def timed(cmd, folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    t = time.perf_counter()
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t, len([f for f in os.listdir(folder) if f.endswith(".pdf")])


ours, ref, opened = [], [], []
parts = qparts = 0
shot = win(os.path.join(work, "shot.png"))
for _ in range(runs):
    folder = os.path.join(work, "ours")
    secs, parts = timed([wine, exe, win(doc), "--split", "0|1|" + win(folder), "--shot", shot], folder)
    ours.append(secs)
    folder = os.path.join(work, "qpdf")
    secs, qparts = timed(["qpdf", "--split-pages", doc, os.path.join(folder, "page-%d.pdf")], folder)
    ref.append(secs)
    opened.append(timed([wine, exe, win(doc), "--shot", shot], os.path.join(work, "open"))[0])
a, b, o = statistics.median(ours), statistics.median(ref), statistics.median(opened)
print("%s, split into single pages: VarnelDesk %.1f s (%d parts; opening alone %.1f s), qpdf --split-pages %.1f s "
      "(%d parts); ratio %.2fx" % (os.path.basename(doc), a, parts, o, b, qparts, a / b))
PY
done
echo "machine: $(nproc) cores, $(uname -r); VarnelDesk under $("$WINE64" --version)"
