# find_package(GTest) in a cross build: the build machine's libgtest cannot be linked, so
# GoogleTest is built from source with the cross compiler, once per build tree, under the
# target names that find_package(GTest) gives. The toolchain file points GTest_DIR here.
if(NOT TARGET GTest::gtest)
  include(${CMAKE_CURRENT_LIST_DIR}/../MurvenCrossGTest.cmake)
endif()
set(GTest_FOUND TRUE)
