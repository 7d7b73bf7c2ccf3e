# CMake's initial cache for a build of the two programs alone (scripts/quelm): no sign service,
# tests, benchmarks, fuzzers, tools or man pages. It sets only what a folder's cache does not hold yet,
# so a folder that a full build configured stays full.
set(QUELM_TESTS OFF CACHE BOOL "Build the tests")
set(QUELM_BENCH OFF CACHE BOOL "Build the benchmarks")
set(QUELM_FUZZ OFF CACHE BOOL "Build the libFuzzer targets (needs clang)")
set(QUELM_TOOLS OFF CACHE BOOL "Build quelm-font-sheet and quelm-soak")
set(QUELM_MAN OFF CACHE BOOL "Generate the man pages (needs scdoc)")
set(QUELM_SERVICE OFF CACHE BOOL "Build quelmd, the sign service")
