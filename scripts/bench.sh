#!/usr/bin/env bash
# Builds the frame-path benchmarks in Release and runs them; the run ends with the CPUs the
# two-thread runs were on, its ratio table (plugin/floor, plugin/naive, plugin/literal,
# concurrent/alone for submit), the allocations per frame on each thread and the paced
# runs' cold costs, all computed from this run's own figures. It exits non-zero when a run
# failed, a frame's bridge writes not as they must be among the reasons.
#
#   scripts/bench.sh [benchmark options]   e.g. --benchmark_repetitions=20   (rounds)
#                                                --benchmark_filter=render_step
#                                                --benchmark_min_time=0.2
# Ten rounds by default, each one repetition of every benchmark, so that the two sides of
# a ratio alternate; a run takes about two minutes.
#   MURVEN_BENCH_BUILD_DIR       build folder (default build/bench)
#   MURVEN_BENCH_PACED_SECONDS   timed seconds of each paced run (default 8)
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
