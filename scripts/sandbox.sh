# shellcheck shell=bash
# The sandbox of the demo and of the install test: one folder laid out like a
# site about to move to Firebird 3.0. Sourced.
#
#   DIR/Firebird/Firebird_3_0/     the target: a private Firebird 3.0 server
#                                  (scripts/fbserver.sh) and its security3.fdb
#   DIR/Firebird/Firebird_2_5/security2.fdb
#                                  an old 2.x security database holding SYSDBA
#                                  and the accounts of zun_sandbox_accounts
#   DIR/Firebird-2.5.8.27089-0.amd64/
#                                  the stand-in for the private legacy server,
#                                  only when the accounts are read through it
#   DIR/Zelmora.ini                the way of reading, the ports, the passwords
#
# The program runs in DIR with PROGRAMFILES=DIR, so that it finds both security
# databases in their standard folders, and FIREBIRD=DIR/Firebird/Firebird_3_0,
# whose firebird.conf gives the client the target's port (zun_sandbox_run).
# The servers listen on 127.0.0.1 only, on free ports.

zun_sandbox_scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
zun_sandbox_accounts=(ana "O'Brien" "María José" pedro)

# zun_sandbox_make DIR READER [OWNER]: lays out DIR for READER (file: the old
# file is read with no server, and no legacy distribution is there; server:
# the legacy stand-in is laid out and named in Zelmora.ini) and starts the
# target, which with OWNER (a process id) is also killed when that process
# ends. Sets zun_sandbox, zun_sandbox_target and zun_sandbox_old. The steps
# say what they made on standard output.
zun_sandbox_make() {
  local dir=$1 reader=$2 owner=${3:-} maker legacy_port legacy_password
  case "$reader" in
    file|server) ;;
    *) echo "sandbox.sh: unknown way of reading '$reader' (file or server)" >&2; return 2 ;;
  esac
  mkdir -p "$dir/Firebird/Firebird_2_5"
  zun_sandbox=$(cd "$dir" && pwd)
  zun_sandbox_target=$zun_sandbox/Firebird/Firebird_3_0
  zun_sandbox_old=$zun_sandbox/Firebird/Firebird_2_5/security2.fdb
  "$zun_sandbox_scripts/fbserver.sh" start "$zun_sandbox_target" ${owner:+"$owner"}
  if [ "$reader" = server ]; then
    legacy_port=$("$zun_sandbox_scripts/fbserver.sh" freeport)
    legacy_password=$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
    "$zun_sandbox_scripts/fbserver.sh" legacy "$zun_sandbox" "$legacy_port" "$legacy_password"
    maker=$zun_sandbox/Firebird-2.5.8.27089-0.amd64
  else
    # Made embedded in the target's configuration: the file is all there is
    # of the old server.
    maker=$zun_sandbox_target
  fi
  "$zun_sandbox_scripts/fbserver.sh" oldsecdb "$maker" "$zun_sandbox_old" 2x "${zun_sandbox_accounts[@]}"
  (umask 077
   {
     echo "[Firebird25]"
     echo "reader=$reader"
     # The port and the password are those of the legacy stand-in: a read of
     # the file uses neither.
     if [ "$reader" = server ]; then
       echo "puerto=$legacy_port"
       echo "sysdba_password=$legacy_password"
     fi
     echo "[Firebird30]"
     echo "sysdba_password=$(cat "$zun_sandbox_target/password")"
   } > "$zun_sandbox/Zelmora.ini")
}

# zun_sandbox_stop DIR: stops the target of the sandbox DIR and kills what is
# left of its servers, and any private legacy server of the machine. Nothing
# when DIR is not there.
zun_sandbox_stop() {
  [ -d "$1" ] || return 0
  "$zun_sandbox_scripts/fbserver.sh" stop "$1/Firebird/Firebird_3_0" >/dev/null 2>&1 || true
  "$zun_sandbox_scripts/leftover-servers.sh" "$1" --kill >/dev/null 2>&1 || true
}

# zun_sandbox_run PROGRAM [ARG...]: runs the program as at the site, in the
# sandbox.
zun_sandbox_run() {
  (cd "$zun_sandbox" && PROGRAMFILES="$zun_sandbox" FIREBIRD="$zun_sandbox_target" "$@")
}

# zun_sandbox_isql SQL: runs SQL as SYSDBA on the target; the password goes to
# isql on its standard input, never on a command line.
zun_sandbox_isql() {
  printf "set names utf8;\nset list on;\nconnect 'localhost/%s:%s' user 'SYSDBA' password '%s';\n%s\n" \
    "$(cat "$zun_sandbox_target/port")" "$zun_sandbox_target/security3.fdb" \
    "$(cat "$zun_sandbox_target/password")" "$1" |
    FIREBIRD="$zun_sandbox_target" isql-fb -q -bail 2>&1
}

# zun_sandbox_users: the accounts on the target, one a line, in order.
zun_sandbox_users() {
  zun_sandbox_isql 'select sec$user_name as "Usuario" from sec$users order by 1;' |
    sed -n 's/^Usuario *//p' | sed 's/ *$//'
}
