#!/usr/bin/env bash
# The demo: the conversion over a sandbox that looks like a site about to move
# to Firebird 3.0, in the window or on the command line.
#
#   scripts/demo.sh                      build, prepare sandbox/, then
#                                        with a display: open the window;
#                                        without one (no DISPLAY, no WAYLAND_DISPLAY):
#                                        run the conversion on the command line,
#                                        first `zelmora --no-window --dry-run`, then
#                                        `zelmora --no-window --report conversion.csv`,
#                                        and exit 0 only when every old account is
#                                        on the target
#   xvfb-run -a scripts/demo.sh          the window on a virtual display
#   ZUN_DEMO_AUTORUN=1 scripts/demo.sh   the window with no person needed: the
#                                        program presses "Convertir" itself, prints
#                                        its message boxes, and the demo checks the
#                                        result (offscreen without a display)
#   ZUN_DEMO_READER=server               read the old accounts through the stand-in
#                                        for the private legacy server instead of
#                                        from the old file with no server (file, the
#                                        default)
#
# The sandbox (scripts/sandbox.sh) holds a private Firebird 3.0 server (the
# target) with its security3.fdb in sandbox/Firebird/Firebird_3_0/, an old 2.x
# security database in sandbox/Firebird/Firebird_2_5/ with a few accounts, the
# Zelmora.ini the tool reads and, with ZUN_DEMO_READER=server only, the
# stand-in for the private legacy server in sandbox/Firebird-2.5.8.27089-0.amd64/.
# Either way of reading ends with the accounts on the target listed. Its
# servers listen on 127.0.0.1 only, on free ports, and are stopped when the
# demo ends (also on Ctrl+C).
#
# A conversion first kills every process under the private legacy server's
# image name, so the demo takes the machine-wide conversion lock
# /tmp/zun-conversion.lock once it has built (it also runs under `flock` of
# that file).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
autorun=${ZUN_DEMO_AUTORUN:-0}
reader=${ZUN_DEMO_READER:-file}
case "$reader" in
  file|server) ;;
  *) echo "scripts/demo.sh: ZUN_DEMO_READER is '$reader': file or server" >&2; exit 2 ;;
esac
form=window
[ "$autorun" = 1 ] || [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || form=command-line

# shellcheck source=scripts/packages.sh
. scripts/packages.sh
zun_install_packages

build=${ZUN_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target zelmora

# shellcheck source=scripts/conversion-lock.sh
. scripts/conversion-lock.sh
zun_take_conversion_lock 9
# shellcheck source=scripts/sandbox.sh
. scripts/sandbox.sh

sandbox=${ZUN_DEMO_DIR:-$top/sandbox}
cleanup() { zun_sandbox_stop "$sandbox"; }
trap cleanup EXIT
trap 'exit 130' INT TERM

cleanup
rm -rf "$sandbox"
zun_sandbox_make "$sandbox" "$reader"
sandbox=$zun_sandbox
target=$zun_sandbox_target
accounts=("${zun_sandbox_accounts[@]}")

echo
echo "Sandbox ready in $sandbox"
echo "  target Firebird 3.0 server on port $(cat "$target/port")"
if [ "$reader" = server ]; then
  echo "  old accounts read through the legacy stand-in, on port $(sed -n 's/^puerto=//p' "$sandbox/Zelmora.ini") ([Firebird25] reader=server)"
else
  echo "  old accounts read from the old file, with no server ([Firebird25] reader=file; ZUN_DEMO_READER=server for the other way)"
fi
echo "  old accounts: ${accounts[*]} (and SYSDBA, which is not copied)"
echo

# The program as at the site: PROGRAMFILES makes it find both security
# databases, FIREBIRD's firebird.conf gives the client the target's port as its
# default.
status=0
if [ "$form" = command-line ]; then
  echo "demo: no display, so the conversion runs on the command line; the window needs one: xvfb-run -a scripts/demo.sh"
  echo
  echo "\$ zelmora --no-window --dry-run"
  zun_sandbox_run "$build/bin/zelmora" --no-window --dry-run || status=$?
  if [ "$status" -ne 0 ]; then
    echo "demo: the dry run ended with status $status" >&2
    exit 1
  fi
  echo
  echo "\$ zelmora --no-window --report conversion.csv"
  zun_sandbox_run "$build/bin/zelmora" --no-window --report conversion.csv || status=$?
  if [ -f "$sandbox/conversion.csv" ]; then
    echo
    echo "The report $sandbox/conversion.csv:"
    sed '1s/^\xEF\xBB\xBF//; s/\r$//; s/^/  /' "$sandbox/conversion.csv"
  fi
elif [ "$autorun" = 1 ]; then
  zun_sandbox_run env QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" ZUN_DEMO_AUTORUN=1 "$build/bin/zelmora" ||
    status=$?
else
  zun_sandbox_run "$build/bin/zelmora" || status=$?
fi

echo
echo "Accounts now on the Firebird 3.0 server:"
users=$(zun_sandbox_users) || true
echo "$users" | sed 's/^/  /'

if [ "$form" = command-line ] || [ "$autorun" = 1 ]; then
  if [ "$status" -ne 0 ]; then
    if [ "$form" = command-line ]; then
      echo "demo: the conversion ended with status $status" >&2
    else
      echo "demo: the conversion did not end with its success box" >&2
    fi
    exit 1
  fi
  for a in "${accounts[@]}"; do
    echo "$users" | grep -qxF -- "$a" || { echo "demo: account '$a' missing on the target" >&2; exit 1; }
  done
  echo "demo: conversion checked, every account is on the target"
fi
exit "$status"
