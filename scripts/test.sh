#!/usr/bin/env bash
# Builds everything and runs the tests: the whole suite on x86_64, the smoke subset on i686.
# usage: test.sh [ctest arguments]   (VARNEL_ARCHS="x86_64" limits the architectures built and run)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
read -r -a archs <<< "${VARNEL_ARCHS:-x86_64 i686}"
bash "$HERE/build.sh" "${archs[@]}"
# Real-world documents for the tests, cached outside the work tree.
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
CORPUS_CACHE="$(dirname "$VARNEL_CORPUS")/corpus-dl" bash "$HERE/fetch-corpus.sh" "$VARNEL_CORPUS" --no-fonts >/dev/null 2>&1 ||
  echo "warning: the real-world corpus could not be fetched completely; tests that need it are skipped" >&2
source "$HERE/wine-env.sh"
wine_env_start
# Wine closes its desktop a second after the last program using it ends; a program starting at that moment
# can fail to make its window. One waiting program keeps the desktop up for the whole run.
keeper="$ROOT/build/x86_64/tests/probe.exe"
[[ -f "$keeper" ]] && { "$WINE64" "$keeper" desktop 21600000 >/dev/null 2>&1 </dev/null & }
jobs="$(nproc)"
rc=0
if [[ " ${archs[*]} " != *" i686 "* ]]; then
  :
elif wine32_works; then
  ctest --test-dir "$ROOT/build/i686" -L smoke -j"$jobs" --output-on-failure "$@" || rc=$?
else
  echo "note: this machine cannot run 32-bit programs (no 32-bit support in the kernel); the i686 build is built, not run"
fi
ctest --test-dir "$ROOT/build/x86_64" -j"$jobs" --output-on-failure "$@" || rc=$?
exit $rc
