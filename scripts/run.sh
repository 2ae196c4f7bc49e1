#!/usr/bin/env bash
# Builds VarnelDesk and opens it under Wine on a sample document.
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
bash "$HERE/build.sh" x86_64
sample="${1:-}"
if [[ -z "$sample" ]]; then
  python3 "$ROOT/tests/fixtures/make_fixtures.py" "$ROOT/build/samples" >/dev/null
  sample="$ROOT/build/samples/outline-5p.pdf"
fi
export WINEPREFIX="${WINEPREFIX:-$HOME/.cache/varneldesk/wineprefix}"
source "$HERE/wine-env.sh"
[[ -n "${DISPLAY:-}" ]] || echo "No DISPLAY: VarnelDesk runs on a virtual screen (Xvfb)."
wine_env_start
"$WINE64" "$ROOT/dist/x86_64/VarnelDesk.exe" "$("$WINE64" winepath -w "$sample" 2>/dev/null || echo "$sample")"
