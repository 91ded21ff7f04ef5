#!/usr/bin/env bash
# The test command: installs what is missing (Debian 12, as root), builds with
# warnings as errors, runs every test through CTest (which starts and stops the
# private Firebird servers the tests need) and fails loudly on any failure.
#
#   scripts/test.sh                 build in build/ and run everything
#   ZUN_ASAN=1 scripts/test.sh      the same under AddressSanitizer, in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

# shellcheck source=scripts/packages.sh
. scripts/packages.sh
zun_install_packages

repeat=()
if [ "${ZUN_ASAN:-0}" = 1 ]; then
  build=${ZUN_BUILD_DIR:-$top/build-asan}; asan=ON
  # LeakSanitizer's exit-time scan now and then crashes on the client
  # library's own threads ("Tracer caught signal 11") after a test passed:
  # a test gets a second run before it counts as failed.
  repeat=(--repeat until-pass:2)
else
  build=${ZUN_BUILD_DIR:-$top/build}; asan=OFF
fi
jobs=$(nproc)

# A server left by an interrupted earlier run would hold the fixture's folder.
[ -f "$build/test-fbserver/pid" ] && scripts/fbserver.sh stop "$build/test-fbserver" || true

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUN_WERROR=ON -DZUN_ASAN=$asan
cmake --build "$build" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$top/tests/lsan.supp}
status=0
set +e
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${repeat[@]}" 2>&1 | tee "$build/ctest.log"
status=${PIPESTATUS[0]}
set -e
summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$build/ctest.log" | tail -n 1 || true)
[ -n "$summary" ] || { echo "FAILED: CTest printed no summary" >&2; status=1; }

# The demo command, unattended, on the build just made.
if [ "$status" -eq 0 ]; then
  echo "running the demo unattended (ZUN_DEMO_AUTORUN=1 scripts/demo.sh)"
  ZUN_DEMO_AUTORUN=1 ZUN_BUILD_DIR="$build" ZUN_DEMO_DIR="$build/demo-sandbox" \
    scripts/demo.sh || { echo "FAILED: the demo did not end with the success box" >&2; status=1; }
fi

# The Debian package, and the test of it installed (scripts/install-test.sh
# takes the conversion lock itself).
if [ "$status" -eq 0 ]; then
  echo "making the package (scripts/package.sh) and testing it installed (scripts/install-test.sh)"
  package_build=${ZUN_PACKAGE_BUILD_DIR:-$top/build-package}
  if ZUN_PACKAGE_BUILD_DIR="$package_build" scripts/package.sh; then
    scripts/install-test.sh "$package_build"/zelmora_*.deb ||
      { echo "FAILED: the install test of the package" >&2; status=1; }
  else
    echo "FAILED: scripts/package.sh" >&2; status=1
  fi
fi

# No private server may outlive the tests (a watchdog may still be ending the
# server of a test process that died: give it a moment).
left=$(scripts/leftover-servers.sh "$build" || true)
[ -z "$left" ] || { sleep 4; left=$(scripts/leftover-servers.sh "$build" || true); }
if [ -n "$left" ]; then
  echo "FAILED: private Firebird servers left running after the tests:" >&2
  echo "$left" >&2
  scripts/leftover-servers.sh "$build" --kill || true
  status=1
fi

# CTest's own summary once more as the last words.
total=$(echo "$summary" | sed -nE 's/.* out of ([0-9]+).*/\1/p')
failed=$(echo "$summary" | sed -nE 's/.* ([0-9]+) tests? failed.*/\1/p')
if [ -n "$total" ]; then
  echo "$summary"
  echo "ctest: $((total - failed)) passed, $failed failed"
fi
if [ "$status" -ne 0 ]; then
  echo "scripts/test.sh: FAILED (status $status)" >&2
  exit "$status"
fi
