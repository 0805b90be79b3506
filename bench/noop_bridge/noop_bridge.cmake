# Included (not added) by the benchmarks and by the allocation guard, whichever comes first.
# The no-op bridge runtime, installed as an application folder of its own so that the real
# loader finds it through "ZAM_APP_PATH", exactly as it finds the companion application's.
if(NOT TARGET zam_bridge_noop)
  set(MURVEN_NOOP_ZAM_APP_DIR ${CMAKE_BINARY_DIR}/zam_app_noop CACHE INTERNAL
    "Application folder of the no-op bridge runtime")
  add_library(zam_bridge_noop SHARED ${CMAKE_CURRENT_LIST_DIR}/noop_bridge.cpp)
  target_include_directories(zam_bridge_noop PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set_target_properties(zam_bridge_noop PROPERTIES
    OUTPUT_NAME ZAM_Bridge
    PREFIX ""
    SUFFIX ".dll"
    LIBRARY_OUTPUT_DIRECTORY "$<1:${MURVEN_NOOP_ZAM_APP_DIR}/resources/SDK>"
    RUNTIME_OUTPUT_DIRECTORY "$<1:${MURVEN_NOOP_ZAM_APP_DIR}/resources/SDK>"
    ARCHIVE_OUTPUT_DIRECTORY "$<1:${CMAKE_CURRENT_BINARY_DIR}/zam_bridge_noop>")
  murven_warnings(zam_bridge_noop)
endif()
