#!/usr/bin/env bash
# A start from the desktop menu: the desktop entry's command line, run under
# Xvfb by an ordinary user (nobody) in an empty home, with nobody at the
# window (ZUN_DEMO_AUTORUN=1 presses "Convertir" and prints the boxes).
#
#   0. A start whose working folder cannot be made (a file where its parent
#      should be) says why in an error box, not only on standard error, which
#      nobody reads from the menu.
#   1. The first start makes ~/.local/share/zelmora (0700) with a commented
#      Zelmora.ini (0600), says so in a box, and the conversion fails for want
#      of the old database.
#   2. With the sandbox laid out in that folder (the legacy stand-in, the
#      filled-in Zelmora.ini) and in the standard folders under PROGRAMFILES,
#      but the old database's folder the group firebird's (drwxrwx---, as
#      Debian has it), the start says which rights the user lacks before
#      anything runs.
#   3. With that folder the user's, the next start converts every old account
#      and ends with the success box; it keeps the folder's Zelmora.ini as it
#      is.
#
#   desktop_start.sh SOURCE_DIR PROGRAM
#
# Needs root (to run as nobody) and xvfb-run: exits 77 (skipped) without them.
# Its servers listen on 127.0.0.1 only, on free ports, and are stopped when it
# ends. It kills leftover legacy servers like any run: CTest label conversion.
set -euo pipefail
src=$(realpath "${1:?usage: desktop_start.sh SOURCE_DIR PROGRAM}")
program=$(realpath "${2:?usage: desktop_start.sh SOURCE_DIR PROGRAM}")
fbserver="$src/scripts/fbserver.sh"
entry="$src/packaging/org.zelmora.zelmora.desktop"

[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root to start the program as the user nobody"; exit 77; }
command -v xvfb-run >/dev/null || { echo "skipped: no xvfb-run"; exit 77; }
user=nobody
group=$(id -gn "$user")

fail() { echo "desktop_start: FAILED: $*" >&2; exit 1; }

scratch=$(mktemp -d /tmp/zun-desktop-start.XXXXXX)
chmod 755 "$scratch"
home="$scratch/home"
sandbox="$scratch/sandbox"
target="$sandbox/Firebird/Firebird_3_0"
cleanup() {
  "$fbserver" stop "$target" >/dev/null 2>&1 || true
  "$src/scripts/leftover-servers.sh" "$scratch" --kill >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The command of the desktop entry, with the program under test for the
# installed "zelmora". The entry sets no working folder (Path).
exec_line=$(sed -n 's/^Exec=//p' "$entry")
[ -n "$exec_line" ] || fail "no Exec line in $entry"
! grep -q '^Path=' "$entry" || fail "the desktop entry sets Path: the program chooses its folder itself"
read -r -a command <<<"$exec_line"
[ "${command[0]}" = zelmora ] || fail "the desktop entry runs ${command[0]}, not zelmora"
command[0]=$program

runtime="$scratch/runtime"
mkdir -m 755 "$home" "$sandbox"
mkdir -m 700 "$runtime"
chown "$user:$group" "$home" "$runtime"

# The target: a private Firebird 3.0 server (run by root) whose security
# database lies in the standard folder under PROGRAMFILES; the user's client
# finds its port through a firebird.conf of its own.
mkdir -p "$sandbox/Firebird/Firebird_2_5"
"$fbserver" start "$target" $$ >/dev/null
chmod 755 "$sandbox/Firebird" "$target"
client="$scratch/client"
mkdir -m 755 "$client"
echo "RemoteServicePort = $(cat "$target/port")" > "$client/firebird.conf"
chmod 644 "$client/firebird.conf"

# start NAME: the desktop entry's command as the user, in an empty
# environment but for what a desktop session gives, under Xvfb. Its output
# (the boxes, one line each) goes to $scratch/NAME.out.
start() {
  local status=0
  (cd / && setpriv --reuid="$user" --regid="$group" --clear-groups \
     env -i HOME="$home" XDG_RUNTIME_DIR="$runtime" PATH=/usr/bin:/bin LANG=C.UTF-8 \
       PROGRAMFILES="$sandbox" FIREBIRD="$client" ZUN_DEMO_AUTORUN=1 \
       xvfb-run -a "${command[@]}") >"$scratch/$1.out" 2>&1 || status=$?
  echo "$status"
}

folder="$home/.local/share/zelmora"
mkdir -p "$home/.local"
touch "$home/.local/share"
chown -R "$user:$group" "$home/.local"
status=$(start nofolder)
cat "$scratch/nofolder.out"
[ "$status" -eq 1 ] || fail "the start without a folder ended with status $status, not 1"
grep -qF "[Error] No es posible crear la carpeta de trabajo $folder" "$scratch/nofolder.out" ||
  fail "the start without a folder showed no error box saying why"
rm -rf "$home/.local"
echo "  ok: a working folder that cannot be made is named in an error box"

status=$(start first)
cat "$scratch/first.out"
[ "$status" -eq 1 ] || fail "the first start ended with status $status, not 1 (a failed conversion)"
[ -d "$folder" ] || fail "the first start made no $folder"
[ "$(stat -c '%a %U' "$folder")" = "700 $user" ] || fail "$folder is $(stat -c '%a %U' "$folder")"
[ "$(stat -c '%a %U' "$folder/Zelmora.ini")" = "600 $user" ] || fail "Zelmora.ini is $(stat -c '%a %U' "$folder/Zelmora.ini")"
grep -q '^;puerto=' "$folder/Zelmora.ini" || fail "Zelmora.ini is not the commented one"
grep -qF "[Información] Se creó la carpeta de trabajo $folder" "$scratch/first.out" ||
  fail "the first start did not say that it made the folder"
grep -q '^\[Error\]' "$scratch/first.out" || fail "the first start showed no error box"
echo "  ok: the first start made $folder (700) and its commented Zelmora.ini (600), and said so"

# The sandbox in the user's folder: the legacy stand-in and an old 2.x
# security database with a few accounts, the user's own; Zelmora.ini filled
# in where its commented lines stand.
legacy_port=$("$fbserver" freeport)
legacy_password=$(head -c 9 /dev/urandom | od -An -tx1 | tr -d ' \n')
"$fbserver" legacy "$folder" "$legacy_port" "$legacy_password" >/dev/null
accounts=(ana "O'Brien" "María José")
old="$sandbox/Firebird/Firebird_2_5/security2.fdb"
"$fbserver" oldsecdb "$folder/Firebird-2.5.8.27089-0.amd64" "$old" 2x "${accounts[@]}" >/dev/null
sed -i "/^\[Firebird25\]/,/^\[/ s/^;puerto=.*/puerto=$legacy_port/
        /^\[Firebird25\]/,/^\[Firebird30\]/ s/^;sysdba_password=.*/sysdba_password=$legacy_password/
        /^\[Firebird30\]/,\$ s/^;sysdba_password=.*/sysdba_password=$(cat "$target/password")/" "$folder/Zelmora.ini"
chown -R "$user:$group" "$folder" "$sandbox/Firebird/Firebird_2_5"
ini_before=$(md5sum < "$folder/Zelmora.ini")

# The old database's folder as Debian's Firebird folders are: the user is not
# in the group firebird.
chown root:firebird "$sandbox/Firebird/Firebird_2_5"
chmod 770 "$sandbox/Firebird/Firebird_2_5"
status=$(start rights)
cat "$scratch/rights.out"
[ "$status" -eq 1 ] || fail "the start without rights ended with status $status, not 1"
grep -qF "no puede entrar en la carpeta $sandbox/Firebird/Firebird_2_5: ejecute esta herramienta como root o como miembro del grupo firebird" \
  "$scratch/rights.out" || fail "the start without rights did not say which rights it lacks"
! grep -q 'terminó correctamente' "$scratch/rights.out" || fail "the start without rights converted"
echo "  ok: without the rights, the window says to run as root or as a member of group firebird"
chown "$user:$group" "$sandbox/Firebird/Firebird_2_5"
chmod 755 "$sandbox/Firebird/Firebird_2_5"

status=$(start second)
cat "$scratch/second.out"
[ "$status" -eq 0 ] || fail "the second start ended with status $status, not with the success box"
grep -q '^\[Información\]' "$scratch/second.out" || fail "the second start showed no success box"
! grep -q 'Se creó la carpeta' "$scratch/second.out" || fail "the second start made the folder again"
[ "$(md5sum < "$folder/Zelmora.ini")" = "$ini_before" ] || fail "the second start changed Zelmora.ini"

users=$(printf "set names utf8;\nset list on;\nconnect 'localhost/%s:%s' user 'SYSDBA' password '%s';\nselect sec\$user_name as \"Usuario\" from sec\$users order by 1;\n" \
          "$(cat "$target/port")" "$target/security3.fdb" "$(cat "$target/password")" |
        FIREBIRD="$target" isql-fb -q 2>&1 | sed -n 's/^Usuario *//p' | sed 's/ *$//')
for a in "${accounts[@]}"; do
  grep -qxF -- "$a" <<<"$users" || fail "account '$a' is not on the target: $(tr '\n' ' ' <<<"$users")"
done
echo "  ok: the second start converted every old account (${accounts[*]}) and showed the success box"
