#!/usr/bin/env bash
# The Windows build: cross-builds murven-capture.dll with MinGW-w64 and runs the Windows
# test suite under Wine, Direct3D 11 included (Mesa's software renderer on an Xvfb display),
# then the host's pixel check on that device.
# Installs nothing (scripts/setup.sh does). Boots a Wine prefix of its own and stops what it
# started: its own wineserver, then Xvfb by PID.
#
#   MURVEN_WINDOWS_BUILD_DIR  build folder (default build/<preset>)
#   MURVEN_WINDOWS_PRESET     configure preset (default windows)
#   CTEST_PARALLEL_LEVEL      ctest jobs (default: one per processor)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
preset=${MURVEN_WINDOWS_PRESET:-windows}
build=${MURVEN_WINDOWS_BUILD_DIR:-$root/build/$preset}
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-windres x86_64-w64-mingw32-objdump \
            wine wineboot wineserver Xvfb cmake ninja; do
  command -v "$tool" >/dev/null || { echo "windows: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done

state=$(mktemp -d "${TMPDIR:-/tmp}/murven-windows.XXXXXX")
export WINEPREFIX=$state/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono or Gecko installer prompts in the prefix
export MURVEN_REQUIRE_D3D11=1
export LIBGL_ALWAYS_SOFTWARE=1
xvfb_pid=""

stop() {
  local status=$?
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$state"
  exit "$status"
}
trap stop EXIT
trap 'exit 130' INT TERM

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.1f s", b - a }'; }

# A display of our own: the first number with neither a lock file nor a socket.
display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=$n; break; fi
done
[ -n "$display" ] || { echo "windows: no free X display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$state/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$state/xvfb.log" >&2; echo "windows: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -e "/tmp/.X11-unix/X$display" ] || { echo "windows: Xvfb :$display did not come up" >&2; exit 1; }
# Set before the prefix's wineserver starts: one started without a display keeps Direct3D
# from working until it is restarted.
export DISPLAY=":$display"

# The prefix boots while the build runs. Wine's desktop process is started by the first
# program that needs it and exits a little after its last client; started from inside a
# test, it would keep that test's output pipe (and ctest) waiting for seconds. So a window
# is kept open for the whole run (notepad, on the virtual display), started here, outside
# ctest's pipes.
t=$(now)
mkdir -p "$WINEPREFIX"
(
  wineserver -p && wineboot --init || exit 1
  cmake/wine-run.sh notepad >"$state/desktop.log" 2>&1 &
) >"$state/wineboot.log" 2>&1 </dev/null &
boot_pid=$!

cmake --preset "$preset" -B "$build" >"$state/configure.log" 2>&1 || { cat "$state/configure.log" >&2; exit 1; }
cmake --build "$build"
echo "windows: configured and built ($(since "$t"))"

t=$(now)
wait "$boot_pid" || { cat "$state/wineboot.log" >&2; echo "windows: the Wine prefix did not boot" >&2; exit 1; }
# One test program outside ctest's pipes returns once the desktop is up.
cmake/wine-run.sh "$build/bin/plugin_dll_test.exe" --gtest_list_tests >/dev/null 2>&1 </dev/null
echo "windows: Wine ready ($(since "$t"))"

t=$(now)
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$jobs"
echo "windows: tests passed ($(since "$t"))"

# The whole path on the device the plugin hands the bridge, pixel by pixel: the host marks
# every camera's textures with the frame it renders, the stand-in bridge reads them back
# inside each publish, and every published frame's pixels must be those of the frame its
# description names: 2 x cameras x published frames checked, none wrong.
t=$(now)
for cameras in 2 4; do
  for lag in 1.0 1.5; do
    log=$state/pixels-$cameras-$lag.log
    if ! env -u ZAM_APP_PATH cmake/wine-run.sh "$build/bin/murven-host.exe" --bridge --frames 300 \
        --cameras "$cameras" --pacing engine --lag "$lag" >"$log" 2>&1 </dev/null; then
      cat "$log" >&2
      echo "windows: the pixel check failed at $cameras cameras, lag $lag" >&2
      exit 1
    fi
    # A Windows program's text output ends its lines with CR LF.
    tr -d '\r' <"$log" >"$log.lf" && mv "$log.lf" "$log"
    sent=$(sed -n 's/^frames: submitted [0-9]*, sent \([0-9]*\),.*/\1/p' "$log")
    want="pixels: checked $((2 * cameras * ${sent:-0})), wrong 0"
    if [ "${sent:-0}" -eq 0 ] || ! grep -qx "$want" "$log"; then
      cat "$log" >&2
      echo "windows: expected \"$want\" at $cameras cameras, lag $lag" >&2
      exit 1
    fi
    echo "windows: $cameras cameras, lag $lag periods: $want"
  done
done
echo "windows: pixels checked ($(since "$t"))"
