# Included (not added) by the tests and by the benchmarks, whichever comes first.
# The counting replacement of the global operator new and delete, as an object library:
# an executable that links it counts its allocations. Link it once per executable, and
# only into one that counts: the replacement serves the whole process.
if(NOT TARGET counting_allocator)
  add_library(counting_allocator OBJECT ${CMAKE_CURRENT_LIST_DIR}/counting_allocator.cpp)
  target_include_directories(counting_allocator PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
  murven_warnings(counting_allocator)
endif()
