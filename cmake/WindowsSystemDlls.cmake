# The DLLs of a clean Windows 10 or 11 that MinGW programs and Qt's DLLs link against, in
# lower case without ".dll". A run-time DLL (libstdc++-6.dll, libgcc_s_seh-1.dll,
# libwinpthread-1.dll) is not among them. Included by the checks of what is shipped.
set(BRENVIK_WINDOWS_SYSTEM_DLLS
    advapi32 authz bcrypt comctl32 comdlg32 d3d9 d3d11 dwmapi dwrite dxgi gdi32 imm32 kernel32
    mpr msvcrt netapi32 ntdll ole32 oleaut32 shcore shell32 shlwapi user32 userenv uxtheme
    version winmm ws2_32 wtsapi32)

# Whether dll (as an import names it) comes with Windows.
function(brenvik_is_system_dll out dll)
  string(TOLOWER "${dll}" name)
  string(REGEX REPLACE "\\.dll$" "" name "${name}")
  if(name IN_LIST BRENVIK_WINDOWS_SYSTEM_DLLS OR name MATCHES "^api-ms-win-")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# The DLLs a program or a DLL imports, as its import table names them.
function(brenvik_imported_dlls out objdump file)
  execute_process(COMMAND ${objdump} -p ${file} OUTPUT_VARIABLE headers RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${objdump} -p ${file} failed")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${headers}")
  set(dlls)
  foreach(line ${lines})
    string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    list(APPEND dlls ${dll})
  endforeach()
  set(${out} ${dlls} PARENT_SCOPE)
endfunction()
