# Sourced by the scripts: a private Wine prefix, Xvfb and one persistent wineserver.
# After `source wine-env.sh`, call `wine_env_start` and the session is torn down on exit.
# Quiet, but for Wine's own diagnostics of the set-up (a program that could not reach the display or the
# desktop says so instead of ending with 1 and nothing else).
export WINEDEBUG=-all,err+winediag
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# The 64-bit loader: /usr/bin/wine chooses the 32-bit one when wine32 is installed.
if [[ -x /usr/lib/wine/wine64 ]]; then export WINE64=/usr/lib/wine/wine64; else export WINE64=wine; fi
# Whether this machine can run 32-bit Windows programs (needs wine32 and a kernel with 32-bit support, or
# an emulator registered for them).
wine32_works() { [[ -x /usr/lib/wine/wine ]] && /usr/lib/wine/wine --version >/dev/null 2>&1; }
# Whether 32-bit ELF programs start through an interpreter registered in binfmt_misc (user-mode emulation,
# tens of times slower, and the common dialogs never open there). The entry may have been left behind by
# another run on a shared kernel.
i386_emulated() {
  local e
  for e in /proc/sys/fs/binfmt_misc/*; do
    [[ -f "$e" && "$(basename "$e")" != status && "$(basename "$e")" != register ]] || continue
    grep -qx enabled "$e" 2>/dev/null || continue
    grep -qE '^magic 7f454c460101' "$e" 2>/dev/null && grep -qE '^magic .{36}0300' "$e" 2>/dev/null && return 0
  done
  return 1
}
# Whether the kernel itself starts 32-bit Windows programs.
wine32_native() { ! i386_emulated && wine32_works; }

wine_env_start() {
  local keep="${1:-}"
  if [[ -z "${WINEPREFIX:-}" ]]; then
    WINE_TMP="$(mktemp -d /tmp/varnel-wine.XXXXXX)"
    export WINEPREFIX="$WINE_TMP/prefix"
  fi
  if [[ -z "${DISPLAY:-}" ]]; then
    local n
    for n in $(seq 91 140); do
      [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
      Xvfb ":$n" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      export DISPLAY=":$n"
      break
    done
    for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X${DISPLAY#:} ]] && break; sleep 0.1; done
  fi
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    "$WINE64" wineboot -i >/dev/null 2>&1 || true
    # No window manager runs on Xvfb: unmanaged windows spare the 2-second wait for one on every
    # hide and destroy of a captioned window (each message box and dialog of the tests).
    "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
    # A crashing test ends at once instead of waiting in the crash debugger until its time-out.
    "$WINE64" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d no-debugger.exe /f >/dev/null 2>&1 || true
    wineserver -w
    mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  fi
  # A server already running for the prefix (another session's) is used as it is.
  wineserver -p >/dev/null 2>&1 </dev/null || true
  "$WINE64" cmd /c exit 0 >/dev/null 2>&1 </dev/null || true
  [[ -n "$keep" ]] || trap wine_env_stop EXIT
}

wine_env_stop() {
  wineserver -k >/dev/null 2>&1 || true
  [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true
  [[ -n "${WINE_TMP:-}" ]] && rm -rf "$WINE_TMP" || true
}
