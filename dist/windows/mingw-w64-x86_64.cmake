# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix threads flavour, which
# std::thread needs). The libraries come from the prefix scripts/windows builds them into,
# given as QUELM_WINDOWS_PREFIX; they are static, so the programs need no DLL of theirs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_AR ${triplet}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${triplet}-ranlib CACHE FILEPATH "")

# Where the libraries are, and nowhere on the build machine.
if(DEFINED ENV{QUELM_WINDOWS_PREFIX})
  set(QUELM_WINDOWS_PREFIX $ENV{QUELM_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${QUELM_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(QUELM_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${QUELM_WINDOWS_PREFIX}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
# The libraries are static: pkg-config names what they in turn need.
set(PKG_CONFIG_ARGN --static)

# The C and C++ run-time libraries and winpthread linked in, so that the programs run from any
# folder; no time stamp in the files, so that two builds are the same byte for byte.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

