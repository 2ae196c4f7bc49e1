#!/usr/bin/env bash
# Benchmark: VarnelDesk's full rewrite, its plain save and its save with an open password, on the 2415-page reference
# manual and an image-heavy document, against qpdf doing the same work in the same run
# (`qpdf in out` and `qpdf --encrypt x x 128 --use-aes=y -- in out`); median of five runs, printed
# as ratios, with the peak memory of both. Not a test; not run in CI.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
RUNS=5
bash "$ROOT/scripts/build.sh" x86_64
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
CORPUS_CACHE="$(dirname "$VARNEL_CORPUS")/corpus-dl" bash "$ROOT/scripts/fetch-corpus.sh" "$VARNEL_CORPUS" --no-fonts >/dev/null 2>&1 || true
source "$ROOT/scripts/wine-env.sh"
wine_env_start
cp -f "$ROOT/dist/x86_64/pdfium.dll" "$ROOT/build/x86_64/bench/"
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"; wine_env_stop' EXIT
for doc in bench-text-outline-links-2415p.pdf bench-images-links-137p.pdf; do
  in="$VARNEL_CORPUS/$doc"
  for mode in rewrite save protect; do
    read -r ms mb < <("$WINE64" "$ROOT/build/x86_64/bench/save_bench.exe" "Z:${in//\//\\}" "$mode" "$RUNS" \
      "Z:${OUT//\//\\}\\ours.pdf" | tr -d '\r')
    python3 - "$in" "$mode" "$RUNS" "$ms" "$mb" "$OUT/ref.pdf" <<'PY'
import os, resource, statistics, subprocess, sys, time
doc, mode, runs, ours, ours_mb, out = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5]), sys.argv[6]
cmd = ["qpdf", doc, out] if mode in ("rewrite", "save") else ["qpdf", "--encrypt", "x", "x", "128", "--use-aes=y", "--", doc, out]
times = []
for _ in range(runs):
    t = time.perf_counter()
    subprocess.run(cmd, check=True)
    times.append((time.perf_counter() - t) * 1000)
ref, ref_mb = statistics.median(times), resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
what = {"rewrite": "full rewrite", "save": "plain save"}.get(mode, "save with an open password")
print("%s, %s: VarnelDesk %.0f ms (peak %.0f MiB), qpdf %.0f ms (peak %.0f MiB); ratio %.2fx"
      % (os.path.basename(doc), what, ours, ours_mb, ref, ref_mb, ours / ref))
PY
  done
done
echo "machine: $(nproc) cores, $(uname -r); VarnelDesk under $("$WINE64" --version)"
