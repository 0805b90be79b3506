# Fails unless the library's dynamic symbol table defines exactly the C entry points
# EXPORTS names (murven_capture_exports.h's list, "|"-separated), as unmangled names. C++
# names (mangled, "_Z...") are the resource classes' and are not checked here.
# Usage: cmake -DNM=<nm> -DLIBRARY=<path> -DEXPORTS=<name>|<name>... -P check_exports.cmake
string(REPLACE "|" ";" expected "${EXPORTS}")

execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
  OUTPUT_VARIABLE table RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
endif()

string(REPLACE "\n" ";" lines "${table}")
set(unmangled)
foreach(line IN LISTS lines)
  # "<address> <type> <name>[@version]"
  if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] +([^@ ]+)")
    set(name "${CMAKE_MATCH_1}")
    if(NOT name MATCHES "^_Z")
      list(APPEND unmangled "${name}")
    endif()
  endif()
endforeach()

if(NOT unmangled)
  message(FATAL_ERROR "${LIBRARY} exports no C names")
endif()
set(missing ${expected})
list(REMOVE_ITEM missing ${unmangled})
set(extra ${unmangled})
list(REMOVE_ITEM extra ${expected})
if(missing OR extra)
  message(FATAL_ERROR "unexpected C exports of ${LIBRARY}\n  missing: ${missing}\n  extra: ${extra}")
endif()
list(LENGTH unmangled count)
message(STATUS "${count} C exports, as expected")
