#!/usr/bin/env bash
# Benchmark: VarnelDesk's Compare of the corpus' long documents with themselves and with a slightly changed
# copy (one page turned by qpdf, which also renumbers every object), against pdftotext of both files and a
# diff of the texts, in the same run; median of RUNS runs, printed as a ratio.
# usage: bench/compare/run.sh [RUNS]    Not a test; not run in CI.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
RUNS="${1:-1}"
bash "$ROOT/scripts/build.sh" x86_64
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
CORPUS_CACHE="$(dirname "$VARNEL_CORPUS")/corpus-dl" bash "$ROOT/scripts/fetch-corpus.sh" "$VARNEL_CORPUS" --no-fonts >/dev/null 2>&1 || true
source "$ROOT/scripts/wine-env.sh"
wine_env_start
cp -f "$ROOT/dist/x86_64/pdfium.dll" "$ROOT/build/x86_64/bench/"
export WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
echo "machine: $(nproc) cores, $(uname -r)"
for name in outline-links-xrefstream-113p bench-vector-links-930p; do
  doc="$VARNEL_CORPUS/$name.pdf"
  [[ -f "$doc" ]] || { echo "skipped (no corpus file): $name.pdf"; continue; }
  changed="$WORK/$name-changed.pdf"
  qpdf "$doc" --rotate=+90:10 -- "$changed"
  for right in "$doc" "$changed"; do
    python3 - "$ROOT/build/x86_64/bench/compare_bench.exe" "$doc" "$right" "$RUNS" "$WINE64" <<'PY'
import os, statistics, subprocess, sys, time
exe, left, right, runs, wine = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
win = lambda p: "Z:" + p.replace("/", "\\")
ours, refs, line = [], [], ""
for _ in range(runs):
    out = subprocess.run([wine, exe, win(left), win(right)], capture_output=True, text=True).stdout.strip().split(" ", 2)
    ours.append(float(out[0]))
    line = "%s pages drawn; %s" % (out[1], out[2] if len(out) > 2 else "")
    t = time.perf_counter()
    subprocess.run(["sh", "-c", 'pdftotext "$0" "$2/a.txt" && pdftotext "$1" "$2/b.txt" && '
                    'diff -q "$2/a.txt" "$2/b.txt" >/dev/null', left, right, os.environ["WORK"]])
    refs.append((time.perf_counter() - t) * 1000)
o, r = statistics.median(ours), statistics.median(refs)
print("%s with %s: VarnelDesk %.0f ms (%s), pdftotext of both + diff %.0f ms, ratio: %.2fx"
      % (os.path.basename(left), "itself" if left == right else os.path.basename(right), o, line, r, o / r))
PY
  done
done
