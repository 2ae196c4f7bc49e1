#!/usr/bin/env bash
# Builds everything and runs the tests: the whole suite in the x86_64 tree; in the i686 tree, where this
# machine starts 32-bit programs, the tests labelled smoke (the unit tests, the 32-bit VarnelDesk's smoke test
# and the shipped Setup and Uninstall).
# usage: test.sh [ctest arguments]   (VARNEL_ARCHS="x86_64" limits the architectures built and run; a
# selection that leaves a tree it runs without tests fails)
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
# A test that hangs fails after this many seconds instead of holding up the run.
timeout="${VARNEL_TEST_TIMEOUT:-1200}"
rc=0
if [[ " ${archs[*]} " != *" i686 "* ]]; then
  :
elif wine32_native; then
  x86=(ctest --test-dir "$ROOT/build/i686" -L smoke --no-tests=error --timeout "$timeout" "$@")
  listed="$("${x86[@]}" -N | sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p')" || true
  echo "i686 tree: $(grep -c '^unit\.' <<< "$listed") unit tests and $(grep '^e2e\.' <<< "$listed" | paste -sd ' ')"
  "${x86[@]}" -j"$jobs" --output-on-failure || rc=$?
elif i386_emulated; then
  echo "note: 32-bit programs start here only under an emulator registered in binfmt_misc; the i686 build is" \
    "built, not run (scripts/test-x86.sh runs it under emulation)"
else
  echo "note: this machine cannot run 32-bit programs (no 32-bit support in the kernel); the i686 build is built, not run"
fi
if [[ " ${archs[*]} " == *" x86_64 "* ]]; then
  ctest --test-dir "$ROOT/build/x86_64" --no-tests=error --timeout "$timeout" -j"$jobs" --output-on-failure "$@" || rc=$?
fi
exit $rc
