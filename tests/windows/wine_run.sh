#!/usr/bin/env bash
# The Windows build's test emulator: runs a Windows program under Wine in the
# build's own prefix, made on first use.
#   wine_run.sh <prefix folder> <program.exe> [arguments...]
# Wine's own chatter is off (errors about missing modules, and Wine's
# diagnostics of what it refused, such as a window with no display driver,
# stay on), no menu
# entries or .NET/HTML installers, no sound driver (the audio library then
# takes its own null sink), and windows are unmanaged so that closing one does
# not stall with no window manager present. Exits with the program's code.
set -u
prefix=$1
shift
export WINEPREFIX=$prefix WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all,err+module,err+winediag}
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=;winealsa.drv=d"
if [ ! -f "$prefix/.ready" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -f "$prefix/.ready" ]; then
      # The server keeps the descriptors it was started with: never a pipe of
      # the caller's, or the caller waits for it to exit.
      wineboot -i </dev/null >"$prefix/.boot.log" 2>&1
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >>"$prefix/.boot.log" 2>&1
      wineserver -w
      touch "$prefix/.ready"
    fi
  ) 9>"$prefix/.lock"
fi
# Wine's server and its system processes outlive the program they were
# started for, and would hold the caller's output open (ctest waits for it to
# close): one persistent server per prefix, started with no descriptor of the
# caller's, with its system processes, until `wineserver -k`.
(
  flock 9
  if ! { [ -f "$prefix/.server" ] && kill -0 "$(cat "$prefix/.server")" 2>/dev/null; }; then
    wineserver -f -p </dev/null >/dev/null 2>&1 9>&- &
    echo $! >"$prefix/.server"
    wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$prefix/.lock"
exec wine "$@"
