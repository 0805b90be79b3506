#!/usr/bin/env bash
# Assembles the Unity package folder from the template, the C# bindings and the Windows
# build of the plugin.
#
#   packaging/unity/assemble.sh [--dll PATH] [--plom PATH] OUTPUT_FOLDER
#
# --dll defaults to build/windows/bin/murven-capture.dll. Without a Windows build the
# package is assembled without the DLL, and the script says so. plom.dll is not ours to
# ship: pass the graphics library's own with --plom, or place it beside the plugin later.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

dll=$root/build/windows/bin/murven-capture.dll
plom=""
out=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dll) dll=${2:?--dll needs a path}; shift 2 ;;
    --plom) plom=${2:?--plom needs a path}; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    -*) echo "assemble: unknown option $1" >&2; exit 2 ;;
    *) [ -z "$out" ] || { echo "assemble: one output folder only" >&2; exit 2; }; out=$1; shift ;;
  esac
done
[ -n "$out" ] || { echo "usage: $0 [--dll PATH] [--plom PATH] OUTPUT_FOLDER" >&2; exit 2; }

package=$out/com.murven.capture
rm -rf "$package"
mkdir -p "$package"
cp -R "$here/template/." "$package/"
# The bindings' scripts are the Runtime folder's, each beside its .meta in the template.
for script in "$root"/bindings/csharp/*.cs; do
  name=$(basename "$script")
  [ -f "$package/Runtime/$name.meta" ] || { echo "assemble: no Runtime/$name.meta in the template" >&2; exit 1; }
  cp "$script" "$package/Runtime/$name"
done

plugins=$package/Plugins/x86_64
# A .meta without its asset makes the engine warn, so each one goes with its DLL.
if [ -f "$dll" ]; then
  cp "$dll" "$plugins/murven-capture.dll"
else
  rm "$plugins/murven-capture.dll.meta"
  echo "assemble: no Windows build at $dll: the package has no murven-capture.dll" >&2
  echo "assemble: (cmake --preset windows && cmake --build --preset windows, then assemble again)" >&2
fi
if [ -n "$plom" ]; then
  [ -f "$plom" ] || { echo "assemble: no such file $plom" >&2; exit 1; }
  cp "$plom" "$plugins/plom.dll"
else
  rm "$plugins/plom.dll.meta"
  echo "assemble: plom.dll not included: place the graphics library's own beside the plugin" >&2
fi
echo "assemble: $package"
