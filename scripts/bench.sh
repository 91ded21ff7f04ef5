#!/usr/bin/env bash
# Builds and runs the benchmarks. Each benchmark starts the private Firebird
# server it reads from and stops it when it ends.
#   scripts/bench.sh [benchmark arguments, e.g. --benchmark_repetitions=5]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
zun_install_packages
build=${ZUN_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target query_read_bench
"$build/bin/query_read_bench" "$@"
