#!/usr/bin/env bash
# The Windows tests' fixture: builds the Windows edition (scripts/windows: the libraries come
# from the cache after a first run) into BUILD/windows, and makes a private Wine prefix for the
# tests in BUILD/windows-prefix, with Wine's PulseAudio driver for sound. Exit 77 (skipped) with
# the reason when the cross compiler, NSIS or Wine is missing.
# usage: tests/windows/prepare.sh SOURCE BUILD | --clean BUILD
set -euo pipefail
if [ "$1" = --clean ]; then
  prefix="$2/windows-prefix"
  [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
  exit 0
fi
source="$1" build="$2"
for program in x86_64-w64-mingw32-g++-posix makensis wine wineserver zip apt-get; do
  if ! command -v "$program" >/dev/null; then
    echo "skipped: the Windows tests need $program (scripts/setup --windows installs it)"
    exit 77
  fi
done
WINDOWS_BUILD_DIR="$build/windows" "$source/scripts/windows"
prefix="$build/windows-prefix"
[ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
rm -rf "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start=$SECONDS
DISPLAY= wineboot -i >/dev/null 2>&1
DISPLAY= wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
wineserver -w
echo "windows: the Wine prefix took $((SECONDS - start)) s"
