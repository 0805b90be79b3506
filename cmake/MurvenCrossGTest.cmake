# GoogleTest for a cross build, from Debian's sources (package googletest); included once
# per build tree by cross-gtest/GTestConfig.cmake.
set(MURVEN_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
if(NOT EXISTS ${MURVEN_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "Cross build: GoogleTest sources not found in ${MURVEN_GTEST_SOURCE_DIR} (package googletest)")
endif()

set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${MURVEN_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

if(NOT TARGET GTest::gtest)
  add_library(GTest::gtest ALIAS gtest)
endif()
if(NOT TARGET GTest::gtest_main)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
