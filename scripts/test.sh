#!/usr/bin/env bash
# The test command: installs what is missing (Debian 12, as root), then
#   1. builds the program and the suite with warnings as errors (preset
#      "default", build/), runs every test through CTest (which starts and
#      stops the private Firebird servers the tests need), the demo on the
#      command line and its window unattended, then makes the Debian package
#      and tests it installed;
#   2. builds the suite again with clang under AddressSanitizer and
#      UndefinedBehaviorSanitizer, together with the libFuzzer targets (preset
#      "asan", build-asan/), runs every test again, then each fuzzer for a
#      while from its seed corpus;
# and fails loudly on any failed test, sanitizer report, fuzzer finding or
# private server left running.
#
#   scripts/test.sh                  both
#   ZUN_ASAN=0 scripts/test.sh       only the first
#   ZUN_ASAN=1 scripts/test.sh       only the second
#   ZUN_FUZZ_SECONDS=N               how long each fuzzer runs (30; 0: not at all)
#   ZUN_JOBS=N                       parallel build, test and fuzz jobs (all cores)
#   ZUN_BUILD_DIR, ZUN_ASAN_BUILD_DIR, ZUN_PACKAGE_BUILD_DIR  other build folders
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

# shellcheck source=scripts/packages.sh
. scripts/packages.sh
zun_install_packages

jobs=${ZUN_JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen
status=0
passed=0
failed=0
summaries=()

# stage NAME COMMAND...: runs a step and notes how long it took.
timings=()
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  timings+=("$name $((SECONDS - start))s")
}

fail() {
  echo "FAILED: $*" >&2
  status=1
}

# Adds a stage's counts to the totals and keeps its summary for the end.
count() {
  local name=$1 ok=$2 bad=$3
  passed=$((passed + ok))
  failed=$((failed + bad))
  summaries+=("$name: $ok passed, $bad failed")
}

# build_suite PRESET DIR: configures DIR from the preset and builds everything.
build_suite() {
  local preset=$1 build=$2
  # A server left by an interrupted earlier run would hold the fixture's folder.
  [ -f "$build/test-fbserver/pid" ] && scripts/fbserver.sh stop "$build/test-fbserver" || true
  cmake --preset "$preset" -B "$build"
  cmake --build "$build" -j "$jobs"
}

# run_tests NAME DIR: every test of the build in DIR through CTest.
run_tests() {
  local name=$1 build=$2 rc summary total bad
  set +e
  ctest --test-dir "$build" --output-on-failure -j "$jobs" 2>&1 | tee "$build/ctest.log"
  rc=${PIPESTATUS[0]}
  set -e
  [ "$rc" -eq 0 ] || fail "$name: CTest reported failures"
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$build/ctest.log" | tail -n 1 || true)
  if [ -z "$summary" ]; then
    fail "$name: CTest printed no summary"
    return 0
  fi
  total=$(echo "$summary" | sed -nE 's/.* out of ([0-9]+).*/\1/p')
  bad=$(echo "$summary" | sed -nE 's/.* ([0-9]+) tests? failed.*/\1/p')
  count "$name" $((total - bad)) "$bad"
}

# run_demo DIR: the demo command on the build in DIR, in both its unattended
# forms: on the command line as without a display (the old file read with no
# server), and the window pressing "Convertir" itself (read through the legacy
# stand-in). Each takes the conversion lock itself.
run_demo() {
  local build=$1 ok=0 bad=0
  echo "running the demo without a display (scripts/demo.sh)"
  if env -u DISPLAY -u WAYLAND_DISPLAY ZUN_BUILD_DIR="$build" ZUN_DEMO_DIR="$build/demo-sandbox-cli" \
       scripts/demo.sh; then
    ok=$((ok + 1))
  else
    fail "the demo on the command line did not put every account on the target"
    bad=$((bad + 1))
  fi
  echo "running the demo's window unattended (ZUN_DEMO_AUTORUN=1 ZUN_DEMO_READER=server scripts/demo.sh)"
  if ZUN_DEMO_AUTORUN=1 ZUN_DEMO_READER=server ZUN_BUILD_DIR="$build" ZUN_DEMO_DIR="$build/demo-sandbox" \
       scripts/demo.sh; then
    ok=$((ok + 1))
  else
    fail "the demo's window did not end with the success box"
    bad=$((bad + 1))
  fi
  count demo "$ok" "$bad"
}

# run_package: the Debian package (scripts/package.sh) and the test of it
# installed (scripts/install-test.sh takes the conversion lock itself).
run_package() {
  local package_build=${ZUN_PACKAGE_BUILD_DIR:-$top/build-package}
  echo "making the package (scripts/package.sh) and testing it installed (scripts/install-test.sh)"
  if ZUN_PACKAGE_BUILD_DIR="$package_build" scripts/package.sh; then
    if scripts/install-test.sh "$package_build"/zelmora_*.deb; then
      count package 1 0
      return 0
    fi
    fail "the install test of the package"
  else
    fail "scripts/package.sh"
  fi
  count package 0 1
}

# run_fuzzers DIR: each fuzzer of the build in DIR for ZUN_FUZZ_SECONDS, as many
# at once as there are jobs. Each starts from its seeds in tests/fuzz/corpus/
# and keeps what it finds in DIR/fuzz/NAME/; an input that breaks a property
# is left as DIR/fuzz/NAME-crash-* (make it a regular test, then mend).
run_fuzzers() {
  local build=$1 seconds=${ZUN_FUZZ_SECONDS:-30} work=$1/fuzz
  [ "$seconds" -gt 0 ] || return 0
  local names=() batch=() pids=() i n ok=0 bad=0
  mapfile -t names < "$build/fuzzers.txt"
  mkdir -p "$work"
  echo "fuzzing ${#names[@]} targets for ${seconds}s each, $jobs at a time"
  for ((i = 0; i < ${#names[@]}; i += jobs)); do
    batch=("${names[@]:i:jobs}")
    pids=()
    for n in "${batch[@]}"; do
      mkdir -p "$work/$n"
      "$build/bin/$n" -max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/$n-" \
        "$work/$n" "tests/fuzz/corpus/$n" >"$work/$n.log" 2>&1 &
      pids+=($!)
    done
    for ((n = 0; n < ${#batch[@]}; n++)); do
      if wait "${pids[n]}"; then
        ok=$((ok + 1))
        echo "fuzz ${batch[n]}: $(grep -E '^Done [0-9]+ runs' "$work/${batch[n]}.log" || echo 'ended')"
      else
        bad=$((bad + 1))
        tail -n 40 "$work/${batch[n]}.log" >&2
        fail "fuzzer ${batch[n]} found an input that breaks it (see $work/${batch[n]}.log)"
      fi
    done
  done
  count fuzzers "$ok" "$bad"
}

# check_servers DIR: no private server of the build in DIR may outlive the
# tests (a watchdog may still be ending the server of a test process that
# died: give it a moment).
check_servers() {
  local build=$1 left
  left=$(scripts/leftover-servers.sh "$build" || true)
  [ -z "$left" ] || { sleep 4; left=$(scripts/leftover-servers.sh "$build" || true); }
  if [ -n "$left" ]; then
    fail "private Firebird servers left running after the tests:"
    echo "$left" >&2
    scripts/leftover-servers.sh "$build" --kill || true
  fi
}

if [ "${ZUN_ASAN:-}" != 1 ]; then
  build=${ZUN_BUILD_DIR:-$top/build}
  stage build build_suite default "$build"
  stage tests run_tests tests "$build"
  [ "$status" -ne 0 ] || stage demo run_demo "$build"
  [ "$status" -ne 0 ] || stage package run_package
  check_servers "$build"
fi

if [ "${ZUN_ASAN:-}" != 0 ]; then
  build=${ZUN_ASAN_BUILD_DIR:-$top/build-asan}
  stage asan-build build_suite asan "$build"
  stage asan-tests run_tests asan "$build"
  stage fuzzers run_fuzzers "$build"
  check_servers "$build"
fi

# The stages' times, then their counts once more as the last words.
echo "time: ${timings[*]} (total ${SECONDS}s)"
for s in "${summaries[@]}"; do echo "$s"; done
echo "all: $passed passed, $failed failed"
if [ "$status" -ne 0 ]; then
  echo "scripts/test.sh: FAILED (status $status)" >&2
  exit "$status"
fi
