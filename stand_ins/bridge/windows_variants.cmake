# Windows builds of the stand-in bridge with chosen file versions, for the loader's version
# gate: one application folder per version,
#   ${MURVEN_ZAM_VERSIONS_DIR}/<version>/resources/SDK/ZAM_Bridge.dll
# and one folder "unversioned" whose DLL has no version resource at all.
if(NOT WIN32)
  return()
endif()
enable_language(RC)

set(MURVEN_ZAM_VERSIONS_DIR ${CMAKE_BINARY_DIR}/zam_app_versions)
set(MURVEN_ZAM_BRIDGE_VERSIONS 0.2.0.15 0.2.0.14 1.2.0.15 0.3.0.0 0.2.256.15 0.258.0.0)
set(MURVEN_ZAM_BRIDGE_VERSION_TARGETS "")

foreach(version IN LISTS MURVEN_ZAM_BRIDGE_VERSIONS)
  string(REPLACE "." "," version_commas ${version})
  string(REPLACE "." "_" version_name ${version})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/zam_bridge_${version_name}.rc)
  # The product version differs from the file version on purpose: the loader must read
  # the file version.
  file(CONFIGURE OUTPUT ${rc} @ONLY CONTENT [=[
1 VERSIONINFO
FILEVERSION @version_commas@
PRODUCTVERSION 9,9,9,9
FILEFLAGSMASK 0x3F
FILEFLAGS 0
FILEOS 0x40004
FILETYPE 0x2
FILESUBTYPE 0
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "FileDescription", "Stand-in bridge runtime"
      VALUE "FileVersion", "@version@"
      VALUE "ProductVersion", "9.9.9.9"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
]=])
  murven_add_zam_bridge(zam_bridge_v${version_name} FOLDER ${MURVEN_ZAM_VERSIONS_DIR}/${version} SOURCES ${rc})
  list(APPEND MURVEN_ZAM_BRIDGE_VERSION_TARGETS zam_bridge_v${version_name})
endforeach()

murven_add_zam_bridge(zam_bridge_unversioned FOLDER ${MURVEN_ZAM_VERSIONS_DIR}/unversioned)
list(APPEND MURVEN_ZAM_BRIDGE_VERSION_TARGETS zam_bridge_unversioned)

# For the tests, which live in another folder.
set(MURVEN_ZAM_VERSIONS_DIR ${MURVEN_ZAM_VERSIONS_DIR} CACHE INTERNAL "")
set(MURVEN_ZAM_BRIDGE_VERSION_TARGETS ${MURVEN_ZAM_BRIDGE_VERSION_TARGETS} CACHE INTERNAL "")
