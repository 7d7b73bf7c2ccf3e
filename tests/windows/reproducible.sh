#!/usr/bin/env bash
# The Windows packages are the same byte for byte when built again from the same commit in
# another folder: scripts/windows into BUILD/windows-again, compared with BUILD/windows.
# usage: tests/windows/reproducible.sh SOURCE BUILD
set -euo pipefail
source="$1" build="$2"
again="$build/windows-again"
rm -rf "$again"
WINDOWS_BUILD_DIR="$again" "$source/scripts/windows" >/dev/null
status=0
for first in "$build"/windows/quelm-*-windows-x64.zip "$build"/windows/quelm-*-setup.exe; do
  name="$(basename "$first")"
  if cmp "$first" "$again/$name"; then
    echo "the same: $name"
  else
    echo "differs: $name"
    status=1
  fi
done
[ "$status" -ne 0 ] || rm -rf "$again"
exit "$status"
