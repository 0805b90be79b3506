#!/usr/bin/env bash
# The sanitizer suites: every test of the Linux build (the stress run included) under
# AddressSanitizer with UBSan and under ThreadSanitizer, through the asan and tsan presets,
# then each fuzz target of the clang fuzz preset for a fixed number of runs from its seed
# corpus. Prints, for each sanitizer run, the test runner's closing lines, and for each
# fuzz target how many inputs it ran. Installs nothing (scripts/setup.sh does).
#
#   MURVEN_FUZZ_RUNS        inputs per fuzz target (default 100000)
#   MURVEN_STRESS_SECONDS   length of the stress run (default 3)
#   MURVEN_SANITIZERS       which suites, in order (default "asan tsan fuzz")
#   CTEST_PARALLEL_LEVEL    ctest and build jobs (default: one per processor)
#
# A fuzz target's failing input is kept in build/fuzz/artifacts; replay it with
#   build/fuzz/fuzz/<target> build/fuzz/artifacts/<file>
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${MURVEN_FUZZ_RUNS:-100000}
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
suites=${MURVEN_SANITIZERS:-asan tsan fuzz}
export MURVEN_STRESS_SECONDS=${MURVEN_STRESS_SECONDS:-3}

for tool in cmake ninja ctest g++ clang++-16; do
  command -v "$tool" >/dev/null || { echo "sanitizers: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

logs=$(mktemp -d "${TMPDIR:-/tmp}/murven-sanitizers.XXXXXX")
trap 'rm -rf "$logs"' EXIT
status=0
started=$SECONDS

# Runs a step with its output in a log; on failure shows the log's end and returns 1.
quietly() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 60 "$log"
    return 1
  fi
}

run_tests() {
  local preset=$1 log=$logs/$1-tests.log
  echo "--- $preset: build"
  if ! quietly "$logs/$preset-build.log" cmake --preset "$preset" ||
     ! quietly "$logs/$preset-build.log" cmake --build --preset "$preset" -j "$jobs"; then
    echo "$preset: build failed"
    return 1
  fi
  echo "--- $preset: tests"
  local result=0
  ctest --preset "$preset" -j "$jobs" >"$log" 2>&1 || result=1
  if [ $result -ne 0 ]; then
    # The failing tests' own output, which ctest prints when a test fails.
    grep -n -B2 -A40 -E 'ERROR: (Address|Leak|Thread)Sanitizer|runtime error:|WARNING: ThreadSanitizer|\[  FAILED  \]' \
      "$log" | head -n 200 || true
  fi
  # The stress run's figures, then ctest's closing lines: the tally, any failed tests,
  # the total time.
  grep -h -E '^stress: ' "$root/build/$preset/Testing/Temporary/LastTest.log" 2>/dev/null || true
  sed -n '/tests passed, /,$p' "$log"
  return $result
}

run_fuzzers() {
  local build=$root/build/fuzz artifacts=$root/build/fuzz/artifacts
  echo "--- fuzz: build (clang)"
  if ! quietly "$logs/fuzz-build.log" cmake --preset fuzz ||
     ! quietly "$logs/fuzz-build.log" cmake --build --preset fuzz -j "$jobs"; then
    echo "fuzz: build failed"
    return 1
  fi
  mkdir -p "$artifacts"
  local result=0 target log
  for target in exports_fuzzer loader_path_fuzzer; do
    log=$logs/$target.log
    # New inputs go to a scratch folder: the committed seeds stay as they are.
    mkdir -p "$logs/new-$target"
    if "$build/fuzz/$target" -runs="$runs" -max_len=4096 -print_final_stats=1 \
         -artifact_prefix="$artifacts/$target-" "$logs/new-$target" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
      echo "fuzz: $target $(grep -E '^Done [0-9]+ runs' "$log")"
    else
      result=1
      grep -v -E '^#[0-9]+' "$log" | tail -n 40
      echo "fuzz: $target FAILED after $(grep -o -E 'stat::number_of_executed_units: [0-9]+' "$log" || echo 'an unknown number of runs')"
    fi
  done
  return $result
}

for suite in $suites; do
  case $suite in
    asan | tsan) run_tests "$suite" || status=1 ;;
    fuzz) run_fuzzers || status=1 ;;
    *) echo "sanitizers: unknown suite $suite" >&2; status=1 ;;
  esac
done

echo "--- sanitizers: $([ $status -eq 0 ] && echo passed || echo FAILED) in $((SECONDS - started)) s"
exit $status
