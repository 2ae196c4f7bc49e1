#!/usr/bin/env bash
# Builds VarnelDesk for x86_64 and i686 (dist/<arch>/). Installs what is missing first.
# usage: build.sh [x86_64|i686 ...]
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
archs=("$@")
[[ ${#archs[@]} -gt 0 ]] || archs=(x86_64 i686)
bash "$HERE/deps.sh"
FONT_DIR="$("$HERE/fetch-fonts.sh" | tail -n1)"
for arch in "${archs[@]}"; do
  pdfium="$("$HERE/build-pdfium.sh" "$arch" | tail -n1)"
  proc="$arch"; [[ $arch == i686 ]] && proc=x86
  # The x86 tree builds Setup.exe, which carries the x64 programs too: build x86_64 first.
  extra=(); [[ $arch == i686 ]] && extra=(-DX64_DIST="$ROOT/dist/x86_64")
  cmake -S "$ROOT" -B "$ROOT/build/$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-$arch.cmake" \
    -DPDFIUM_DIR="$pdfium" -DFONT_DIR="$FONT_DIR" -DDIST_DIR="$ROOT/dist/$arch" "${extra[@]}" >/dev/null
  cmake --build "$ROOT/build/$arch"
done
