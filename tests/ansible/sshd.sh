#!/usr/bin/env bash
# Private sshd servers for the role's test: each lives wholly in one folder of
# its own (host key, sshd_config, pid file, log) and listens on one loopback
# address and port; the system's sshd and its configuration are never used.
#
#   sshd.sh start ROOT ADDRESS PORT AUTHORIZED_KEYS OWNER
#         lay out ROOT, start sshd on ADDRESS:PORT for root with the public
#         keys of AUTHORIZED_KEYS, wait until it listens; it is killed when
#         the process OWNER ends without stopping it
#   sshd.sh stop ROOT
#         stop the sshd of ROOT (SIGTERM, wait, SIGKILL)
#
# After start, ROOT holds host_key.pub (for the client's known_hosts), pid,
# namespace and sshd.log. The server runs as root in a mount namespace of its
# own, which every process its sessions start inherits: stop (and the owner's
# watchdog) kills every process of that namespace, so that nothing started
# over the server is left behind.
set -euo pipefail

SSHD=${SSHD:-/usr/sbin/sshd}

die() { echo "sshd.sh: $*" >&2; exit 1; }

listens() {  # ADDRESS PORT
  (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null
}

# The processes in the mount namespace NS: the server, its connections and
# whatever their sessions started.
in_namespace() {  # NS
  local p
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/ns/mnt" 2>/dev/null)" = "$1" ] && echo "${p#/proc/}"
  done
  return 0
}

kill_namespace() {  # NS
  local pids i
  for i in $(seq 1 50); do
    pids=$(in_namespace "$1")
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086
    if [ "$i" -lt 30 ]; then kill -TERM $pids 2>/dev/null || true; else kill -KILL $pids 2>/dev/null || true; fi
    sleep 0.1
  done
  [ -z "$(in_namespace "$1")" ]
}

start() {  # ROOT ADDRESS PORT AUTHORIZED_KEYS OWNER
  local root=$1 address=$2 port=$3 keys=$4 owner=$5 user pid ns i
  [ "$(id -u)" = 0 ] || die "needs root (a mount namespace of its own)"
  mkdir -p "$root"; root=$(cd "$root" && pwd)
  [ -f "$root/pid" ] && kill -0 "$(cat "$root/pid")" 2>/dev/null && die "an sshd already runs in $root"
  user=$(id -un)
  rm -f "$root/host_key" "$root/host_key.pub"
  ssh-keygen -q -t ed25519 -N '' -C "zelmora-test-$address" -f "$root/host_key"
  cp "$keys" "$root/authorized_keys"
  chmod 600 "$root/authorized_keys"
  # Only public keys, only this user, no terminal (nothing is recorded in
  # the system's login records), no forwarding; the test folder is below the
  # world-writable /tmp, which StrictModes would refuse.
  cat > "$root/sshd_config" <<CONF
ListenAddress $address:$port
HostKey $root/host_key
PidFile $root/sshd.pid
AuthorizedKeysFile $root/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitTTY no
PrintMotd no
PrintLastLog no
UseDNS no
AllowTcpForwarding no
AllowAgentForwarding no
X11Forwarding no
PermitUserEnvironment no
LogLevel VERBOSE
Subsystem sftp internal-sftp
CONF
  # sshd chroots its unprivileged child into /run/sshd, which only the
  # system's service makes: in the namespace, /run takes its writes into
  # memory of the namespace's own.
  setsid unshare --mount --propagation private bash -c '
    set -e
    mkdir -p "$1/ns"
    mount -t tmpfs -o mode=0700,size=4m zun-sshd "$1/ns"
    mkdir "$1/ns/upper" "$1/ns/work"
    mount -t overlay overlay -o "lowerdir=/run,upperdir=$1/ns/upper,workdir=$1/ns/work" /run
    mkdir -p -m 0755 /run/sshd
    "$2" -t -f "$1/sshd_config"
    exec "$2" -D -e -f "$1/sshd_config"' sshd-ns "$root" "$SSHD" </dev/null >"$root/sshd.log" 2>&1 &
  pid=$!
  echo "$pid" > "$root/pid"
  for i in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || { cat "$root/sshd.log" >&2; die "sshd ended at its start"; }
    ns=$(readlink "/proc/$pid/ns/mnt" 2>/dev/null || true)
    [ -n "$ns" ] && [ "$ns" != "$(readlink /proc/self/ns/mnt)" ] && listens "$address" "$port" && break
    sleep 0.1
  done
  listens "$address" "$port" || { kill -KILL "$pid" 2>/dev/null; cat "$root/sshd.log" >&2; die "sshd does not listen on $address:$port"; }
  echo "$ns" > "$root/namespace"
  # Everything in the namespace is killed once the owner has gone.
  setsid bash -c "$(declare -f in_namespace kill_namespace)"'
    while kill -0 "$1" 2>/dev/null && [ -n "$(in_namespace "$2")" ]; do sleep 1; done
    kill_namespace "$2"' watchdog "$owner" "$ns" </dev/null >/dev/null 2>&1 &
  echo "private sshd: pid $pid on $address:$port, folder $root"
}

stop() {  # ROOT
  local root=$1
  [ -f "$root/namespace" ] || { echo "no sshd recorded in $root"; return 0; }
  kill_namespace "$(cat "$root/namespace")" || die "processes of $root's sshd are left running"
  rm -f "$root/pid" "$root/namespace"
  echo "private sshd of $root stopped"
}

cmd=${1:-}; shift || true
case "$cmd" in
  start) [ $# -eq 5 ] || die "usage: start ROOT ADDRESS PORT AUTHORIZED_KEYS OWNER"; start "$@" ;;
  stop)  [ $# -eq 1 ] || die "usage: stop ROOT"; stop "$1" ;;
  *) die "usage: sshd.sh start|stop ..." ;;
esac
