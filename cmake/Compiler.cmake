# Compiler settings shared by every target; compiler-specific flags stay
# behind checks so that Visual Studio builds from the same files.

if(MSVC)
  # Sources are UTF-8; the fixed Chinese texts are byte escapes, so the
  # execution charset does not change them.
  add_compile_options(/utf-8 /W4 /permissive-)
  add_compile_definitions(_CRT_SECURE_NO_WARNINGS)
  # Static runtime: nothing but the system's own DLLs.
  set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
else()
  add_compile_options(-Wall -Wextra)
endif()

if(MINGW)
  # Small programs: size-optimised, unused sections dropped at link time.
  # The assertions add bounds checks and also keep std::string out of the
  # static runtime's explicit instantiations, which would drag in its whole
  # exception machinery.
  add_compile_options(-Os -ffunction-sections -fdata-sections)
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  # The program code is optimised at link time (configure_program_code) and
  # carries its ordinary machine code as well: the tests that link it link
  # that code, without the link-time step.
  add_link_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:INTERPROCEDURAL_OPTIMIZATION>>>:-fno-lto>")

  # Reproducible programs: the same sources give the same bytes in any
  # folder. No source or build folder reaches the code (file names in
  # assertion texts), and the PE time stamp is SOURCE_DATE_EPOCH when it is
  # given, else 0. ld reads that variable when it links, so the value seen at
  # configure time is handed to every link.
  add_compile_options("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=" "-ffile-prefix-map=${PROJECT_BINARY_DIR}/=")
  set(SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}" CACHE STRING
      "PE time stamp of the programs, seconds since 1970; empty for 0")
  if(SOURCE_DATE_EPOCH STREQUAL "")
    add_link_options(-Wl,--no-insert-timestamp)
  elseif(SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    add_link_options(-Wl,--insert-timestamp)
    set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH})
    set(CMAKE_C_LINKER_LAUNCHER ${CMAKE_CXX_LINKER_LAUNCHER})
  else()
    message(FATAL_ERROR "SOURCE_DATE_EPOCH must be a number of seconds, not '${SOURCE_DATE_EPOCH}'")
  endif()
endif()

# Code that goes into the programs: single-threaded and never throws, so it
# needs no unwind tables (they were a seventh of the uninstaller), and asks
# no object its type (without RTTI, std::function links no type information
# from the compiled libstdc++). Optimised across files at link time: that
# drops the assertion texts that the bounds checks would otherwise carry in
# every file, since the small runtime ends the process without reading them.
function(configure_program_code target)
  if(MINGW)
    target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti -fno-threadsafe-statics
      -fno-asynchronous-unwind-tables -fno-unwind-tables)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
    target_compile_options(${target} PRIVATE -ffat-lto-objects)
    # One partition: the cross compiler's link-time step fails on some
    # programs split in several (an internal error on symbols that cross
    # partitions), and a program this small gains nothing from the split.
    target_link_options(${target} PRIVATE -flto-partition=one)
  endif()
endfunction()

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
endif()

# The mingw-w64 build's small runtime (common/runtime/small_runtime.cpp).
# Every import goes through the import table: the link fails on one that
# would need a run-time fix-up, which the small runtime does not make.
function(link_small_runtime target)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/common/runtime/small_runtime.cpp)
  target_link_options(${target} PRIVATE -Wl,--disable-auto-import -Wl,--disable-runtime-pseudo-reloc)
endfunction()

# Links a Windows program so that it imports only system DLLs and no console.
function(configure_windows_program target)
  configure_program_code(${target})
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  if(MINGW)
    link_small_runtime(${target})
    # -Os again at the link, where the link-time optimisation compiles.
    target_link_options(${target} PRIVATE -Os -static -s -Wl,--gc-sections)
  endif()
endfunction()

# Gives a program its icon, manifest and version resource: the resource
# script and the manifest are generated with the one version given here, so
# no copy of it is written by hand. VERSION has four numbers; ICON may be
# empty (no icon). With AS_INVOKER the manifest asks to run as the caller is,
# for a tool whose name Windows would otherwise take for an installer's.
function(add_program_resources target name version icon)
  cmake_parse_arguments(PARSE_ARGV 4 arg "AS_INVOKER" "" "")
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "the file version of ${name} must be four numbers, not '${version}'")
  endif()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  set(PROGRAM_NAME ${name})
  set(PROGRAM_VERSION ${version})
  string(REPLACE "." "," PROGRAM_VERSION_NUMBERS ${version})
  # The resource script gives an icon only when one is named.
  set(PROGRAM_ICON_DEFINITION "")
  if(icon)
    set(PROGRAM_ICON_DEFINITION "#define PROGRAM_ICON \"${icon}\"")
  endif()
  set(PROGRAM_MANIFEST ${dir}/${name}.manifest)
  set(resources ${PROJECT_SOURCE_DIR}/common/resources)
  set(PROGRAM_TRUST_INFO "")
  if(arg_AS_INVOKER)
    file(READ ${resources}/as_invoker.manifest.part PROGRAM_TRUST_INFO)
  endif()
  configure_file(${resources}/app.manifest.in ${PROGRAM_MANIFEST} @ONLY)
  configure_file(${resources}/program.rc.in ${dir}/${name}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${name}.rc)
  if(MSVC)
    # The resource script brings the manifest: the linker must not add its own.
    target_link_options(${target} PRIVATE /MANIFEST:NO)
  endif()
  # The tests compare the resource with the file it was made from.
  set_property(TARGET ${target} PROPERTY PROGRAM_MANIFEST ${PROGRAM_MANIFEST})
  # The compiler does not see the files the script names.
  set(depends ${icon} ${PROGRAM_MANIFEST} ${resources}/program.rc)
  set_source_files_properties(${dir}/${name}.rc PROPERTIES OBJECT_DEPENDS "${depends}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${resources}/as_invoker.manifest.part)
endfunction()

# Links a static console program that imports only system DLLs.
function(configure_console_program target)
  configure_program_code(${target})
  if(MINGW)
    link_small_runtime(${target})
    target_link_options(${target} PRIVATE -static -s -Wl,--gc-sections)
  endif()
endfunction()

# Native builds of the tests run with the sanitizers.
function(enable_sanitizers target)
  if(WITH_SANITIZERS AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()
