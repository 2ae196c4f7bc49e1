#!/usr/bin/env bash
# Benchmark: Reduce file size (quiet mode: Medium) on four image and text documents, against qpdf
# (--recompress-flate --compression-level=9 --object-streams=generate) and Ghostscript pdfwrite (/ebook),
# measured in the same run: each output's size against the input file, output size and wall time as ratios
# to each, PSNR of 100-dpi renders against the input's, page counts and qpdf --check (compress.py).
# usage: bench/compress/run.sh [--runs N] [--psnr-pages N] [--keep DIR] [DOC ...]    Not a test; not run in CI.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
bash "$ROOT/scripts/build.sh" x86_64
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
CORPUS_CACHE="$(dirname "$VARNEL_CORPUS")/corpus-dl" bash "$ROOT/scripts/fetch-corpus.sh" "$VARNEL_CORPUS" --no-fonts >/dev/null 2>&1 || true
source "$ROOT/scripts/wine-env.sh"
wine_env_start
python3 "$HERE/compress.py" "$WINE64" "$ROOT/dist/x86_64/VarnelDesk.exe" "$VARNEL_CORPUS" "$@"
