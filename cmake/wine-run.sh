#!/bin/sh
# Runs a Windows executable of the cross build under Wine: the emulator of ctest and of
# test discovery. WINEPREFIX comes from the caller (.ci/windows.sh sets its own).
# Debian ships the 64-bit loader outside PATH; its `wine` wrapper also works but prints
# a hint about the 32-bit one unless debug output is off.
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -n "${MURVEN_WINE:-}" ]; then
  exec "$MURVEN_WINE" "$@"
elif [ -x /usr/lib/wine/wine64 ]; then
  exec /usr/lib/wine/wine64 "$@"
else
  exec wine "$@"
fi
