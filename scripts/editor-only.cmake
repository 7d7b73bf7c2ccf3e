# CMake's initial cache for a build of the two programs alone (scripts/quelm): no tests,
# benchmarks, fuzzers, tools or man pages.
set(QUELM_TESTS OFF CACHE BOOL "" FORCE)
set(QUELM_BENCH OFF CACHE BOOL "" FORCE)
set(QUELM_FUZZ OFF CACHE BOOL "" FORCE)
set(QUELM_TOOLS OFF CACHE BOOL "" FORCE)
set(QUELM_MAN OFF CACHE BOOL "" FORCE)
