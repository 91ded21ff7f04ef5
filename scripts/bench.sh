#!/usr/bin/env bash
# The benchmarks: see bench/run.sh (--quick, --rounds N, --profile).
exec "$(dirname "$0")/../bench/run.sh" "$@"
