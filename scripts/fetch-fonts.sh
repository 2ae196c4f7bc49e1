#!/usr/bin/env bash
# Fetches the three embedded interface fonts from their npm packages into the cache.
set -euo pipefail
FONT_VERSION=0.4.1
DEST="${VARNEL_FONT_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/fonts-$FONT_VERSION}"
want=(Sarabun_400Regular.ttf Prompt_500Medium.ttf Prompt_600SemiBold.ttf)
have=1
for f in "${want[@]}"; do [[ -s "$DEST/$f" ]] || have=0; done
if [[ $have == 0 ]]; then
  tmp="$(mktemp -d)"
  trap 'rm -rf "$tmp"' EXIT
  (cd "$tmp" && npm pack --silent "@expo-google-fonts/sarabun@$FONT_VERSION" "@expo-google-fonts/prompt@$FONT_VERSION" >/dev/null)
  mkdir -p "$DEST"
  for t in "$tmp"/*.tgz; do tar -xzf "$t" -C "$tmp"; mv "$tmp/package" "$tmp/pkg-$(basename "$t" .tgz)"; done
  cp "$tmp"/pkg-*sarabun*/400Regular/Sarabun_400Regular.ttf "$DEST/"
  cp "$tmp"/pkg-*prompt*/500Medium/Prompt_500Medium.ttf "$DEST/"
  cp "$tmp"/pkg-*prompt*/600SemiBold/Prompt_600SemiBold.ttf "$DEST/"
fi
echo "$DEST"
