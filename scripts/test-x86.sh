#!/usr/bin/env bash
# Runs the 32-bit (i686) deliverables under user-mode emulation, as on machines whose kernel cannot start
# 32-bit programs: the smoke test of the x86 VarnelDesk, the add-in tests in a 32-bit process, and the
# shipped Setup.exe installing, showing a document with the installed VarnelDesk and uninstalling.
# Opt-in and slow (a fresh Wine prefix boots in minutes): not part of .ci/run.
#
# For the run only, an i386 entry for qemu-i386-static (flag F) is registered in binfmt_misc; it is
# removed again when the run ends, on failure too, because while it is registered every new Wine prefix
# boots its 32-bit side under emulation. An i386 entry that was there before is used and left alone.
# usage: test-x86.sh [ctest arguments]      needs root (binfmt_misc, apt-get)
set -euo pipefail
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
ROOT="$(dirname "$HERE")"
BINFMT=/proc/sys/fs/binfmt_misc
ENTRY=varnel-qemu-i386
QEMU=/usr/bin/qemu-i386-static

TESTS='^(unit\.addin_tests|e2e\.test_setup_files|e2e\.test_setup|e2e\.test_smoke)$'
started=$SECONDS

# Setup.exe carries the x64 programs; the x64 probe drives the installer natively.
bash "$HERE/build.sh" x86_64 i686

if [[ ! -x "$QEMU" ]]; then
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends \
    qemu-user-static >/dev/null
fi

mounted=""
registered=""
run_home=""
cleanup() {
  local rc=$?
  [[ -n "${WINE_ENV_STARTED:-}" ]] && wine_env_stop
  [[ -n "$run_home" ]] && rm -rf "$run_home"
  if [[ -n "$registered" && -e "$BINFMT/$ENTRY" ]]; then echo -1 > "$BINFMT/$ENTRY" || true; fi
  if [[ -n "$mounted" ]]; then umount "$BINFMT" 2>/dev/null || true; fi
  [[ -e "$BINFMT/$ENTRY" ]] && echo "warning: $BINFMT/$ENTRY is still registered" >&2
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [[ ! -e "$BINFMT/register" ]]; then
  mount -t binfmt_misc binfmt_misc "$BINFMT"
  mounted=1
fi
existing=""
for e in "$BINFMT"/*; do
  [[ -f "$e" ]] && grep -qx "interpreter $QEMU" "$e" 2>/dev/null && existing="$e"
done
if [[ -z "$existing" ]]; then
  # ELF, 32-bit, little-endian, executable or shared object, machine i386; F: the interpreter is opened now,
  # so it works inside Wine's processes too.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  echo ":$ENTRY:M::$magic:$mask:$QEMU:F" > "$BINFMT/register"
  registered=1
else
  echo "note: using the i386 entry already registered: $existing"
fi

# A fresh prefix of its own with a private home (the installer's shortcuts stay out of the user's desktop),
# one persistent wineserver, and Xvfb when no display is given.
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
run_home="$(mktemp -d /tmp/varnel-x86-home.XXXXXX)"
export HOME="$run_home"
unset WINEPREFIX
source "$HERE/wine-env.sh"
echo "booting a fresh Wine prefix under emulation (several minutes)"
booting=$SECONDS
wine_env_start keep
WINE_ENV_STARTED=1
if ! wine32_works; then
  echo "32-bit Wine does not start, even under emulation" >&2
  exit 1
fi
echo "prefix booted in $((SECONDS - booting)) s"
# Wine closes its desktop a second after the last program using it ends; one waiting program keeps it up.
keeper="$ROOT/build/x86_64/tests/probe.exe"
[[ -f "$keeper" ]] && { "$WINE64" "$keeper" desktop 21600000 >/dev/null 2>&1 </dev/null & }

echo "running under emulation: unit.addin_tests (i686), e2e.test_setup_files, e2e.test_setup (the shipped"
echo "Setup.exe and Uninstall.exe), e2e.test_smoke (i686)"
# The common save dialog never becomes visible in a 32-bit process under qemu-i386 (natively it opens):
# those add-in cases run where the kernel starts 32-bit programs (scripts/test.sh), not here.
export GTEST_FILTER='-AddinTest.SaveDialog*'
# test_setup installs the shipped pair in this prefix instead of booting one of its own.
export VARNEL_SHARE_PREFIX=1
echo "left out under emulation: AddinTest.SaveDialog* (the save dialog does not open under qemu-i386)"
testing=$SECONDS
rc=0
ctest --test-dir "$ROOT/build/i686" -R "$TESTS" --timeout 1800 --output-on-failure "$@" || rc=$?
echo "x86 run: tests $((SECONDS - testing)) s, all $((SECONDS - started)) s; $(nproc) CPUs," \
  "$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)"
exit $rc
