# Sourced by scripts/build and scripts/quelm before they configure "$build" for Ninja: a folder
# that another generator configured (a plain `cmake -B build`) cannot be configured for Ninja,
# so its cache is dropped and it is configured afresh, with a note.
if [ -f "$build/CMakeCache.txt" ] &&
  ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' "$build/CMakeCache.txt"; then
  echo "$(basename "$0"): $build was configured for another generator; configuring it afresh" \
    "for Ninja" >&2
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
