# The guide states the versions in words; a copy there that disagrees with
# CMakeLists.txt stops the configuration, and so the build, which configures
# again whenever the guide changes.
set(guide ${PROJECT_SOURCE_DIR}/docs/packaging.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${guide})
file(READ ${guide} guide_text)
string(REGEX REPLACE "[ \r\n]+" " " guide_text "${guide_text}")

function(check_guide_states pattern expected)
  if(NOT guide_text MATCHES "${pattern}")
    message(FATAL_ERROR "docs/packaging.md no longer matches '${pattern}': state the version there again")
  elseif(NOT CMAKE_MATCH_1 STREQUAL expected)
    message(FATAL_ERROR "docs/packaging.md gives ${CMAKE_MATCH_1} where CMakeLists.txt has ${expected}")
  endif()
endfunction()

check_guide_states("The version \\(([0-9.]+)\\)" ${PROJECT_VERSION})
check_guide_states("launcher's file version \\(([0-9.]+[0-9])\\)" ${LAUNCHER_VERSION})
check_guide_states("uninstaller's file version is ([0-9.]+[0-9])" ${UNINSTALLER_VERSION})
