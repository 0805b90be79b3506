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

# murven_link_zam_stand_in(<test>)
# Links a test against the stand-in bridge, so that it can drive the stand-in's controls,
# and tells it the stand-in's application folder (MURVEN_ZAM_APP_DIR): the loader then
# finds that same module in the process. Windows resolves a linked DLL at start-up only
# beside the executable, so the stand-in is copied there as well.
function(murven_link_zam_stand_in test)
  target_link_libraries(${test} PRIVATE zam_bridge_stand_in)
  target_compile_definitions(${test} PRIVATE MURVEN_ZAM_APP_DIR="${MURVEN_ZAM_APP_DIR}")
  if(WIN32)
    add_custom_command(TARGET ${test} POST_BUILD COMMAND ${CMAKE_COMMAND} -E copy_if_different
      $<TARGET_FILE:zam_bridge_stand_in> $<TARGET_FILE_DIR:${test}>)
  endif()
endfunction()

# murven_capture_export_names(<var>)
# The plugin's C exports as murven_capture_exports.h lists them, "X(<name>)" at the start
# of a line each, joined with "|" so that the list passes whole as a -D argument of a
# script test. The build is configured again when the header changes.
function(murven_capture_export_names var)
  set(header ${PROJECT_SOURCE_DIR}/include/murven_capture_exports.h)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  file(READ ${header} text)
  string(REGEX MATCHALL "\n *X\\([A-Za-z0-9_]+\\)" entries "${text}")
  list(TRANSFORM entries REPLACE "^\n *X\\(([A-Za-z0-9_]+)\\)$" "\\1")
  if(NOT entries)
    message(FATAL_ERROR "${header} lists no exports")
  endif()
  list(JOIN entries "|" joined)
  set(${var} ${joined} PARENT_SCOPE)
endfunction()
