#!/usr/bin/env bash
# Installs everything a fresh Debian 12 machine needs to build and test VarnelDesk.
# Idempotent: a second run only checks. Needs root (apt-get).
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
STAMP_DIR="${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk"
mkdir -p "$STAMP_DIR"
stamp="$STAMP_DIR/deps.stamp"
want="$(sha256sum "$HERE/deps.sh" | cut -c1-16)"

if [[ "$(cat "$stamp" 2>/dev/null)" != "$want" ]]; then
  export DEBIAN_FRONTEND=noninteractive
  APT=(apt-get -o DPkg::Lock::Timeout=600)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  "${APT[@]}" update
  "${APT[@]}" install -y --no-install-recommends \
    g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix \
    gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix \
    binutils-mingw-w64-x86-64 binutils-mingw-w64-i686 \
    cmake ninja-build nasm python3 xz-utils dpkg-dev patch ca-certificates \
    googletest wine wine64 fonts-wine fonts-liberation fonts-dejavu-core \
    xvfb xauth x11-utils x11-apps imagemagick ghostscript fonts-thai-tlwg-ttf fonts-wqy-microhei openssl \
    qpdf poppler-utils python3-cryptography python3-pefile clang libclang-rt-14-dev libssl-dev
  "${APT[@]}" install -y --no-install-recommends wine32:i386
  command -v npm >/dev/null || "${APT[@]}" install -y --no-install-recommends nodejs npm
  echo "$want" > "$stamp"
fi


# Embedded interface fonts (SIL Open Font License), fetched by package name and version.
"$HERE/fetch-fonts.sh"

# A second reader of encrypted files for the tests (npm package pdfjs-dist).
"$HERE/fetch-pdfjs.sh"
