# The editor on Windows, against a Qt for Windows built as shared DLLs (scripts/windows builds
# one). Qt's DLLs and plugins and the MinGW run-time DLLs they use are copied, stripped, beside
# the programs in bin/, laid out as in the ZIP, so that the editor and its suites run from the
# build under Wine as they do from the package; the ZIP ships the editor's share of them.
# Included by the top-level CMakeLists.txt once Qt is found.

# A file of an imported Qt target (a DLL, a plugin).
function(brenvik_qt_file out target)
  foreach(property IMPORTED_LOCATION_RELEASE IMPORTED_LOCATION)
    get_target_property(file ${target} ${property})
    if(file)
      set(${out} ${file} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "The Qt for Windows has no file for ${target}")
endfunction()

# A run-time DLL of the compiler (libstdc++, libgcc, winpthread), as the compiler finds it.
function(brenvik_compiler_dll out name)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                  OUTPUT_VARIABLE file OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${file}" OR NOT EXISTS "${file}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${name}")
  endif()
  get_filename_component(file ${file} REALPATH)
  set(${out} ${file} PARENT_SCOPE)
endfunction()

# Copies each source into bin/<folder>/, stripped; out: the copies.
function(brenvik_copy_stripped out)
  set(copies)
  foreach(entry ${ARGN})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 source)
    list(GET entry 1 folder)
    get_filename_component(name ${source} NAME)
    set(copy ${CMAKE_BINARY_DIR}/bin/${folder}/${name})
    add_custom_command(OUTPUT ${copy}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin/${folder}
      COMMAND ${CMAKE_STRIP} -o ${copy} ${source}
      DEPENDS ${source}
      COMMENT "Putting ${folder}/${name} beside the programs"
      VERBATIM)
    list(APPEND copies ${copy})
  endforeach()
  set(${out} ${copies} PARENT_SCOPE)
endfunction()

# What brenvik.exe needs: Qt's Core, Gui and Widgets, the windows platform, the Windows style,
# and the run-time DLLs. Qt's other image formats are not used (its PNG reader is built in).
set(shipped)
foreach(target Qt6::Core Qt6::Gui Qt6::Widgets)
  brenvik_qt_file(file ${target})
  list(APPEND shipped "${file}|.")
endforeach()
brenvik_qt_file(file Qt6::QWindowsIntegrationPlugin)
list(APPEND shipped "${file}|platforms")
brenvik_qt_file(file Qt6::QWindowsVistaStylePlugin)
list(APPEND shipped "${file}|styles")
foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  brenvik_compiler_dll(file ${name})
  list(APPEND shipped "${file}|.")
endforeach()
brenvik_copy_stripped(shipped_copies ${shipped})
add_custom_target(brenvik_windows_runtime DEPENDS ${shipped_copies})

# The window suites also need QtTest and the offscreen platform; neither is shipped.
brenvik_qt_file(test_library Qt6::Test)
brenvik_qt_file(offscreen Qt6::QOffscreenIntegrationPlugin)
brenvik_copy_stripped(test_copies "${test_library}|." "${offscreen}|platforms")
add_custom_target(brenvik_windows_test_runtime DEPENDS ${test_copies})
add_dependencies(brenvik_windows_test_runtime brenvik_windows_runtime)

# The ZIP: the shipped DLLs beside brenvik.exe, the plugins in their folders.
# BRENVIK_WINDOWS_SHIPPED_DLLS: the names of those beside it, which its imports may name.
set(BRENVIK_WINDOWS_SHIPPED_DLLS)
foreach(copy ${shipped_copies})
  file(RELATIVE_PATH relative ${CMAKE_BINARY_DIR}/bin ${copy})
  get_filename_component(folder ${relative} DIRECTORY)
  if(NOT folder)
    set(folder .)
    list(APPEND BRENVIK_WINDOWS_SHIPPED_DLLS ${relative})
  endif()
  install(FILES ${copy} DESTINATION ${folder})
endforeach()

# A program built on Qt: linked against the shared run-time (see WindowsBuild.cmake), with
# the DLLs beside it; a window suite also gets what only the suites use.
function(brenvik_windows_qt_program target)
  set_target_properties(${target} PROPERTIES BRENVIK_QT_PROGRAM ON)
  add_dependencies(${target} brenvik_windows_runtime)
endfunction()
function(brenvik_windows_qt_suite target)
  brenvik_windows_qt_program(${target})
  add_dependencies(${target} brenvik_windows_test_runtime)
  target_link_libraries(${target} PRIVATE brenvik_windows_manifest)
endfunction()

# brenvik.exe's resources: the icon (made in desktop/ from the SVG), its manifest and its
# version information.
set(BRENVIK_WINDOWS_ICON ${BRENVIK_ICON_DIR}/brenvik.ico)
set(BRENVIK_EDITOR_MANIFEST ${BRENVIK_WINDOWS_PACKAGING}/brenvik.exe.manifest)
set(BRENVIK_EDITOR_RESOURCES ${PROJECT_BINARY_DIR}/packaging/brenvik.rc)
configure_file(${BRENVIK_WINDOWS_PACKAGING}/brenvik.rc.in ${BRENVIK_EDITOR_RESOURCES} @ONLY)
