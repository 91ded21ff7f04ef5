#!/usr/bin/env bash
# Private Firebird 3.0 servers for the tests and the demo. Each lives wholly in
# one folder of its own and listens on 127.0.0.1 only; the system's Firebird
# service and port 3050 are never touched.
#
#   fbserver.sh start ROOT [OWNER]  lay out ROOT, pick a free port, start, wait until ready;
#                                   with OWNER (a process id) the server is also killed
#                                   when that process ends without stopping it
#   fbserver.sh stop ROOT           stop the server of ROOT (SIGTERM, wait, SIGKILL)
#   fbserver.sh layout ROOT PORT PASSWORD
#                                   lay out a server folder without starting it
#   fbserver.sh legacy WORKDIR PORT PASSWORD
#                                   lay out the stand-in for the private legacy server
#                                   under WORKDIR/Firebird-2.5.8.27089-0.amd64
#   fbserver.sh freeport            print a free loopback port (never 3050)
#   fbserver.sh isql ROOT [isql args]   embedded isql-fb inside ROOT's configuration
#   fbserver.sh oldsecdb ROOT FILE LAYOUT [ACCOUNT...]
#                                   create FILE (embedded, in ROOT's configuration) as an
#                                   old security database holding SYSDBA and the accounts;
#                                   LAYOUT is 2x (RDB$USERS and the view USERS), 15 (table
#                                   USERS) or none (no account table at all)
#
# With ZUN_FB_LEGACY_AUTH=1 in the environment, start and layout give the server
# the legacy authentication beside Srp (AuthServer = Srp, Legacy_Auth and
# UserManager = Srp, Legacy_UserManager), as a site whose old clients log in
# with their Firebird 2.x passwords has it.
#
# After start, ROOT holds: port, password (mode 600), pid, server.log.
set -euo pipefail

FB_LIB=${FB_LIB:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
FB_SERVER=${FB_SERVER:-/usr/sbin/firebird}
FB_ETC=${FB_ETC:-/etc/firebird/3.0}
FB_SECDB=${FB_SECDB:-/var/lib/firebird/3.0/system/security3.fdb}
LEGACY_DIR_NAME=Firebird-2.5.8.27089-0.amd64
LEGACY_IMAGE=fbserver-zun-migr2019.exe
SQL_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/sql

die() { echo "fbserver.sh: $*" >&2; exit 1; }

fb_env() {  # run a command inside ROOT's configuration, embedded
  local root=$1; shift
  FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/lock" "$@"
}

new_password() { head -c 12 /dev/urandom | od -An -tx1 | tr -d ' \n'; }

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

free_port() {
  local p tries=0
  while :; do
    p=$(( 20000 + (RANDOM * 32768 + RANDOM) % 40000 ))
    [ "$p" = 3050 ] && continue
    port_in_use "$p" || { echo "$p"; return 0; }
    tries=$((tries + 1)); [ $tries -lt 200 ] || die "no free port found"
  done
}

layout() {  # ROOT PORT PASSWORD
  local root=$1 port=$2 password=$3
  mkdir -p "$root/lock"
  root=$(cd "$root" && pwd)
  cat > "$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
SecurityDatabase = $root/security3.fdb
IpcName = zun_$(basename "$root" | tr -c 'A-Za-z0-9_\n' '_')_$port
CONF
  if [ "${ZUN_FB_LEGACY_AUTH:-0}" = 1 ]; then
    printf 'AuthServer = Srp, Legacy_Auth\nUserManager = Srp, Legacy_UserManager\nWireCrypt = Enabled\n' \
      >> "$root/firebird.conf"
  fi
  # Empty (the stock one refuses remote access to the security database),
  # unless a test laid one there before a restart.
  [ -f "$root/databases.conf" ] || : > "$root/databases.conf"
  cp "$FB_ETC/plugins.conf" "$root/plugins.conf"
  local item
  for item in plugins firebird.msg; do
    ln -sfn "$FB_LIB/$item" "$root/$item"
  done
  # The character sets beyond the built-in ones (WIN1252, ISO8859_1, ...): the
  # server takes their module only as a file of its own under ROOT/intl, not
  # through a link (through one they are "not installed"). Put in place by a
  # rename, so that a server that has the module loaded keeps its copy.
  [ -L "$root/intl" ] && rm -f "$root/intl"
  mkdir -p "$root/intl"
  ln -sfn "$FB_LIB/intl/fbintl.conf" "$root/intl/fbintl.conf"
  if ! cmp -s "$FB_LIB/intl/libfbintl.so" "$root/intl/libfbintl.so"; then
    cp "$FB_LIB/intl/libfbintl.so" "$root/intl/libfbintl.so.new.$$"
    mv -f "$root/intl/libfbintl.so.new.$$" "$root/intl/libfbintl.so"
  fi
  if [ ! -f "$root/security3.fdb" ]; then
    cp "$FB_SECDB" "$root/security3.fdb"
    chmod 600 "$root/security3.fdb"
  fi
  printf '%s' "$password" > "$root/password"
  chmod 600 "$root/password"
  printf '%s\n' "$port" > "$root/port"
  # The password travels on isql's standard input, never on a command line.
  printf "alter user sysdba password '%s';\ncommit;\n" "$password" |
    fb_env "$root" isql-fb -q -user sysdba "$root/security3.fdb" >/dev/null ||
    die "cannot set the SYSDBA password in $root/security3.fdb"
}

wait_ready() {  # PID PORT: ready when the port accepts connections
  local pid=$1 port=$2 i
  for i in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || return 1
    port_in_use "$port" && return 0
    sleep 0.1
  done
  return 1
}

# Kills the server PID (and its folder's record) once OWNER has gone, so that a
# test process that dies without stopping its server leaves nothing running.
watch_owner() {  # ROOT PID OWNER
  local root=$1 pid=$2 owner=$3
  setsid bash -c '
    while kill -0 "$1" 2>/dev/null && kill -0 "$2" 2>/dev/null; do sleep 1; done
    if kill -0 "$2" 2>/dev/null; then
      kill -TERM "$2" 2>/dev/null; sleep 2; kill -KILL "$2" 2>/dev/null
      rm -f "$3/pid"
    fi' watchdog "$owner" "$pid" "$root" </dev/null >/dev/null 2>&1 &
}

start() {  # ROOT [OWNER]
  local root=$1 owner=${2:-} port password pid attempt
  mkdir -p "$root"; root=$(cd "$root" && pwd)
  [ -f "$root/pid" ] && kill -0 "$(cat "$root/pid")" 2>/dev/null && die "a server already runs in $root"
  password=$(new_password)
  for attempt in 1 2 3 4 5; do
    port=$(free_port)
    layout "$root" "$port" "$password"
    ( cd "$root" && exec env FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_TMP="$root/lock" \
        setsid "$FB_SERVER" </dev/null >"$root/server.log" 2>&1 & echo $! > "$root/pid" )
    pid=$(cat "$root/pid")
    if wait_ready "$pid" "$port"; then
      [ -n "$owner" ] && watch_owner "$root" "$pid" "$owner"
      echo "private Firebird server: pid $pid, port $port, folder $root"
      return 0
    fi
    kill -KILL "$pid" 2>/dev/null || true
    echo "fbserver.sh: server did not come up on port $port (attempt $attempt)" >&2
  done
  cat "$root/server.log" >&2 || true
  die "could not start a private server in $root"
}

stop() {  # ROOT
  local root=$1 pid i
  [ -f "$root/pid" ] || { echo "no server recorded in $root"; return 0; }
  pid=$(cat "$root/pid")
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
    for i in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$root/pid"
  echo "private Firebird server $pid stopped"
}

legacy() {  # WORKDIR PORT PASSWORD
  local work=$1 port=$2 password=$3 root
  root="$work/$LEGACY_DIR_NAME"
  mkdir -p "$root/bin" "$root/libexec"
  layout "$root" "$port" "$password"
  root=$(cd "$root" && pwd)
  # A copy of the server under the image name, so that the process list names it.
  cp "$FB_SERVER" "$root/libexec/$LEGACY_IMAGE"
  cat > "$root/bin/$LEGACY_IMAGE" <<'SH'
#!/bin/sh
# Stand-in for the private Firebird 2.5.8 server: a private Firebird 3.0 server
# whose folder is this script's parent. Like the real server it finds its
# configuration through FIREBIRD, which whoever starts it must set to that
# folder. Its lock files stay in that folder unless told otherwise, apart
# from any other Firebird on the machine. exec keeps the process id the
# caller holds.
here=$(cd "$(dirname "$0")/.." && pwd)
# Without FIREBIRD it would take the system's configuration (and its port).
[ -n "${FIREBIRD:-}" ] || { echo "$0: FIREBIRD is not set" >&2; exit 78; }
[ -n "${FIREBIRD_LOCK:-}" ] || { FIREBIRD_LOCK="$FIREBIRD/lock"; export FIREBIRD_LOCK; }
exec "$here/libexec/fbserver-zun-migr2019.exe" "$@"
SH
  chmod 755 "$root/bin/$LEGACY_IMAGE" "$root/libexec/$LEGACY_IMAGE"
  echo "legacy stand-in laid out in $root (port $port)"
}

sql_text() { local s=${1//\'/\'\'}; printf "'%s'" "$s"; }  # a quoted SQL string literal

oldsecdb() {  # ROOT FILE LAYOUT [ACCOUNT...]
  local root=$1 file=$2 layout=$3 script table column name
  shift 3
  case "$layout" in
    2x)   script=security2x.sql; table='RDB$USERS'; column='RDB$USER_NAME' ;;
    15)   script=security15.sql; table=USERS; column=USER_NAME ;;
    none) script= ;;
    *) die "unknown layout $layout (2x, 15 or none)" ;;
  esac
  mkdir -p "$(dirname "$file")"
  file=$(cd "$(dirname "$file")" && pwd)/$(basename "$file")
  rm -f "$file"
  {
    echo "set names utf8;"
    echo "create database $(sql_text "$file") user 'SYSDBA';"
    if [ -n "$script" ]; then
      cat "$SQL_DIR/$script"
      for name in SYSDBA "$@"; do
        echo "insert into $table ($column) values ($(sql_text "$name"));"
      done
    fi
    echo "commit;"
  } | fb_env "$root" isql-fb -q -bail >/dev/null || die "cannot create the old security database $file"
  chmod 600 "$file"
  echo "old security database ($layout) in $file"
}

cmd=${1:-}; shift || true
case "$cmd" in
  start)  [ $# -ge 1 ] && [ $# -le 2 ] || die "usage: start ROOT [OWNER]"; start "$@" ;;
  stop)   [ $# -eq 1 ] || die "usage: stop ROOT"; stop "$1" ;;
  layout) [ $# -eq 3 ] || die "usage: layout ROOT PORT PASSWORD"; layout "$@" ;;
  legacy) [ $# -eq 3 ] || die "usage: legacy WORKDIR PORT PASSWORD"; legacy "$@" ;;
  freeport) free_port ;;
  oldsecdb) [ $# -ge 3 ] || die "usage: oldsecdb ROOT FILE LAYOUT [ACCOUNT...]"; oldsecdb "$@" ;;
  isql)   [ $# -ge 1 ] || die "usage: isql ROOT [args]"; r=$1; shift; fb_env "$r" isql-fb "$@" ;;
  *) die "usage: fbserver.sh start|stop|layout|legacy|oldsecdb|freeport|isql ..." ;;
esac
