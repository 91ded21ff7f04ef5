# Debian 12 packages the build, the tests and the demo need. Sourced by
# scripts/test.sh and scripts/demo.sh.
ZUN_PACKAGES=(
  cmake make g++ pkg-config
  # The sanitizer build and the fuzzers: clang, its runtimes (ASan, UBSan,
  # libFuzzer) and llvm-symbolizer, without which reports carry no function
  # names and the leak suppressions, which name functions, match nothing.
  clang libclang-rt-14-dev llvm
  qt6-base-dev libgl-dev
  # The catalogues: lupdate and lrelease, CMake's Qt6::LinguistTools, and
  # Qt's own catalogues (qtbase_*.qm) that the window loads.
  qt6-l10n-tools qt6-tools-dev qt6-translations-l10n
  libgtest-dev libbenchmark-dev
  firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev
  # Firebird's sample database employee, a fixture of the layer's tests.
  firebird3.0-examples
  xvfb xauth procps iproute2
  fonts-wine
  # --json's schema check, and the Ansible role's lint and its test over SSH
  # to private sshd servers (python3-apt for the role's apt tasks).
  python3-jsonschema
  ansible ansible-lint python3-apt
  openssh-server openssh-client
)

zun_install_packages() {
  local missing=() p
  for p in "${ZUN_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root, or install them)" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  # Keep the packages' own services (Firebird's, openssh-server's sshd) from
  # being started: nothing here uses them, the tests start private servers.
  # An existing policy-rc.d is the machine's own and stays as it is.
  local policy=/usr/sbin/policy-rc.d made_policy=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' > "$policy"; chmod 755 "$policy"; made_policy=1
  fi
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" || {
    [ $made_policy = 1 ] && rm -f "$policy"; return 1; }
  [ $made_policy = 1 ] && rm -f "$policy"
  return 0
}
