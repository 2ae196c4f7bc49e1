#!/usr/bin/env bash
# Fetches the npm package pdfjs-dist into the cache: a second reader of encrypted files for the tests, one
# that converts a typed password to the encoding the file's revision defines. Prints its folder.
set -euo pipefail
PDFJS_VERSION=4.10.38
DEST="${VARNEL_PDFJS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/pdfjs-dist-$PDFJS_VERSION}"
if [[ ! -s "$DEST/legacy/build/pdf.mjs" ]]; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "pdfjs-dist@$PDFJS_VERSION" >/dev/null)
  tar -xzf "$tmp"/pdfjs-dist-*.tgz -C "$tmp"
  mkdir -p "$(dirname "$DEST")"
  rm -rf "$DEST"
  mv "$tmp/package" "$DEST"
fi
echo "$DEST"
