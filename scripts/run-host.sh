#!/usr/bin/env bash
# Sets up the machine, builds the plugin and runs the headless host on the mock protocol.
# Extra arguments go to the host (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
cmake --preset linux >/dev/null
cmake --build --preset linux --target murven-host
exec build/linux/tools/headless_host/murven-host "$@"
