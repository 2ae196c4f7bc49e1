#!/usr/bin/env bash
# Benchmark: VarnelDesk finding every hit of a common word in the 2415-page reference manual, against
# pdftotext of the whole file piped to grep -c, in the same run; median of five runs, printed as a ratio.
# usage: bench/search/run.sh [WORD]    Not a test; not run in CI.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
WORD="${1:-value}"
RUNS=5
bash "$ROOT/scripts/build.sh" x86_64
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
CORPUS_CACHE="$(dirname "$VARNEL_CORPUS")/corpus-dl" bash "$ROOT/scripts/fetch-corpus.sh" "$VARNEL_CORPUS" --no-fonts >/dev/null 2>&1 || true
DOC="$VARNEL_CORPUS/bench-text-outline-links-2415p.pdf"
source "$ROOT/scripts/wine-env.sh"
wine_env_start
cp -f "$ROOT/dist/x86_64/pdfium.dll" "$ROOT/build/x86_64/bench/"
read -r ours hits < <("$WINE64" "$ROOT/build/x86_64/bench/search_bench.exe" "Z:${DOC//\//\\}" "$WORD" "$RUNS" | tr -d '\r')
python3 - "$DOC" "$WORD" "$RUNS" "$ours" "$hits" <<'PY'
import os, statistics, subprocess, sys, time
doc, word, runs, ours, hits = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), sys.argv[5]
times, lines = [], ""
for _ in range(runs):
    t = time.perf_counter()
    p = subprocess.run(["sh", "-c", 'pdftotext "$0" - 2>/dev/null | grep -c -i -- "$1"', doc, word],
                       capture_output=True, text=True)
    times.append((time.perf_counter() - t) * 1000)
    lines = p.stdout.strip()
ref = statistics.median(times)
print("machine: %d cores, %s" % (os.cpu_count(), os.uname().release))
print('word "%s" in %s: VarnelDesk %.0f ms (%s hits), pdftotext | grep -c %.0f ms (%s lines)'
      % (word, os.path.basename(doc), ours, hits, ref, lines))
print("ratio: %.2fx" % (ours / ref))
PY
