# shellcheck shell=bash
# The machine-wide lock of the runs that kill every process under the legacy
# server's image name (the conversion tests, the demo, the install test's dry
# run, the accounts_read benchmark). Sourced.

zun_conversion_lock=/tmp/zun-conversion.lock

# Whether a process above this one holds the lock already (as in `flock
# /tmp/zun-conversion.lock scripts/test.sh`): taking it again would wait for
# ever.
zun_conversion_lock_held_above() {
  local ino holders p=$PPID
  ino=$(stat -c %i "$zun_conversion_lock" 2>/dev/null) || return 1
  holders=$(awk -v ino="$ino" '$2 == "FLOCK" { split($6, f, ":"); if (f[3] == ino) print $5 }' /proc/locks)
  while [ -n "$p" ] && [ "$p" -gt 1 ]; do
    grep -qx "$p" <<<"$holders" && return 0
    p=$(awk '/^PPid:/ { print $2 }' "/proc/$p/status" 2>/dev/null)
  done
  return 1
}

# zun_take_conversion_lock FD: takes the lock on file descriptor FD, unless a
# process above holds it; it is let go with the descriptor (exec FD>&-) or
# when the process ends.
zun_take_conversion_lock() {
  zun_conversion_lock_held_above && return 0
  eval "exec $1>\"\$zun_conversion_lock\""
  flock -n "$1" && return 0
  echo "waiting for the conversion lock $zun_conversion_lock (another run that kills legacy servers holds it)" >&2
  flock "$1"
}
