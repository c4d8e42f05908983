# The Windows build (cross-built with cmake/mingw-w64-x86_64.cmake): the core, tple.exe, the
# editor (against the Qt for Windows named by CMAKE_PREFIX_PATH, see cmake/WindowsQt.cmake)
# and every test suite. Included by the top-level CMakeLists.txt before any target is defined.

# The package is a folder to unpack anywhere: tple.exe at its top, data\ beside it. Set
# before anything includes GNUInstallDirs (GoogleTest's sources do).
set(CMAKE_INSTALL_BINDIR .)

# Windows resources: tple.exe's manifest and version information.
enable_language(RC)

# Programs that run on a clean Windows, and under Wine without a DLL search path: the C++
# runtime, libgcc and winpthread are linked in, so only system DLLs are imported. The
# programs built on Qt are the exception (BRENVIK_QT_PROGRAM, see cmake/WindowsQt.cmake): Qt's
# DLLs use the run-time DLLs, and a program of theirs shares them rather than carrying a
# second C++ run-time of its own.
add_link_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:BRENVIK_QT_PROGRAM>>>:-static>")

# CLI11 and nlohmann/json are header-only and the same for every target, so the Debian
# packages serve the Windows build too. Their config files are reached through a folder of
# links holding just their headers: putting all of the host's /usr/include on a Windows
# compile line would let glibc's headers shadow MinGW's.
set(host_headers ${CMAKE_BINARY_DIR}/host-headers)
foreach(link
    include/CLI:/usr/include/CLI
    include/nlohmann:/usr/include/nlohmann
    share/cmake/CLI11:/usr/share/cmake/CLI11
    share/cmake/nlohmann_json:/usr/share/cmake/nlohmann_json)
  string(REPLACE ":" ";" link "${link}")
  list(GET link 0 name)
  list(GET link 1 target)
  if(NOT EXISTS ${target})
    message(FATAL_ERROR "${target} is missing: install libcli11-dev and nlohmann-json3-dev (scripts/deps.sh)")
  endif()
  get_filename_component(parent ${host_headers}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${host_headers}/${name})
    file(CREATE_LINK ${target} ${host_headers}/${name} SYMBOLIC)
  endif()
endforeach()
set(CLI11_DIR ${host_headers}/share/cmake/CLI11 CACHE PATH "CLI11's config, through host-headers" FORCE)
set(nlohmann_json_DIR ${host_headers}/share/cmake/nlohmann_json CACHE PATH
    "nlohmann/json's config, through host-headers" FORCE)

# GoogleTest, built from the sources Debian ships (googletest), for the test suites. Its
# targets keep the names of the installed package (GTest::gtest, GTest::gtest_main,
# GTest::gmock), and find_package(GTest) finds them.
if(BRENVIK_BUILD_TESTS)
  set(googletest_source /usr/src/googletest)
  if(NOT EXISTS ${googletest_source}/CMakeLists.txt)
    message(FATAL_ERROR "${googletest_source} is missing: install googletest (scripts/deps.sh)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${googletest_source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/gtest-from-source CACHE PATH
      "Stands in for GoogleTest's package config" FORCE)
  # Discovered when ctest runs (under Wine), not when the build links a suite: the build
  # itself never needs Wine.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# Wine reaches the build's files through its Z: drive, which maps the host's root; a path a
# test hands to a program it starts is given in that form.
function(brenvik_windows_path out path)
  if(CMAKE_HOST_UNIX)
    set(${out} "Z:${path}" PARENT_SCOPE)
  else()
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

# tple.exe's resources (manifest, version information) and the manifest alone for the test
# programs, from packaging/windows/ (the editor's: cmake/WindowsQt.cmake). windres finds no
# dependencies by itself, hence OBJECT_DEPENDS on the manifest wherever a resource is compiled.
set(BRENVIK_WINDOWS_PACKAGING ${PROJECT_SOURCE_DIR}/packaging/windows)
set(BRENVIK_WINDOWS_MANIFEST ${BRENVIK_WINDOWS_PACKAGING}/tple.exe.manifest)
# VERSIONINFO takes four numbers: 0.01 is 0,1,0,0.
string(REPLACE "." ";" version_parts ${PROJECT_VERSION})
set(BRENVIK_VERSION_COMMAS)
foreach(index RANGE 3)
  list(LENGTH version_parts count)
  if(index LESS count)
    list(GET version_parts ${index} part)
    math(EXPR part "${part}")
  else()
    set(part 0)
  endif()
  list(APPEND BRENVIK_VERSION_COMMAS ${part})
endforeach()
string(REPLACE ";" "," BRENVIK_VERSION_COMMAS "${BRENVIK_VERSION_COMMAS}")
set(BRENVIK_TPLE_RESOURCES ${PROJECT_BINARY_DIR}/packaging/tple.rc)
configure_file(${BRENVIK_WINDOWS_PACKAGING}/tple.rc.in ${BRENVIK_TPLE_RESOURCES} @ONLY)
configure_file(${BRENVIK_WINDOWS_PACKAGING}/manifest.rc.in ${PROJECT_BINARY_DIR}/packaging/manifest.rc
               @ONLY)
add_library(brenvik_windows_manifest OBJECT ${PROJECT_BINARY_DIR}/packaging/manifest.rc)
set_source_files_properties(${PROJECT_BINARY_DIR}/packaging/manifest.rc PROPERTIES
                            OBJECT_DEPENDS ${BRENVIK_WINDOWS_MANIFEST})
