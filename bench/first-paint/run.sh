#!/usr/bin/env bash
# First paint and page stepping on the large real-world documents, against PDFium alone (first_paint.py).
# usage: bench/first-paint/run.sh    Not a test; not run in CI.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
bash "$ROOT/scripts/build.sh" x86_64
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
CORPUS_CACHE="$(dirname "$VARNEL_CORPUS")/corpus-dl" bash "$ROOT/scripts/fetch-corpus.sh" "$VARNEL_CORPUS" --no-fonts >/dev/null 2>&1 || true
source "$ROOT/scripts/wine-env.sh"
wine_env_start
python3 "$HERE/first_paint.py" "$WINE64" "$ROOT/dist/x86_64/VarnelDesk.exe" "$ROOT/build/x86_64/bench/pdfium_bare.exe" \
  "$ROOT/build/x86_64/bench/view_steps.exe" "$VARNEL_CORPUS"/bench-text-outline-links-2415p.pdf \
  "$VARNEL_CORPUS"/bench-vector-links-930p.pdf "$VARNEL_CORPUS"/image-scan-gray-jpeg-20p.pdf
