# Checks which folders of src/ each folder's files include, against the layout: a folder
# may include its own headers and those of the folders listed for it below, and no other
# folder of src/. The public headers of include/ are open to every folder.
#   SOURCE_DIR  the src/ folder
cmake_minimum_required(VERSION 3.25)

# Keep in step with the "may call" column of the README's layout table.
set(allowed_capture capture_protocol unity)
set(allowed_capture_protocol bridge_sdk graphics platform unity)
set(allowed_bridge_sdk platform)
set(allowed_graphics bridge_sdk platform)
set(allowed_platform "")
set(allowed_unity platform)

file(GLOB folders RELATIVE ${SOURCE_DIR} LIST_DIRECTORIES true ${SOURCE_DIR}/*)
set(failures "")
foreach(folder IN LISTS folders)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    continue()
  endif()
  if(NOT DEFINED allowed_${folder})
    string(APPEND failures "  src/${folder}: a folder the layout does not know\n")
    continue()
  endif()
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"/]+)/.*$" "\\1" target "${line}")
      if(target STREQUAL folder OR NOT IS_DIRECTORY ${SOURCE_DIR}/${target})
        continue()
      endif()
      if(NOT target IN_LIST allowed_${folder})
        file(RELATIVE_PATH shown ${SOURCE_DIR}/.. ${file})
        string(APPEND failures "  ${shown}: includes ${target}/, which src/${folder} may not use\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Include graph:\n${failures}")
endif()
message(STATUS "Include graph of ${SOURCE_DIR}: as the layout allows")
