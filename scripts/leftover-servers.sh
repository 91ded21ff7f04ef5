#!/usr/bin/env bash
# Lists (or with --kill, kills) Firebird server processes that run from a folder
# under DIR: private servers of the tests or the demo that outlived them.
set -u
dir=$(cd "${1:?usage: leftover-servers.sh DIR [--kill]}" && pwd)
for p in /proc/[0-9]*; do
  pid=${p#/proc/}
  exe=$(readlink "$p/exe" 2>/dev/null) || continue
  case "$exe" in
    */firebird|*/fbserver-zun-migr2019.exe) ;;
    *) continue ;;
  esac
  cwd=$(readlink "$p/cwd" 2>/dev/null) || cwd=
  fbenv=$(tr '\0' '\n' < "$p/environ" 2>/dev/null | sed -n 's/^FIREBIRD=//p')
  case "$cwd/ $fbenv/" in
    *"$dir"/*) ;;
    *) continue ;;
  esac
  echo "$pid $exe (cwd $cwd)"
  [ "${2:-}" = --kill ] && kill -KILL "$pid" 2>/dev/null
done
exit 0
