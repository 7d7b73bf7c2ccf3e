#!/usr/bin/env bash
# The Windows tests' fixture: builds the Windows edition (scripts/windows: the libraries come
# from the cache after a first run) into BUILD/windows, and makes a private Wine prefix for the
# tests in BUILD/windows-prefix (and a copy for the window tests), with Wine's PulseAudio driver
# for sound. Exit 77 (skipped) with
# the reason when the cross compiler, NSIS or Wine is missing.
# usage: tests/windows/prepare.sh SOURCE BUILD | --clean BUILD
set -euo pipefail
# Two prefixes: one for the headless tests, one for the windows (Wine's desktop process takes the
# display of the first program that starts it in a prefix).
end_prefix() {
  [ -d "$1" ] && WINEPREFIX="$1" wineserver -k 2>/dev/null || true
  rm -rf "$1"
}
if [ "$1" = --clean ]; then
  end_prefix "$2/windows-prefix"
  end_prefix "$2/windows-prefix-windows"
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
end_prefix "$prefix"
end_prefix "$prefix-windows"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
start=$SECONDS
DISPLAY= wineboot -i >/dev/null 2>&1
DISPLAY= wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d pulse /f >/dev/null 2>&1
wineserver -w
cp -a "$prefix" "$prefix-windows"
echo "windows: the Wine prefixes took $((SECONDS - start)) s"
