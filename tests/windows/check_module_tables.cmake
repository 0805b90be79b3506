# Checks the export and import tables of the cross-built modules with objdump -p:
#   PLUGIN   murven-capture.dll: exports exactly the C names in EXPORTS ("|"-separated,
#            murven_capture_exports.h's list), undecorated, plus members of vun::plom;
#            imports system DLLs and nothing else: the graphics library plom.dll is
#            bound at run time, so that the plugin loads where it is missing.
#   MODULES  other modules that ship or load beside it: system DLLs only (plus plom.dll
#            where PLOM_USERS lists them).
# A MinGW runtime DLL in an import table (libstdc++, libgcc_s, libwinpthread) is the usual
# fault: such a module fails to load on a machine without MinGW.
cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" c_exports "${EXPORTS}")
# Windows' own DLLs that the plugin's calls may bring in.
set(system_dlls kernel32.dll msvcrt.dll advapi32.dll version.dll user32.dll gdi32.dll
  opengl32.dll d3d11.dll dxgi.dll ntdll.dll)

set(failures "")
macro(fail text)
  string(APPEND failures "  ${text}\n")
endmacro()

function(read_tables module exports_var imports_var)
  execute_process(COMMAND ${OBJDUMP} -p ${module} OUTPUT_VARIABLE dump RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump -p ${module} failed (${rc}): ${err}")
  endif()
  string(REPLACE "\n" ";" lines "${dump}")
  set(exports "")
  set(imports "")
  set(in_names FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^\\[Ordinal/Name Pointer\\] Table")
      set(in_names TRUE)
    elseif(in_names AND line MATCHES "^[ \t]+\\[ *[0-9]+\\] (.+)$")
      list(APPEND exports "${CMAKE_MATCH_1}")
    elseif(in_names)
      set(in_names FALSE)
    endif()
    if(line MATCHES "^[ \t]*DLL Name: (.+)$")
      string(TOLOWER "${CMAKE_MATCH_1}" name)
      list(APPEND imports "${name}")
    endif()
  endforeach()
  set(${exports_var} "${exports}" PARENT_SCOPE)
  set(${imports_var} "${imports}" PARENT_SCOPE)
endfunction()

function(check_imports module allowed out)
  read_tables(${module} exports imports)
  set(bad "")
  foreach(dll IN LISTS imports)
    if(NOT dll IN_LIST allowed)
      list(APPEND bad ${dll})
    endif()
  endforeach()
  set(${out} "${bad}" PARENT_SCOPE)
endfunction()

# The plugin.
read_tables(${PLUGIN} exports imports)
if(NOT exports)
  fail("${PLUGIN}: no export table found")
endif()
foreach(name IN LISTS c_exports)
  if(NOT name IN_LIST exports)
    fail("${PLUGIN}: missing export ${name}")
  endif()
endforeach()
foreach(name IN LISTS exports)
  # Members, vtables, type infos and type names of vun::plom, in the Itanium mangling.
  if(NOT name IN_LIST c_exports AND NOT name MATCHES "^_Z(T[VIS])?NK?3vun4plom")
    fail("${PLUGIN}: unexpected export ${name}")
  endif()
endforeach()
foreach(dll IN LISTS imports)
  if(NOT dll IN_LIST system_dlls)
    fail("${PLUGIN}: imports ${dll}")
  endif()
endforeach()

# Everything else that is loaded beside it.
string(REPLACE "|" ";" MODULES "${MODULES}")
foreach(module IN LISTS MODULES)
  set(allowed ${system_dlls})
  get_filename_component(module_name ${module} NAME)
  if(module_name IN_LIST PLOM_USERS)
    list(APPEND allowed plom.dll)
  endif()
  check_imports(${module} "${allowed}" bad)
  foreach(dll IN LISTS bad)
    fail("${module}: imports ${dll}")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Module tables:\n${failures}")
endif()
list(LENGTH exports export_count)
message(STATUS "${PLUGIN}: ${export_count} exports, imports ${imports}")
