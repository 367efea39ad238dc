# The list that ./run windows-tests makes the Windows test kit from
# (release/windows-tests.sh): one line per Windows-side test program,
# "<test>|<program>|<staged files, separated by ':'>", the staged files as
# CTest's emulator stages them, and one line "kit||<files>" for what only the
# kit's own runners need. Read from the tests themselves, so that a new test
# or a new staged file reaches the kit without being listed twice.

# Gives a test program the manifest that asks to run as its caller is
# (tests/support/as_invoker.manifest), so that no name makes Windows take it
# for an installer. The helpers that stand for a program without a manifest
# (sleeper, the installer detection's control) go without.
function(add_test_program_manifest target)
  set(script ${PROJECT_SOURCE_DIR}/tests/support/as_invoker.rc)
  target_sources(${target} PRIVATE ${script})
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/as_invoker.manifest)
  if(MSVC)
    # The resource script brings the manifest: the linker must not add its own.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
endfunction()

# Called at the end of a folder's CMakeLists.txt: notes every test of that
# folder that runs a program of the same name (test properties can only be
# read in their own folder), and gives each its manifest.
function(record_windows_tests)
  get_property(dir_tests DIRECTORY PROPERTY TESTS)
  foreach(test ${dir_tests})
    if(NOT TARGET ${test})
      continue()
    endif()
    add_test_program_manifest(${test})
    set(stage "")
    get_test_property(${test} ENVIRONMENT environment)
    foreach(entry IN LISTS environment)
      if(entry MATCHES "^WINAPPS_STAGE=(.*)$")
        set(stage "${CMAKE_MATCH_1}")
      endif()
    endforeach()
    set_property(GLOBAL APPEND_STRING PROPERTY WINDOWS_TESTS_LINES "${test}|$<TARGET_FILE:${test}>|${stage}\n")
  endforeach()
endfunction()

# Called once at the top, after every folder: writes the list.
function(write_windows_tests_list)
  get_property(lines GLOBAL PROPERTY WINDOWS_TESTS_LINES)
  set(kit_files "")
  foreach(target kit_report record_browser name_planter bench_driver bare_delete minimal_launch minimal_launch_recorded launcher_recorded minimal_box record_start)
    string(APPEND kit_files "$<TARGET_FILE:${target}>:")
  endforeach()
  string(APPEND lines "kit||${kit_files}\n")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/windows-tests.list CONTENT "${lines}")
endfunction()
