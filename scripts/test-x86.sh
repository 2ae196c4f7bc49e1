#!/usr/bin/env bash
# Runs the 32-bit (i686) build's smoke test under user-mode emulation, on machines whose kernel cannot
# start 32-bit programs. Opt-in and slow (a fresh Wine prefix boots in minutes): not part of .ci/run.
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

bash "$HERE/build.sh" i686

if [[ ! -x "$QEMU" ]]; then
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends \
    qemu-user-static >/dev/null
fi

mounted=""
registered=""
cleanup() {
  local rc=$?
  [[ -n "${WINE_ENV_STARTED:-}" ]] && wine_env_stop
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

# A fresh prefix of its own, one persistent wineserver, and Xvfb when no display is given.
unset WINEPREFIX
source "$HERE/wine-env.sh"
echo "booting a fresh Wine prefix under emulation (several minutes)"
wine_env_start keep
WINE_ENV_STARTED=1
if ! wine32_works; then
  echo "32-bit Wine does not start, even under emulation" >&2
  exit 1
fi
export VARNEL_CORPUS="${VARNEL_CORPUS:-${XDG_CACHE_HOME:-$HOME/.cache}/varneldesk/corpus}"
ctest --test-dir "$ROOT/build/i686" -R '^e2e\.test_smoke$' --timeout 5400 --output-on-failure "$@"
