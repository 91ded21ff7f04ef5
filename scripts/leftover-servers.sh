#!/usr/bin/env bash
# Lists (or with --kill, kills) Firebird server processes that the tests or the
# demo left running: servers that run from a folder under DIR, servers of the
# tests' own temporary folders (zun-fbserver-*), and any process under the
# private legacy server's image name.
set -u
# Without DIR every Firebird server of the machine would match.
[ $# -ge 1 ] || { echo "usage: leftover-servers.sh DIR [--kill]" >&2; exit 2; }
dir=$(cd "$1" && pwd) || { echo "leftover-servers.sh: no folder $1" >&2; exit 2; }
for p in /proc/[0-9]*; do
  pid=${p#/proc/}
  exe=$(readlink "$p/exe" 2>/dev/null) || continue
  case "$exe" in
    */firebird|*/fbserver-zun-migr2019.exe) ;;
    *) continue ;;
  esac
  cwd=$(readlink "$p/cwd" 2>/dev/null) || cwd=
  fbenv=$(tr '\0' '\n' < "$p/environ" 2>/dev/null | sed -n 's/^FIREBIRD=//p')
  case "$exe" in
    */fbserver-zun-migr2019.exe) ;;
    *)
      case "$cwd/ $fbenv/" in
        *"$dir"/*|*/zun-fbserver-*) ;;
        *) continue ;;
      esac ;;
  esac
  echo "$pid $exe (cwd $cwd)"
  [ "${2:-}" = --kill ] && kill -KILL "$pid" 2>/dev/null
done
exit 0
