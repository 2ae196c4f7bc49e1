#!/usr/bin/env bash
# Benchmarks: VarnelDesk opening a document and painting its window (--shot), against PDFium alone
# opening the same file and rendering its first page at the same size, measured in the same run.
# Prints the median times and their ratio per document. Not a test; not run in CI.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
bash "$ROOT/scripts/build.sh" x86_64
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
CORPUS_CACHE="$(dirname "$VARNEL_CORPUS")/corpus-dl" bash "$ROOT/scripts/fetch-corpus.sh" "$VARNEL_CORPUS" --no-fonts >/dev/null 2>&1 || true
source "$ROOT/scripts/wine-env.sh"
wine_env_start
python3 "$HERE/compare.py" "$WINE64" "$ROOT/dist/x86_64/VarnelDesk.exe" "$ROOT/build/x86_64/bench/pdfium_bare.exe" \
  "$VARNEL_CORPUS"/bench-*.pdf
