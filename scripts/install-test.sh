#!/usr/bin/env bash
# The installed package: unpacks the .deb into a scratch root (dpkg -x), checks
# its layout (the catalogues and the Spanish manual page too) and its Depends,
# runs `zelmora --version`, `zelmora --help` in each locale's language (and
# finds each of its options in both manual pages) and a
# `zelmora --no-window --dry-run` against a sandbox through the installed
# command link, and checks that the installed program loaded the client
# library through the links in its own folder. Then, as root, it installs the
# package on the machine with `apt-get install ./DEB`, checks every file and
# link it lists and runs the installed command, removes it again with
# `apt-get purge` and checks that nothing of it is left.
#
#   scripts/install-test.sh DEB
#   ZUN_INSTALL_TEST_APT=0 scripts/install-test.sh DEB    without the install on the machine
#
# The install on the machine is meant for a throwaway machine (CI runs as
# root on one). It is left out when not root, and refused when a package
# zelmora is installed already (the test would remove it).
#
# A conversion run first kills every process under the private legacy server's
# image name, so this script takes the machine-wide conversion lock
# /tmp/zun-conversion.lock itself (it also runs under `flock` of that file). Its
# servers listen on 127.0.0.1 only, on free ports, and are stopped when it ends.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
deb=$(realpath "${1:?usage: install-test.sh DEB}")

fail() { echo "install-test: FAILED: $*" >&2; exit 1; }
checks=0
pass() { checks=$((checks + 1)); echo "  ok: $*"; }

# shellcheck source=scripts/conversion-lock.sh
. scripts/conversion-lock.sh
zun_take_conversion_lock 9
# shellcheck source=scripts/sandbox.sh
. scripts/sandbox.sh

scratch=$(mktemp -d /tmp/zun-install-test.XXXXXX)
root="$scratch/root"
apt_installed=
cleanup() {
  # A package this test installed on the machine goes again when it fails.
  [ -z "$apt_installed" ] || DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=600 \
    purge "$apt_installed" >/dev/null 2>&1 || true
  zun_sandbox_stop "$scratch/sandbox"
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

echo "install test of $deb"
dpkg -x "$deb" "$root"

# Depends: what dpkg-shlibdeps found in the program, plus what it loads at run time.
depends=$(dpkg-deb -f "$deb" Depends)
for p in libfbclient2 fonts-wine libc6 libqt6core6 libqt6widgets6; do
  [[ ", $depends," == *", $p"[\ ,]* ]] || fail "Depends lacks $p: $depends"
done
pass "Depends: $depends"

# Layout: the program in its own folder under the library folder, the command a
# link to it, the three client library names beside it.
program=$(find "$root/usr/lib" -path '*/zelmora/zelmora' -type f)
[ -n "$program" ] && [ -x "$program" ] || fail "no program <libdir>/zelmora/zelmora in the package"
privdir=$(dirname "$program")
command="$root/usr/bin/zelmora"
[ -L "$command" ] || fail "/usr/bin/zelmora is not a link"
[ "$(readlink -f "$command")" = "$program" ] || fail "/usr/bin/zelmora leads to $(readlink -f "$command"), not the program"
pass "/usr/bin/zelmora -> $(readlink "$command")"

# Each link names libfbclient.so.2 relative to its folder, at the very path the
# installed libfbclient2 package holds it.
fbclient=
for name in fbclient.dll fbclient25.dll fbclient30.dll; do
  link="$privdir/$name"
  [ -L "$link" ] || fail "$name is not a link"
  to=$(readlink "$link")
  [[ "$to" != /* ]] || fail "$name -> $to is absolute (the package's links are relative)"
  [ "$(basename "$to")" = libfbclient.so.2 ] || fail "$name -> $to, not the soname libfbclient.so.2"
  path=$(realpath -m "$privdir/$to"); path=${path#"$root"}
  [ -z "$fbclient" ] || [ "$fbclient" = "$path" ] || fail "the links lead to different files"
  fbclient=$path
done
dpkg -L libfbclient2 | grep -qxF "$fbclient" || fail "the links lead to $fbclient, which libfbclient2 does not install"
pass "fbclient{,25,30}.dll -> $(readlink "$privdir/fbclient.dll") ($fbclient of libfbclient2)"

# dpkg -x unpacks no Depends: the scratch root gets libfbclient2's file as a
# link to the system's, as installing the package would provide it.
mkdir -p "$root$(dirname "$fbclient")"
ln -s "$fbclient" "$root$fbclient"

# Without a display and without any Qt platform setting, as at a server.
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

version=$(dpkg-deb -f "$deb" Version)
out=$("${nodisplay[@]}" "$command" --version 2>&1) || fail "zelmora --version: status $? ($out)"
[ "$out" = "zelmora $version" ] || fail "zelmora --version printed '$out', not 'zelmora $version'"
pass "zelmora --version: $out"

# The catalogues and the Spanish manual page; the installed program finds its
# catalogues from its own folder and speaks the locale's language.
for f in usr/share/zelmora/translations/zelmora_en.qm usr/share/zelmora/translations/zelmora_es.qm \
         usr/share/man/es/man1/zelmora.1.gz; do
  [ -f "$root/$f" ] || fail "no /$f in the package"
done
# speaks COMMAND LOCALE-VARIABLE... : the first line of the command's --help
# in that locale alone.
speaks() {
  local program=$1; shift
  "${nodisplay[@]}" -u LANGUAGE -u LC_ALL -u LC_MESSAGES -u LANG "$@" "$program" --help 2>&1 | head -n 1
}
first_lines() {
  local line
  for locale in LANG=en_US.UTF-8 LANGUAGE=en LANG=es_ES.UTF-8 LC_ALL=C; do
    line=$(speaks "$1" "$locale")
    case $locale in
      LANG=en*|LANGUAGE=en) [[ $line == "Usage: zelmora "* ]] || fail "$1 --help under $locale: $line" ;;
      *) [[ $line == "Uso: zelmora "* ]] || fail "$1 --help under $locale: $line" ;;
    esac
  done
}
first_lines "$command"
pass "the catalogues and zelmora.1 in Spanish are there; zelmora --help in English under LANG=en_US.UTF-8 and LANGUAGE=en, in Spanish under LANG=es_ES.UTF-8 and LC_ALL=C"

# Both manual pages name every option that --help lists (its words are the
# same in both languages), as a whole word: --report does not stand for
# --report-mode.
options=$("${nodisplay[@]}" "$command" --help 2>&1 | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[ -n "$options" ] || fail "zelmora --help lists no option"
for page in usr/share/man/man1/zelmora.1.gz usr/share/man/es/man1/zelmora.1.gz; do
  text=$(zcat "$root/$page" | sed 's/\\-/-/g')
  for option in $options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$text" || fail "/$page lacks $option, which zelmora --help lists"
  done
done
pass "both manual pages name each of the $(wc -w <<<"$options") options of zelmora --help"

# The sandbox of the demo (scripts/sandbox.sh), read through the legacy stand-in
# in the working folder. One old account already exists on the target.
zun_sandbox_make "$scratch/sandbox" server $$ >/dev/null
target=$zun_sandbox_target
old=$zun_sandbox_old
accounts=("${zun_sandbox_accounts[@]}")
zun_sandbox_isql "create user \"pedro\" password 'pedro-clave'; commit;" >/dev/null || fail "cannot create pedro on the target"
before=$(zun_sandbox_users)

# The dry run from the installed command. The loader logs every library it is
# asked for (LD_DEBUG=files) on standard error, as "PID: file=NAME ...": the
# private legacy server inherits that too, and does not come up when its log
# goes to a file (LD_DEBUG_OUTPUT).
report="$scratch/report.csv"
set +e
zun_sandbox_run "${nodisplay[@]}" LD_DEBUG=files \
  "$command" --no-window --dry-run --old "$old" --new "$target/security3.fdb" --report "$report" \
  >"$scratch/out" 2>"$scratch/err"
status=$?
set -e
messages() { cat "$scratch/out"; grep -vE '^ *[0-9]+:' "$scratch/err" || true; }
if [ "$status" -ne 0 ]; then
  messages >&2
  fail "zelmora --no-window --dry-run: status $status"
fi
pass "zelmora --no-window --dry-run from the installed command: status 0"

# One line per old account, its state and its name, in the listing and in the
# report (CSV in UTF-8 with a byte-order mark and CR LF line ends).
expected=$(for a in "${accounts[@]}"; do
             if [ "$a" = pedro ]; then printf 'ya existe\t%s\n' "$a"; else printf 'por crear\t%s\n' "$a"; fi
           done | sort)
listed=$(grep -P '\t' "$scratch/out" | sort || true)
[ "$listed" = "$expected" ] || { messages >&2; fail "the dry run does not list each old account with its state"; }
pass "the dry run lists every old account with its state (pedro: ya existe)"

header=$(head -n 1 "$report" | sed 's/^\xEF\xBB\xBF//; s/\r$//')
[ "$header" = "usuario,estado,motivo,lectura,detalles" ] || { cat "$report" >&2; fail "the report's header is '$header'"; }
rows=$(tail -n +2 "$report" | sed 's/\r$//' | awk -F, '$3 == "" && $4 == "servidor privado" { print $2 "\t" $1 }' | sort)
[ "$rows" = "$expected" ] || { cat "$report" >&2; fail "the report has not one line per old account with its state"; }
pass "the report: a header and one line per old account with its state"

[ "$(zun_sandbox_users)" = "$before" ] || fail "the dry run changed the target's accounts: $(zun_sandbox_users | tr '\n' ' ')"
pass "the dry run created nothing"

# The client library came through the links in the installed folder: the
# program asked the loader for them by their path there.
for name in fbclient25.dll fbclient30.dll; do
  grep -qF "file=$privdir/$name " "$scratch/err" || fail "the installed program did not load $privdir/$name"
done
pass "the installed program loaded fbclient25.dll and fbclient30.dll from $privdir"

# The package installed on the machine and removed again.
apt_test() {
  local name listed f missing=() left=() owners
  name=$(dpkg-deb -f "$deb" Package)
  if dpkg-query -W -f='${Status}' "$name" 2>/dev/null | grep -q 'ok installed'; then
    fail "a package $name is installed on this machine already: remove it, or run with ZUN_INSTALL_TEST_APT=0"
  fi
  # apt-get waits for the package database when another install holds it.
  local apt=(apt-get -y --no-install-recommends -o DPkg::Lock::Timeout=600)
  apt_installed=$name
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" install "$deb" > "$scratch/apt-install" 2>&1 ||
    { cat "$scratch/apt-install" >&2; fail "apt-get install $deb"; }
  dpkg-query -W -f='${Status} ${Version}\n' "$name" | grep -qx "install ok installed $version" ||
    fail "apt-get install left $name not installed as $version"
  pass "apt-get install ./$(basename "$deb"): $name $version installed"

  listed=$(dpkg -L "$name" | grep -vx '/\.')
  for f in $listed; do
    [ -e "$f" ] || [ -L "$f" ] || missing+=("$f")
  done
  [ ${#missing[@]} -eq 0 ] || fail "installed, but missing: ${missing[*]}"
  for f in /usr/bin/zelmora "${privdir#"$root"}"/fbclient{,25,30}.dll; do
    [ -L "$f" ] && [ -e "$f" ] || fail "$f is not a link that leads to a file"
  done
  out=$("${nodisplay[@]}" /usr/bin/zelmora --version 2>&1) || fail "installed zelmora --version: status $? ($out)"
  [ "$out" = "zelmora $version" ] || fail "installed zelmora --version printed '$out'"
  first_lines /usr/bin/zelmora
  pass "every file and link of dpkg -L is there; /usr/bin/zelmora --version: $out; --help in each locale's language"

  DEBIAN_FRONTEND=noninteractive "${apt[@]}" purge "$name" > "$scratch/apt-purge" 2>&1 ||
    { cat "$scratch/apt-purge" >&2; fail "apt-get purge $name"; }
  apt_installed=
  local state
  state=$(dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null || true)
  [ -z "$state" ] || [ "$state" = not-installed ] || fail "apt-get purge left $name $state"
  # Nothing of the list is left but folders other packages still hold.
  for f in $listed; do
    if [ -L "$f" ] || { [ -e "$f" ] && [ ! -d "$f" ]; }; then
      left+=("$f")
    elif [ -d "$f" ]; then
      owners=$(dpkg-query -S "$f" 2>/dev/null | sed 's/: .*//') || true
      [ -n "$owners" ] || left+=("$f/")
    fi
  done
  [ ${#left[@]} -eq 0 ] || fail "left after apt-get purge: ${left[*]}"
  [ -z "$(ls /var/lib/dpkg/info/"$name".* 2>/dev/null)" ] || fail "left after apt-get purge: /var/lib/dpkg/info/$name.*"
  pass "apt-get purge $name: none of its $(wc -w <<<"$listed") files, links and folders is left"
}
if [ "${ZUN_INSTALL_TEST_APT:-1}" = 0 ]; then
  echo "  (the install on the machine is left out: ZUN_INSTALL_TEST_APT=0)"
elif [ "$(id -u)" -ne 0 ]; then
  echo "  (the install on the machine is left out: not root)"
else
  apt_test
fi

echo "install test: $checks checks passed"
