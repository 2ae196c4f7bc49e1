#!/usr/bin/env bash
# First paint and page stepping on the large real-world documents, against PDFium alone (first_paint.py).
# usage: bench/first-paint/run.sh    Not a test; not run in CI.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
bash "$ROOT/scripts/build.sh" x86_64
# The program with its phase log is a separate target, never part of the default build.
cmake --build "$ROOT/build/x86_64" --target VarnelDeskPhases
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
CORPUS_CACHE="$(dirname "$VARNEL_CORPUS")/corpus-dl" bash "$ROOT/scripts/fetch-corpus.sh" "$VARNEL_CORPUS" --no-fonts >/dev/null 2>&1 || true
source "$ROOT/scripts/wine-env.sh"
wine_env_start
docs=("$VARNEL_CORPUS"/bench-text-outline-links-2415p.pdf "$VARNEL_CORPUS"/bench-vector-links-930p.pdf
  "$VARNEL_CORPUS"/image-scan-gray-jpeg-20p.pdf)
python3 "$HERE/first_paint.py" --phases "$ROOT/build/x86_64/bench/VarnelDeskPhases.exe" "$WINE64" \
  "$ROOT/dist/x86_64/VarnelDesk.exe" "$ROOT/build/x86_64/bench/pdfium_bare.exe" "$ROOT/build/x86_64/bench/view_steps.exe" \
  "${docs[@]}"
# The 32-bit build, where the kernel starts it (wine32, not under emulation) and its tree was built (scripts/build.sh i686).
if wine32_native && [[ -x "$ROOT/build/i686/bench/view_steps.exe" ]]; then
  echo; echo "i686:"
  python3 "$HERE/first_paint.py" /usr/lib/wine/wine "$ROOT/dist/i686/VarnelDesk.exe" \
    "$ROOT/build/i686/bench/pdfium_bare.exe" "$ROOT/build/i686/bench/view_steps.exe" "${docs[@]}"
else
  echo; echo "i686: not run (no native 32-bit Wine here, or no build/i686 tree)"
fi
