# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the posix-thread variant, whose
# std::thread and std::mutex the core uses). Programs of the build run under Wine, so ctest
# and the test discovery work as on a native build. The editor needs a Qt for Windows, named
# by CMAKE_PREFIX_PATH (scripts/windows builds one from the distribution's sources with this
# same file):
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DCMAKE_PREFIX_PATH=<Qt for Windows>
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRENVIK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRENVIK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRENVIK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRENVIK_MINGW_TRIPLE}-windres)

# Libraries and headers only from the target's own tree: the host's /usr holds Linux builds
# (GoogleTest among them) that must never be linked into a Windows program. The header-only
# packages the build takes from /usr are brought in one by one (cmake/HostHeaderPackages.cmake).
set(CMAKE_FIND_ROOT_PATH /usr/${BRENVIK_MINGW_TRIPLE})
# A Qt for Windows is part of the target's tree too: without this its package config, which
# the search would look for under the roots above, is not found.
if(CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's code generators (moc, rcc, uic) are the host's: Debian's Qt of the same version.
set(QT_HOST_PATH /usr)
file(GLOB BRENVIK_HOST_QT_TOOLS /usr/lib/*/cmake/Qt6CoreTools)
if(BRENVIK_HOST_QT_TOOLS)
  list(GET BRENVIK_HOST_QT_TOOLS 0 BRENVIK_HOST_QT_TOOLS)
  get_filename_component(QT_HOST_PATH_CMAKE_DIR ${BRENVIK_HOST_QT_TOOLS} DIRECTORY)
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)

# -O2 rather than CMake's -O3 for Release: what tple.exe ships with, and quicker to build on
# a small machine.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of a Release build")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags of a Release build")
