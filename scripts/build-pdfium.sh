#!/usr/bin/env bash
# Builds pdfium.dll for one architecture into the cache outside the work tree (once; later runs take a second).
# usage: build-pdfium.sh <x86_64|i686>   prints the install folder on its last line
set -euo pipefail
ARCH="$1"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
CACHE="${PDFIUM_BUILD_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk-pdfium}"
OUT="$CACHE/install-$ARCH"
stamp="$(cat "$HERE"/pdfium/{build.sh,CMakeLists.txt,gn_sources.py,toolchain-mingw.cmake} "$HERE"/pdfium/patches/* "$HERE"/pdfium/shim/* | sha256sum | cut -c1-16)"
if [[ -f "$OUT/bin/pdfium.dll" && "$(cat "$OUT/.stamp" 2>/dev/null)" == "$stamp" ]]; then
  echo "$OUT"; exit 0
fi
export PDFIUM_BUILD_CACHE="$CACHE"
PDFIUM_SKIP_APT="${PDFIUM_SKIP_APT:-0}" bash "$HERE/pdfium/build.sh" "$ARCH" "$OUT" >&2
echo "$stamp" > "$OUT/.stamp"
echo "$OUT"
