#!/usr/bin/env bash
# Builds VarnelDesk for x86_64 and i686 (dist/<arch>/). Installs what is missing first.
# usage: build.sh [x86_64|i686 ...]
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
asked=("$@")
[[ ${#asked[@]} -gt 0 ]] || asked=(x86_64 i686)
for arch in "${asked[@]}"; do
  [[ $arch == x86_64 || $arch == i686 ]] || { echo "unknown architecture: $arch (x86_64 or i686)" >&2; exit 2; }
done
# The x86 tree builds Setup.exe, which carries the x64 programs too: x86_64 is built first, also when
# only i686 is asked for.
archs=(x86_64)
[[ " ${asked[*]} " == *" i686 "* ]] && archs+=(i686)
[[ " ${asked[*]} " == *" x86_64 "* ]] || echo "note: the x86 Setup.exe carries the x64 programs: building x86_64 first"
bash "$HERE/deps.sh"
FONT_DIR="$("$HERE/fetch-fonts.sh" | tail -n1)"
for arch in "${archs[@]}"; do
  pdfium="$("$HERE/build-pdfium.sh" "$arch" | tail -n1)"
  proc="$arch"; [[ $arch == i686 ]] && proc=x86
  extra=(); [[ $arch == i686 ]] && extra=(-DX64_DIST="$ROOT/dist/x86_64")
  cmake -S "$ROOT" -B "$ROOT/build/$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-$arch.cmake" \
    -DPDFIUM_DIR="$pdfium" -DFONT_DIR="$FONT_DIR" -DDIST_DIR="$ROOT/dist/$arch" "${extra[@]}" >/dev/null
  cmake --build "$ROOT/build/$arch"
done
