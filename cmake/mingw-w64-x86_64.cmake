# Cross-compiles for 64-bit Windows with the MinGW-w64 compiler (POSIX
# threads flavour), as Debian's g++-mingw-w64-x86-64-posix provides it:
#
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CNM_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CNM_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CNM_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CNM_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CNM_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained program: the C++ and GCC run-time libraries and the
# thread library are linked in, so it needs no DLL beyond the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine (tools/test.sh sets up its prefix): its
# loader found on the PATH, else where Debian's wine64 package puts it.
find_program(CNM_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(CNM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CNM_WINE})
endif()
