#!/usr/bin/env bash
# Sets up the machine and runs every test suite: the Linux build's tests (including the
# C# bindings under Mono and the host), the sanitizer builds with the stress test and the
# fuzzers, and the Windows build under Wine. Stops at the first failing suite.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

section() { printf '\n=== %s ===\n' "$*"; }

section "Linux build and tests"
cmake --preset linux
cmake --build --preset linux
ctest --preset linux -j "$(nproc)"

if [ -x .ci/sanitizers.sh ]; then
  section "Sanitizers, stress and fuzzing"
  .ci/sanitizers.sh
fi

if [ -x .ci/windows.sh ]; then
  section "Windows build under Wine"
  .ci/windows.sh
fi

section "All suites passed"
