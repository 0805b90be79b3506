#!/usr/bin/env bash
# Builds the frame-path benchmarks in Release and runs them; the run ends with its ratio
# table (plugin/floor, plugin/naive, concurrent/alone for submit) and the allocations per
# frame on each thread, all computed from this run's own figures.
#
#   scripts/bench.sh [benchmark options]   e.g. --benchmark_repetitions=20
#                                                --benchmark_filter=render_step
#                                                --benchmark_min_time=0.2
# Ten repetitions of each benchmark by default; a run takes about two minutes.
#   MURVEN_BENCH_BUILD_DIR   build folder (default build/bench)
#
# Timings are only comparable within one run: the machine may be shared, so read the
# spread column before the ratios.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${MURVEN_BENCH_BUILD_DIR:-build/bench}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMURVEN_BUILD_TESTS=OFF -DMURVEN_BUILD_BENCHMARKS=ON >/dev/null
if ! cmake --build "$build" --target frame_path_bench >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi
# Options given on the command line come later and win.
exec "$build/bench/frame_path_bench" --benchmark_min_time=0.05 --benchmark_color=false "$@"
