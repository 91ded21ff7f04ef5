#!/usr/bin/env bash
# The benchmarks, each side by side with its peer in the same run, on private
# Firebird 3.0 servers of their own (never the system's service or port 3050).
#
#   bench/run.sh [--quick] [--rounds N] [--profile]
#
#   --quick      100,000 rows, 50,000 wide and long rows, 200 accounts,
#                200 opens and 1,000 old accounts instead of 1,000,000,
#                200,000, 1,000, 1,000 and 10,000
#   --rounds N   counted rounds of every figure (at least 5; 9, the default,
#                are enough to give the range of each ratio's median); one
#                warm-up round before them is not counted
#   --profile    afterwards, run each of our sides once under callgrind and
#                show where its instructions went, by library
#
# Builds in release mode in build-release/ (ZUN_BENCH_BUILD_DIR to change),
# runs the sides of each figure in turn, round by round (the order turns over
# every round: A B, B A, A B ...), prints one table (the medians of both
# sides, the median of the ratios ours/peer taken round by round, the range
# of those ratios and the range of their median, see bench/report.awk) and
# writes it to bench/results.json. A figure whose
# side cannot run in this build says "n/a" (null in the file).
#
# Figures:
#   read_cached, read_forward_only   the whole table BENCH_READ (INTEGER,
#       VARCHAR(31) UTF8, TIMESTAMP, NUMERIC(15,2), nullable VARCHAR(100)) read
#       through TzunDAQuery, every field by FieldByName(...)->GetAsString(),
#       keeping every record or only the current one (UniDirectional); peers:
#       a plain C loop over isc_dsql_fetch with the same text conversions, and
#       Qt's QIBASE driver (forward-only QSqlQuery). Time from the statement to
#       the commit; .peak_rss: each side's peak resident size (getrusage of
#       the child that ran it); read_cached.store: what the open dataset keeps
#       of the rows against the bytes of the values themselves (a VARYING
#       text its actual bytes, a NULL only its 2-byte indicator).
#   read_wide.order, read_wide.reverse, read_wide.lower   the table BENCH_WIDE
#       (50 columns, INTEGER, NUMERIC(15,2), TIMESTAMP and VARCHAR(20) UTF8 in
#       turn) read forward-only, every field by FieldByName(...)->GetAsString()
#       asked for in column order, in reverse order, or in column order with
#       the names in lower case; peer: the C loop.
#   read_long_varchar   the table BENCH_LONG (8 columns VARCHAR(2000) UTF8
#       holding short texts) read forward-only the same way; time, and
#       .client_cpu: the reading process's own processor time; peer: the C loop.
#   accounts   the accounts created by the tool's own account-creation step
#       (create the account, grant it the right to create databases, commit,
#       one account after the other) against isql-fb running the same
#       statements from a script; whole process, a fresh security database
#       (and server) for every run of either side.
#   defaults_open.*   opens of a query of 20 columns that all have defaults,
#       the defaults read through the cache or from the server at every open,
#       against the same opens without defaults; time per open, and round
#       trips per open after the first, counted in the client by a preloaded
#       wrapper of the socket calls (bench/RoundTrips.cpp).
#   accounts_read   the account names of an old-layout (2.x) security database
#       of 10,000 accounts (ODS 12, made by the private legacy server's
#       stand-in from scripts/sql/) read straight from its file by the file
#       reader, against the conversion's own read through the private legacy
#       server (the stand-in of scripts/fbserver.sh legacy: started, waited
#       for, read through, killed). Time from the start of the read to the
#       list of names, inside the process. Both sides must give the same
#       names. The stand-in runs under the legacy image name, so this figure
#       holds the conversion lock /tmp/zun-conversion.lock while it runs.
#       Its file is ODS 12, written by Firebird 3.0: the layout of a 2.x
#       security database, not the structure of a 2.x server's file.
#   file_read.ods11   the file reader on the real ODS 11 files of
#       tests/ods/data (three employee samples of Firebird 2.0, 2.1 and 2.5,
#       two QA databases of 2.0 and 2.5), each opened and every row
#       of every relation read through the reader's face, from the first open
#       to the last row. It has no peer: there is no Firebird 2.x server on
#       Debian 12 to read them (Firebird 3.0 refuses their structure).
#   window_start   process start to the first paint of the window (offscreen):
#       the program zelmora against a dialog that draws the same widgets with
#       the same texts in the default font (bench/WindowPeer.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD

die() { echo "bench/run.sh: $*" >&2; exit 1; }

rows=1000000 accounts=1000 opens=1000 old_accounts=10000 rounds=9 warmup=1 profile=0
wide_rows=200000
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) rows=100000 accounts=200 opens=200 wide_rows=50000 old_accounts=1000 ;;
    --rounds) [ $# -ge 2 ] || die "--rounds needs a number"; rounds=$2; shift ;;
    --profile) profile=1 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown argument $1 (see --help)" ;;
  esac
  shift
done
[[ "$rounds" =~ ^[0-9]+$ ]] && [ "$rounds" -ge 5 ] || die "--rounds takes a number of at least 5"
started=$(date +%s)

# --- packages and build ------------------------------------------------------
. scripts/packages.sh
ZUN_PACKAGES+=(libqt6sql6-ibase)          # Qt's Firebird driver, the read peer
[ $profile = 1 ] && ZUN_PACKAGES+=(valgrind)
zun_install_packages

build=${ZUN_BENCH_BUILD_DIR:-build-release}
cmake --preset release -B "$build" >/dev/null
targets=(bench_spawn zun_bench_round_trips bench_read_c_loop bench_read_ours bench_read_qibase
         bench_defaults_open bench_window_ours bench_window_peer bench_accounts_read bench_file_read)
known=$(cmake --build "$build" --target help)
grep -qw bench_accounts_ours <<<"$known" && targets+=(bench_accounts_ours)
for t in "${targets[@]}"; do
  grep -qw "$t" <<<"$known" || die "this build defines no target $t"
done
cmake --build "$build" -j4 --target "${targets[@]}" >/dev/null
bin=$(cd "$build/bin" && pwd)

# --- private servers -----------------------------------------------------------
work=$(mktemp -d /tmp/zun-bench-XXXXXX)
cleanup() {
  local r
  for r in "$work"/fb-*; do
    if [ -f "$r/pid" ]; then scripts/fbserver.sh stop "$r" >/dev/null 2>&1; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -m 700 "$work/xdg"

# Both servers die with this script should it be killed before its cleanup.
start_server() { scripts/fbserver.sh start "$1" $$ >/dev/null; }
stop_server() { scripts/fbserver.sh stop "$1" >/dev/null; }

fb=$work/fb-read
db=$fb/bench.fdb
start_server "$fb"

isql_tcp() {  # ROOT: isql-fb over TCP, the script (holding the password) on standard input
  isql-fb -q -bail "$@"
}

port_of() { cat "$1/port"; }
password_of() { cat "$1/password"; }

echo "creating $rows rows in $db"
{
  cat <<SQL
set names utf8;
create database 'localhost/$(port_of "$fb"):$db' user 'SYSDBA' password '$(password_of "$fb")'
  page_size 8192 default character set utf8;
create table BENCH_READ (
  ID integer not null,
  NAME varchar(31) character set utf8,
  CREATED timestamp,
  AMOUNT numeric(15,2),
  NOTE varchar(100) character set utf8);
create domain D_FLAG as char(1) default 'S';
create domain D_AMOUNT as numeric(15,2) default 0;
create table BENCH_DEFAULTS (
  C01 integer default 0,
  C02 integer default -1,
  C03 smallint default 7,
  C04 bigint default 1000000000000,
  C05 numeric(15,2) default 1.25,
  C06 numeric(9,3) default 0.001,
  C07 double precision default 3.5,
  C08 varchar(20) default 'N',
  C09 varchar(40) character set utf8 default 'sin descripción',
  C10 char(3) default 'ABC',
  C11 date default current_date,
  C12 time default current_time,
  C13 timestamp default current_timestamp,
  C14 varchar(31) default current_user,
  C15 boolean default false,
  C16 D_FLAG,
  C17 D_AMOUNT,
  C18 D_FLAG default 'N',
  C19 varchar(10) default '',
  C20 integer default null);
commit;
insert into BENCH_DEFAULTS (C01) values (1);
set term ^;
execute block as
  declare i integer = 0;
begin
  while (i < $rows) do begin
    insert into BENCH_READ values (
      :i,
      substring('Ñandú Comercial del Sur S.A.' from 1 for 3 + mod(:i, 18)) || ' ' || :i,
      dateadd(mod(:i, 2) * mod(:i * 7, 1000) millisecond to
              dateadd(:i * 37 second to timestamp '2015-03-01 08:00:00')),
      (mod(:i * 7919, 200000000) - 100000000) * 0.01,
      case when mod(:i, 4) = 0 then null
           else rpad('Nota', 4 + mod(:i * 13, 90), ' añb') end);
    i = i + 1;
  end
end^
set term ;^
commit;
SQL
} | isql_tcp >/dev/null || die "cannot create $db"

# --- read_wide, read_long_varchar: their tables ----------------------------------
wide_table() {  # the definition of BENCH_WIDE, or with "values" the values of row :i
  local k sep=""
  for ((k = 1; k <= 50; k++)); do
    if [ "${1:-}" = values ]; then
      case $((k % 4)) in
        1) printf '%s iif(mod(:i + %d, 10) = 0, null, mod(:i * 7919 + %d, 1000000) - 500000)' "$sep" $k $k ;;
        2) printf '%s (mod(:i * 31 + %d, 20000000) - 10000000) * 0.01' "$sep" $((k * 977)) ;;
        3) printf '%s dateadd(mod(:i, 3) * %d millisecond to dateadd(:i * 13 + %d second to timestamp '"'"'2020-01-01 00:00:00'"'"'))' "$sep" $k $k ;;
        0) printf '%s substring('"'"'año ñandú %d '"'"' || :i from 1 for 5 + mod(:i + %d, 16))' "$sep" $k $k ;;
      esac
    else
      case $((k % 4)) in
        1) printf '%s C%02d integer' "$sep" $k ;;
        2) printf '%s C%02d numeric(15,2)' "$sep" $k ;;
        3) printf '%s C%02d timestamp' "$sep" $k ;;
        0) printf '%s C%02d varchar(20)' "$sep" $k ;;
      esac
    fi
    sep=,
  done
}

echo "creating $wide_rows rows in BENCH_WIDE and BENCH_LONG"
{
  cat <<SQL
set names utf8;
connect 'localhost/$(port_of "$fb"):$db' user 'SYSDBA' password '$(password_of "$fb")';
create table BENCH_WIDE ($(wide_table));
create table BENCH_LONG (L1 varchar(2000), L2 varchar(2000), L3 varchar(2000), L4 varchar(2000),
  L5 varchar(2000), L6 varchar(2000), L7 varchar(2000), L8 varchar(2000));
commit;
set term ^;
execute block as
  declare i integer = 0;
begin
  while (i < $wide_rows) do begin
    insert into BENCH_WIDE values ($(wide_table values));
    insert into BENCH_LONG values ('Ñu ' || :i, 'texto ' || mod(:i, 97), iif(mod(:i, 5) = 0, null, 'c' || :i),
      'dirección ' || mod(:i * 7, 1000), '', 'x', 'línea ' || :i || ' de ocho', 'fin');
    i = i + 1;
  end
end^
set term ;^
commit;
SQL
} | isql_tcp >/dev/null || die "cannot create the wide and long tables in $db"

# --- measuring -----------------------------------------------------------------
runs=$work/runs.tsv
: > "$runs"
tck=$(getconf CLK_TCK)

server_ticks() {  # ROOT: processor time its server has used so far, in clock ticks
  local stat
  stat=$(cat "/proc/$(cat "$1/pid")/stat")
  stat=${stat##*) }
  # after the name: state is field 3, utime 14, stime 15
  awk '{ print $12 + $13 }' <<<"$stat"
}

# measure GROUP ROUND SIDE SERVER_ROOT|- COMMAND...: runs one side through
# bench_spawn and records every "key=value" it and the side printed, plus the
# server's processor time during the run.
measure() {
  local group=$1 round=$2 side=$3 root=$4 out c0=0 c1=0 log
  shift 4
  log=$work/$group.$side.log
  if [ "$root" != - ]; then c0=$(server_ticks "$root"); fi
  out=$("$bin/bench_spawn" --log "$log" -- "$@") || {
    tail -20 "$log" >&2; die "$group: side $side failed (round $round)"; }
  if [ "$root" != - ]; then c1=$(server_ticks "$root"); fi
  local expected=${expect_rows:-$rows}
  if grep -q '^rows=' <<<"$out" && ! grep -qx "rows=$expected" <<<"$out"; then
    die "$group: side $side read $(sed -n 's/^rows=//p' <<<"$out") rows, not $expected"
  fi
  {
    awk -F= -v g="$group" -v r="$round" -v s="$side" \
      'NF == 2 && $1 ~ /^[a-z_]+$/ { printf "%s\t%s\t%s\t%s\t%s\n", g, r, s, $1, $2 }
       $1 == "user_s" || $1 == "sys_s" { cpu += $2; n++ }
       END { if (n == 2) printf "%s\t%s\t%s\tclient_cpu_s\t%.3f\n", g, r, s, cpu }' <<<"$out"
    if [ "$root" != - ]; then
      printf '%s\t%s\t%s\tserver_cpu_s\t%s\n' "$group" "$round" "$side" \
        "$(awk -v a="$c0" -v b="$c1" -v t="$tck" 'BEGIN { printf "%.3f", (b - a) / t }')"
    fi
  } >> "$runs"
}

# alternate GROUP SIDE...: the warm-up round and the counted rounds, each
# running every side once through run_GROUP SIDE ROUND, in an order that
# turns over from round to round.
alternate() {
  local group=$1 r i k
  shift
  local sides=("$@")
  k=${#sides[@]}
  for ((r = -warmup; r < rounds; r++)); do
    for ((i = 0; i < k; i++)); do
      "run_$group" "${sides[$(( (i + r + warmup) % k ))]}" "$r"
    done
    printf '.'
  done
  printf '\n'
}

# --- read_cached, read_forward_only --------------------------------------------
run_read() {
  case $1 in
    cached|forward) measure read "$2" "$1" "$fb" "$bin/bench_read_ours" --root "$fb" --db "$db" --mode "$1" ;;
    c_loop) measure read "$2" c_loop "$fb" "$bin/bench_read_c_loop" --root "$fb" --db "$db" ;;
    qibase) measure read "$2" qibase "$fb" "$bin/bench_read_qibase" --root "$fb" --db "$db" ;;
  esac
}

# The access layer must give the C loop's texts, or the figures compare
# different work.
check_texts() {
  local n=2000 mode
  "$bin/bench_read_c_loop" --root "$fb" --db "$db" --dump $n > "$work/texts.c_loop"
  [ "$(wc -l < "$work/texts.c_loop")" -eq $n ] || die "the C loop gave no texts to compare"
  for mode in cached forward; do
    "$bin/bench_read_ours" --root "$fb" --db "$db" --mode $mode --dump $n > "$work/texts.$mode"
    cmp -s "$work/texts.c_loop" "$work/texts.$mode" ||
      die "the access layer ($mode) reads other texts than the C loop: diff $work/texts.c_loop $work/texts.$mode"
  done
}

check_texts
echo "read: $rows rows, $rounds rounds"
alternate read cached forward c_loop qibase

# --- read_wide, read_long_varchar ------------------------------------------------
run_wide() {
  case $1 in
    c_loop) expect_rows=$wide_rows measure wide "$2" c_loop "$fb" "$bin/bench_read_c_loop" --root "$fb" --db "$db" --table wide ;;
    *) expect_rows=$wide_rows measure wide "$2" "$1" "$fb" "$bin/bench_read_ours" --root "$fb" --db "$db" \
         --table wide --mode forward --names "$1" ;;
  esac
}
run_long() {
  case $1 in
    c_loop) expect_rows=$wide_rows measure long "$2" c_loop "$fb" "$bin/bench_read_c_loop" --root "$fb" --db "$db" --table long ;;
    forward) expect_rows=$wide_rows measure long "$2" forward "$fb" "$bin/bench_read_ours" --root "$fb" --db "$db" \
         --table long --mode forward ;;
  esac
}

# Every access pattern gives the C loop's texts.
check_wide_texts() {
  local n=2000 names mode
  for table in wide long; do
    "$bin/bench_read_c_loop" --root "$fb" --db "$db" --table $table --dump $n > "$work/texts.$table.c_loop"
    [ "$(wc -l < "$work/texts.$table.c_loop")" -eq $n ] || die "the C loop gave no texts of $table to compare"
    for mode in cached forward; do
      for names in order reverse lower; do
        "$bin/bench_read_ours" --root "$fb" --db "$db" --table $table --mode $mode --names $names --dump $n \
          > "$work/texts.$table.$mode.$names"
        cmp -s "$work/texts.$table.c_loop" "$work/texts.$table.$mode.$names" ||
          die "the access layer ($table, $mode, $names) reads other texts than the C loop: diff $work/texts.$table.c_loop $work/texts.$table.$mode.$names"
      done
    done
  done
}

check_wide_texts
echo "read_wide: $wide_rows rows, $rounds rounds"
alternate wide order reverse lower c_loop
echo "read_long_varchar: $wide_rows rows, $rounds rounds"
alternate long forward c_loop

# --- accounts ------------------------------------------------------------------
acct=$work/fb-accounts
names=$work/accounts.txt
for ((i = 1; i <= accounts; i++)); do printf 'Usuario%04d\n' "$i"; done > "$names"

# A fresh security database, with a new SYSDBA password, on a restarted server.
fresh_security() {
  [ -f "$acct/pid" ] && stop_server "$acct"
  rm -f "$acct/security3.fdb"
  start_server "$acct"
}

# The peer's script: the tool's statements, committed account by account.
isql_script() {
  local file=$work/accounts.sql n
  {
    echo "set autoddl off;"
    echo "connect 'localhost:$acct/security3.fdb' user 'SYSDBA' password '$(password_of "$acct")';"
    while IFS= read -r n; do
      printf 'create user "%s" password '"'"'%s'"'"';\n' "$n" "$n"
      printf 'grant create database to user "%s";\n' "$n"
      echo "commit;"
    done < "$names"
  } > "$file"
  chmod 600 "$file"
  echo "$file"
}

# Every account of the list is on the server afterwards, besides SYSDBA.
check_accounts() {
  local count
  count=$(printf "connect 'localhost/%s:%s' user 'SYSDBA' password '%s';\nset list on;\nselect count(*) as N from sec\$users;\n" \
            "$(port_of "$acct")" "$acct/security3.fdb" "$(password_of "$acct")" |
          isql_tcp | awk '$1 == "N" { print $2 }')
  [ "$count" = $((accounts + 1)) ] || die "accounts: side $1 left $count accounts, not $((accounts + 1))"
}

run_accounts() {
  fresh_security
  case $1 in
    ours)
      # The tool reaches the server as localhost:<path> on the client's default
      # port, which FIREBIRD's firebird.conf gives (as at a site).
      printf '[Firebird30]\nsysdba_password=%s\n' "$(password_of "$acct")" > "$acct/Zelmora.ini"
      chmod 600 "$acct/Zelmora.ini"
      FIREBIRD=$acct measure accounts "$2" ours "$acct" "$bin/bench_accounts_ours" \
        --workdir "$acct" --security "$acct/security3.fdb" --names "$names" ;;
    isql)
      local script
      script=$(isql_script)
      FIREBIRD=$acct measure accounts "$2" isql "$acct" isql-fb -q -bail -i "$script" ;;
  esac
  check_accounts "$1"
}

echo "accounts: $accounts, $rounds rounds"
if [ -x "$bin/bench_accounts_ours" ]; then
  alternate accounts ours isql
else
  echo "accounts: the tool's account-creation step cannot be called from this build; only the peer runs"
  alternate accounts isql
fi
stop_server "$acct"

# --- defaults_open -------------------------------------------------------------
run_defaults() {
  measure defaults "$2" "$1" "$fb" env LD_PRELOAD="$bin/libzun_bench_round_trips.so" \
    "$bin/bench_defaults_open" --root "$fb" --db "$db" --mode "${1//_/-}" --opens "$opens"
}

echo "defaults_open: $opens opens, $rounds rounds"
alternate defaults cache_on cache_off none

# --- accounts_read -------------------------------------------------------------
legacy_work=$work/fb-legacy-work
legacy_root=$legacy_work/Firebird-2.5.8.27089-0.amd64
old_db=$legacy_work/security2.fdb
legacy_port=$(scripts/fbserver.sh freeport)
legacy_password=$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
mkdir -p "$legacy_work"
scripts/fbserver.sh legacy "$legacy_work" "$legacy_port" "$legacy_password" >/dev/null
echo "creating an old security database of $old_accounts accounts in $old_db"
mapfile -t old_names < <(for ((i = 1; i <= old_accounts; i++)); do printf 'Usuario%05d\n' "$i"; done)
scripts/fbserver.sh oldsecdb "$legacy_root" "$old_db" 2x "${old_names[@]}" >/dev/null
unset old_names
printf '[Firebird25]\npuerto=%s\nsysdba_password=%s\n' "$legacy_port" "$legacy_password" > "$legacy_work/Zelmora.ini"
chmod 600 "$legacy_work/Zelmora.ini"

# shellcheck source=scripts/conversion-lock.sh
. scripts/conversion-lock.sh

# The conversion kills its private server without waiting: wait until the
# stand-in of this run is gone and its port is free before the next read, so
# that the file side never reads while a server has the file open.
wait_legacy_gone() {
  local i p exe alive
  for i in $(seq 1 200); do
    alive=
    for p in /proc/[0-9]*; do
      exe=$(readlink "$p/exe" 2>/dev/null) || continue
      case "$exe" in "$legacy_root"/*) alive=1; break ;; esac
    done
    if [ -z "$alive" ] && ! (exec 3<>"/dev/tcp/127.0.0.1/$legacy_port") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  die "accounts_read: the private legacy server of $legacy_root did not end"
}

run_accounts_read() {
  case $1 in
    file) measure accounts_read "$2" file - "$bin/bench_accounts_read" --mode file --workdir "$legacy_work" --security "$old_db" ;;
    server)
      measure accounts_read "$2" server - "$bin/bench_accounts_read" --mode server --workdir "$legacy_work" \
        --security "$old_db"
      wait_legacy_gone ;;
  esac
}

zun_take_conversion_lock 8
# Both ways must read the same names, or the figure compares different work.
"$bin/bench_accounts_read" --mode file --workdir "$legacy_work" --security "$old_db" --dump > "$work/old.file"
"$bin/bench_accounts_read" --mode server --workdir "$legacy_work" --security "$old_db" --dump > "$work/old.server"
wait_legacy_gone
[ "$(wc -l < "$work/old.file")" -eq "$old_accounts" ] ||
  die "accounts_read: the file reader gave $(wc -l < "$work/old.file") names, not $old_accounts"
cmp -s "$work/old.file" "$work/old.server" ||
  die "accounts_read: the file and the server give other names: diff $work/old.file $work/old.server"
echo "accounts_read: $old_accounts old accounts, $rounds rounds"
alternate accounts_read file server
exec 8>&-

# --- file_read.ods11 ------------------------------------------------------------
ods11_files=("$src"/tests/ods/data/*-ods11.*.fdb)
[ ${#ods11_files[@]} -ge 5 ] || die "file_read.ods11: the ODS 11 files of tests/ods/data are missing"
run_file_read() { measure file_read "$2" ours - "$bin/bench_file_read" "${ods11_files[@]}"; }
# The same values every time, or the figure times different work.
"$bin/bench_file_read" "${ods11_files[@]}" --dump > "$work/ods11.first"
"$bin/bench_file_read" "${ods11_files[@]}" --dump | cmp -s - "$work/ods11.first" ||
  die "file_read.ods11: two reads of the same files gave other rows"
echo "file_read.ods11: ${#ods11_files[@]} files, $rounds rounds"
alternate file_read ours

# --- window_start --------------------------------------------------------------
run_window() {
  local program=bench_window_peer
  [ "$1" = ours ] && program=bench_window_ours
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/xdg measure window "$2" "$1" - "$bin/$program"
}

echo "window_start: $((rounds * 4)) rounds"
rounds=$((rounds * 4)) alternate window ours peer

# --- the table -----------------------------------------------------------------
figures=$work/figures.tsv
c_loop="C loop (isc_dsql_fetch)"
qibase="QIBASE (QSqlQuery, forward-only)"
{
  for f in cached:read_cached forward:read_forward_only; do
    side=${f%%:*} name=${f#*:}
    printf '%s\ts\tread\t%s\tseconds\tc_loop\tseconds\t%s\n' "$name" "$side" "$c_loop"
    printf '%s\ts\tread\t%s\tseconds\tqibase\tseconds\t%s\n' "$name" "$side" "$qibase"
    printf '%s.peak_rss\tMiB\tread\t%s\tpeak_rss_mib\tc_loop\tpeak_rss_mib\t%s\n' "$name" "$side" "$c_loop"
    printf '%s.peak_rss\tMiB\tread\t%s\tpeak_rss_mib\tqibase\tpeak_rss_mib\t%s\n' "$name" "$side" "$qibase"
  done
  printf 'read_cached.store\tMiB\tread\tcached\tstore_mib\tc_loop\traw_mib\tthe values'"'"' bytes (NULL: its indicator)\n'
  for names in order reverse lower; do
    printf 'read_wide.%s\ts\twide\t%s\tseconds\tc_loop\tseconds\t%s\n' $names $names "$c_loop"
  done
  printf 'read_long_varchar\ts\tlong\tforward\tseconds\tc_loop\tseconds\t%s\n' "$c_loop"
  printf 'read_long_varchar.client_cpu\ts\tlong\tforward\tclient_cpu_s\tc_loop\tclient_cpu_s\t%s\n' "$c_loop"
  printf 'accounts\ts\taccounts\tours\twall_s\tisql\twall_s\tisql-fb script\n'
  for m in cache_off cache_on; do
    printf 'defaults_open.%s\tms/open\tdefaults\t%s\tms_per_open\tnone\tms_per_open\tno defaults\n' "$m" "$m"
    printf 'defaults_open.%s.round_trips\tround trips/open\tdefaults\t%s\tround_trips_per_reopen\tnone\tround_trips_per_reopen\tno defaults\n' "$m" "$m"
  done
  printf 'accounts_read\tms\taccounts_read\tfile\tread_ms\tserver\tread_ms\tprivate legacy server (start, read, kill)\n'
  printf 'file_read.ods11\tms\tfile_read\tours\tread_ms\tnone\tread_ms\tnone: no Firebird 2.x server on Debian 12\n'
  printf 'window_start\tms\twindow\tours\tfirst_paint_ms\tpeer\tfirst_paint_ms\tthe same widgets, default font\n'
} > "$figures"

mem=$(awk '/^MemTotal:/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo)
cpu=$(lscpu | sed -n 's/^Model name: *//p' | head -1)
fbver=$(dpkg-query -W -f='${Version}' firebird3.0-server-core 2>/dev/null | sed 's/\.ds.*//')
echo
echo "machine: $(nproc) cores, $cpu, $mem RAM, Debian $(cat /etc/debian_version), Firebird $fbver;" \
     "$rows rows, $wide_rows wide and long rows, $accounts accounts, $opens opens, $old_accounts old accounts, $rounds rounds"
echo "ratio: ours/peer, the median of the rounds' ratios (lower is better for ours)"
awk -F '\t' -v json="$src/bench/results.json" -f bench/report.awk "$figures" "$runs"
echo
echo "written: bench/results.json ($(( $(date +%s) - started )) s in all)"

# --- profile -------------------------------------------------------------------
# Instructions of one run of each of our sides, by the library they ran in.
profile_side() {  # NAME COMMAND...
  local name=$1 out=$work/callgrind.$1
  shift
  valgrind --tool=callgrind --callgrind-out-file="$out" "$@" >/dev/null 2>"$work/callgrind.$name.log" ||
    die "callgrind run of $name failed"
  echo "$name:"
  callgrind_annotate --inclusive=no --threshold=100 "$out" 2>/dev/null |
    awk '# a function line names its library only where it changes from the line before
         $1 ~ /^[0-9,]+$/ && ($2 == "(" || $2 ~ /^\(/) {
           if ($0 ~ /PROGRAM TOTALS/) next
           n = $1; gsub(",", "", n)
           if ($NF ~ /^\[.*\]$/) { obj = $NF; gsub(/[\[\]]/, "", obj); sub(".*/", "", obj) }
           sum[obj] += n; total += n }
         END { printf "  %6.1f %%  all: %.2f G instructions\n", 100, total / 1e9
               for (o in sum) if (sum[o] / total >= 0.01) printf "  %6.1f %%  %s\n", 100 * sum[o] / total, o }' |
    sort -rn
}

if [ $profile = 1 ]; then
  echo
  echo "profile (callgrind, one run each; the server's share is in the table above)"
  profile_side read_cached "$bin/bench_read_ours" --root "$fb" --db "$db" --mode cached
  profile_side read_forward_only "$bin/bench_read_ours" --root "$fb" --db "$db" --mode forward
  profile_side read_c_loop "$bin/bench_read_c_loop" --root "$fb" --db "$db"
  for names in order reverse lower; do
    profile_side read_wide.$names "$bin/bench_read_ours" --root "$fb" --db "$db" --table wide --mode forward --names $names
  done
  profile_side read_wide_c_loop "$bin/bench_read_c_loop" --root "$fb" --db "$db" --table wide
  profile_side read_long_varchar "$bin/bench_read_ours" --root "$fb" --db "$db" --table long --mode forward
  profile_side read_long_c_loop "$bin/bench_read_c_loop" --root "$fb" --db "$db" --table long
  profile_side defaults_cache_off "$bin/bench_defaults_open" --root "$fb" --db "$db" --mode cache-off --opens 200
  QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$work/xdg profile_side window_start "$bin/bench_window_ours"
fi
