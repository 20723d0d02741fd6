#!/usr/bin/env bash
# The Windows build's test emulator: runs a Windows program under Wine in the
# build's own prefix, made on first use.
#   wine_run.sh <prefix folder> <program.exe> [arguments...]
# Of Wine's own lines only its errors are made, and only those about missing
# modules and Wine's diagnostics of what it refused (such as a window with no
# display driver) are passed on; no menu entries or .NET/HTML installers, no
# sound driver (the audio library then takes its own null sink), and windows
# are unmanaged so that closing one does not stall with no window manager
# present. Exits with the program's code.
#
# A program that ends with a failing status before printing anything would
# leave a test's log empty: the runner then says how it ended (the status, and
# what it means as a Windows status, of which Wine passes on the low byte)
# and gives all of Wine's error lines of the run.
set -u
prefix=$1
shift
export WINEPREFIX=$prefix WINEARCH=win64
export WINEDEBUG=${WINEDEBUG:--all,err+all}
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

# The program's output goes to files, passed on as it comes (so a test that
# hangs still shows how far it got), and read again once it has ended.
run=$(mktemp -d "${TMPDIR:-/tmp}/wine_run.XXXXXX")
exec 3<&0
wine "$@" <&3 >"$run/out" 2>"$run/err" 3<&- &
child=$!
exec 3<&-
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP
# Wine's lines look like "0024:err:channel:function ...".
wine_line='^[0-9a-f]{4,8}:(err|warn|fixme|trace):'
passed_on='^[0-9a-f]{4,8}:err:(module|winediag):'
tail -n +1 -s 0.1 -f --pid="$child" "$run/out" &
out_tail=$!
tail -n +1 -s 0.1 -f --pid="$child" "$run/err" | grep --line-buffered -v -E "$wine_line" >&2 &
err_tail=$!
tail -n +1 -s 0.1 -f --pid="$child" "$run/err" | grep --line-buffered -E "$passed_on" >&2 &
kept_tail=$!
# A signal to the runner ends the wait early; the program's own status comes
# with the wait that reaps it.
while :; do
  wait "$child"
  status=$?
  kill -0 "$child" 2>/dev/null || break
done
wait "$out_tail" "$err_tail" "$kept_tail" 2>/dev/null

# What a status means when Windows gave it (the low byte of an NTSTATUS, or
# of msvcrt's abort).
windows_meaning() {
  case $1 in
    3) echo "abort() in the C runtime, or ERROR_PATH_NOT_FOUND" ;;
    5) echo "0xC0000005, an access violation" ;;
    9) echo "0xC0000409, a fail-fast exit (stack buffer overrun or __fastfail)" ;;
    23) echo "0xC0000017, out of memory" ;;
    29) echo "0xC000001D, an illegal instruction" ;;
    37) echo "0xC0000025, a noncontinuable exception" ;;
    53) echo "0xC0000135, a DLL not found" ;;
    57) echo "0xC0000139, an entry point not found in a DLL" ;;
    58) echo "0xC000013A, ended by Ctrl+C" ;;
    66) echo "0xC0000142, a DLL failed to initialise" ;;
    123) echo "0xC000007B, a bad executable image" ;;
    148) echo "0xC0000094, an integer division by zero" ;;
    150) echo "0xC0000096, a privileged instruction" ;;
    253) echo "0xC00000FD, a stack overflow" ;;
  esac
}
program=$(basename "${1:-program}")
if [ "$status" -ne 0 ]; then
  meaning=$(windows_meaning "$status")
  if [ "$status" -gt 128 ] && [ "$status" -lt 160 ] && [ -z "$meaning" ]; then
    meaning="Wine itself ended by signal $((status - 128))"
  fi
  said=$(grep -c -v -E "$wine_line" "$run/err")
  if [ -s "$run/out" ] || [ "$said" -gt 0 ]; then
    echo "wine_run.sh: $program ended with exit status $status${meaning:+ (as a Windows status: $meaning)}" >&2
  else
    {
      echo "wine_run.sh: $program ended with exit status $status${meaning:+ (as a Windows status: $meaning)}" \
           "before printing anything"
      if grep -q -E "$wine_line" "$run/err"; then
        echo "wine_run.sh: Wine's error lines of the run:"
        grep -E "$wine_line" "$run/err"
      else
        echo "wine_run.sh: Wine printed no error line"
      fi
    } >&2
  fi
fi
rm -rf "$run"
exit "$status"
