#!/usr/bin/env bash
# The demo: the conversion window over a sandbox that looks like a site about
# to move to Firebird 3.0.
#
#   scripts/demo.sh                      build, prepare sandbox/, open the window
#   xvfb-run -a scripts/demo.sh          the same without a display of your own
#   ZUN_DEMO_AUTORUN=1 scripts/demo.sh   no person needed: the program presses
#                                        "Convertir" itself, prints its message
#                                        boxes, and the demo checks the result
#
# The sandbox holds a private Firebird 3.0 server (the target) with its
# security3.fdb in sandbox/Firebird/Firebird_3_0/, the stand-in for the private
# legacy server in sandbox/Firebird-2.5.8.27089-0.amd64/, an old 2.x security
# database in sandbox/Firebird/Firebird_2_5/ with a few accounts, and the
# Zelmora.ini the tool reads. Its servers listen on 127.0.0.1 only, on free
# ports, and are stopped when the demo ends (also on Ctrl+C).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
autorun=${ZUN_DEMO_AUTORUN:-0}

if [ "$autorun" != 1 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "scripts/demo.sh: no display. Run it as:  xvfb-run -a scripts/demo.sh" >&2
  echo "  (or, with nobody at the window:  ZUN_DEMO_AUTORUN=1 scripts/demo.sh)" >&2
  exit 2
fi

# shellcheck source=scripts/packages.sh
. scripts/packages.sh
zun_install_packages

build=${ZUN_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target zelmora

sandbox=${ZUN_DEMO_DIR:-$top/sandbox}
target="$sandbox/Firebird/Firebird_3_0"
legacy="$sandbox/Firebird-2.5.8.27089-0.amd64"

cleanup() {
  scripts/fbserver.sh stop "$target" >/dev/null 2>&1 || true
  scripts/leftover-servers.sh "$sandbox" --kill >/dev/null 2>&1 || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[ -d "$sandbox" ] && cleanup
rm -rf "$sandbox"
mkdir -p "$sandbox/Firebird/Firebird_2_5"

# The target: a private Firebird 3.0 server whose security database is
# sandbox/Firebird/Firebird_3_0/security3.fdb.
scripts/fbserver.sh start "$target"
target_port=$(cat "$target/port")

# The private legacy server's stand-in and an old 2.x security database.
legacy_port=$(scripts/fbserver.sh freeport)
legacy_password=$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
scripts/fbserver.sh legacy "$sandbox" "$legacy_port" "$legacy_password"
accounts=(ana "O'Brien" "María José" pedro)
scripts/fbserver.sh oldsecdb "$legacy" "$sandbox/Firebird/Firebird_2_5/security2.fdb" 2x "${accounts[@]}"

umask 077
{
  echo "[Firebird25]"
  echo "puerto=$legacy_port"
  echo "sysdba_password=$legacy_password"
  echo "[Firebird30]"
  echo "sysdba_password=$(cat "$target/password")"
} > "$sandbox/Zelmora.ini"
umask 022

echo
echo "Sandbox ready in $sandbox"
echo "  target Firebird 3.0 server on port $target_port, legacy stand-in on port $legacy_port"
echo "  old accounts: ${accounts[*]} (and SYSDBA, which is not copied)"
echo

# The window: PROGRAMFILES makes it find both security databases, FIREBIRD's
# firebird.conf gives the client the target's port as its default.
status=0
if [ "$autorun" = 1 ]; then
  (cd "$sandbox" && PROGRAMFILES="$sandbox" FIREBIRD="$target" QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} \
     ZUN_DEMO_AUTORUN=1 "$build/bin/zelmora") || status=$?
else
  (cd "$sandbox" && PROGRAMFILES="$sandbox" FIREBIRD="$target" "$build/bin/zelmora") || status=$?
fi

echo
echo "Accounts now on the Firebird 3.0 server:"
# The password goes to isql on its standard input, never on a command line.
listing=$(printf "set names utf8;\nset list on;\nconnect 'localhost/%s:%s' user 'SYSDBA' password '%s';\nselect sec\$user_name as \"Usuario\" from sec\$users order by 1;\n" \
            "$target_port" "$target/security3.fdb" "$(cat "$target/password")" |
          FIREBIRD="$target" isql-fb -q 2>&1) || true
users=$(echo "$listing" | sed -n 's/^Usuario *//p' | sed 's/ *$//')
echo "$users" | sed 's/^/  /'

if [ "$autorun" = 1 ]; then
  [ "$status" -eq 0 ] || { echo "demo: the conversion did not end with its success box" >&2; exit 1; }
  for a in "${accounts[@]}"; do
    echo "$users" | grep -qxF -- "$a" || { echo "demo: account '$a' missing on the target" >&2; exit 1; }
  done
  echo "demo: conversion checked, every account is on the target"
fi
exit "$status"
