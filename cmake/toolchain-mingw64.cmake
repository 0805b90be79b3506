# Cross build of the Windows DLL with MinGW-w64 (posix threads), tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MURVEN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MURVEN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MURVEN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MURVEN_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${MURVEN_MINGW_TRIPLE}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${MURVEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The game loads the DLL on machines without MinGW's runtime: libgcc, libstdc++ and
# winpthread go inside, so that only system DLLs (and plom.dll) are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# GCC 12 at -O0 with a static C++23 libstdc++ fails to link (duplicate
# std::type_info::operator==); -Og keeps Debug debuggable and links.
set(CMAKE_C_FLAGS_DEBUG_INIT "-Og")
set(CMAKE_CXX_FLAGS_DEBUG_INIT "-Og")

# find_package(GTest) builds GoogleTest from source for this target.
set(GTest_DIR ${CMAKE_CURRENT_LIST_DIR}/cross-gtest CACHE PATH "GoogleTest package for the cross build")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)

# Windows looks for a DLL's dependencies next to the executable, as in a game's plugin
# folder: executables and DLLs of the build share one folder. Targets that must live
# elsewhere (the bridge under resources/SDK) set their own folder.
if(NOT CMAKE_RUNTIME_OUTPUT_DIRECTORY)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()

# readerwriterqueue is header-only and lives among the build machine's headers, which the
# cross compiler must not see as a whole: expose that one folder on its own.
if(NOT DEFINED CACHE{READERWRITERQUEUE_INCLUDE_DIR} AND EXISTS /usr/include/readerwriterqueue)
  set(_murven_host_headers ${CMAKE_BINARY_DIR}/host_headers)
  file(COPY /usr/include/readerwriterqueue DESTINATION ${_murven_host_headers})
  set(READERWRITERQUEUE_INCLUDE_DIR ${_murven_host_headers} CACHE PATH "readerwriterqueue headers")
endif()
