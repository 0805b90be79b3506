# murven_add_test(name SOURCES ... [LIBRARIES ...])
# A GoogleTest executable linked against the plugin's internals and the stand-ins.
function(murven_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE murven_capture_objects unity_host_stand_in d3d11_stand_in plom
    GTest::gtest GTest::gtest_main ${ARG_LIBRARIES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  murven_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ENVIRONMENT "ZAM_APP_PATH=")
endfunction()
