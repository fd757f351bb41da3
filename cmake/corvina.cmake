# Source collection rules shared by every folder.
#   name.cpp        portable: compiled for every platform (never includes windows.h)
#   name_win.cpp    Windows-facing: compiled only for the Windows builds
#   name_posix.cpp  the native counterpart of a Windows-facing body
function(corvina_collect_sources out)
  set(result "")
  foreach(dir IN LISTS ARGN)
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    foreach(f IN LISTS files)
      get_filename_component(stem ${f} NAME_WE)
      if(stem MATCHES "_win$")
        if(CORVINA_WIN)
          list(APPEND result ${f})
        endif()
      elseif(stem MATCHES "_posix$")
        if(NOT CORVINA_WIN)
          list(APPEND result ${f})
        endif()
      else()
        list(APPEND result ${f})
      endif()
    endforeach()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Library sources are compiled a few at a time in one unit too (CMake unity builds, group mode):
# a unit per folder and kind (portable, _win, _posix), so that windows.h and its macros never reach
# a portable file. A file-local name (static, or in an anonymous namespace) must therefore be unique
# among the library files of its folder and kind; a file that must stay a unit of its own is listed
# in CORVINA_UNITY_APART.
set(CORVINA_UNITY_LIBS 8 CACHE STRING "Library files compiled together in one unit (0: each alone)")
# Files compiled as units of their own. The exception guard's recovery point must not be seen into
# by its callers; the others hold file-local names that another file of their folder also uses.
# A new file shifts the files after it into other units: when a unit then fails with a
# "redefinition of '{anonymous}::..." or an "ambiguous" call, make the name unique or list the
# file named in the error here.
set(CORVINA_UNITY_APART
    base/exception_guard.cpp base/exception_guard_win.cpp base/exception_guard_posix.cpp
    app/note_preview.cpp base/settings_store.cpp app/song_file_commands.cpp
    song/song_file_write.cpp engine/memory_budget.cpp engine/track_render.cpp
    instrument/instrument_plugin.cpp midi/midi_instruments.cpp midi/sound_assignment.cpp
    midi/track_midi.cpp plugins/preset_files.cpp samples/effect_curves.cpp samples/effect_level.cpp
    samples/effect_state.cpp samples/effect_time.cpp samples/midi_effect_events.cpp
    samples/sample_cache.cpp samples/sample_stream.cpp songview/button_commands.cpp
    songview/effect_settings.cpp songview/pointer_input.cpp songview/right_button.cpp
    songview/selection.cpp songview/track_activation.cpp songview/track_grouping.cpp
    songview/track_rows.cpp)
list(TRANSFORM CORVINA_UNITY_APART PREPEND ${CMAKE_SOURCE_DIR}/)
function(corvina_unity_library target)
  if(NOT CORVINA_UNITY_LIBS)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(f IN LISTS srcs)
    if(NOT f MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(path "${f}" ABSOLUTE)
    if(path IN_LIST CORVINA_UNITY_APART)
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      continue()
    endif()
    get_filename_component(stem "${f}" NAME_WE)
    get_filename_component(dir "${path}" DIRECTORY)
    get_filename_component(dir "${dir}" NAME)
    if(stem MATCHES "_win$")
      set(kind win)
    elseif(stem MATCHES "_posix$")
      set(kind posix)
    else()
      set(kind portable)
    endif()
    set(key "${dir}_${kind}")
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR unit "${count_${key}} / ${CORVINA_UNITY_LIBS}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties(${f} PROPERTIES UNITY_GROUP "${key}${unit}")
  endforeach()
endfunction()

# The Windows-facing library files read windows.h and the system headers most of them share from
# one precompiled header: parsing those was about half of what a unit of such files cost to compile
# (with the mingw gcc, about a second per unit). They are a library of their own for it, so that
# windows.h and its macros still never reach a portable file; the Windows-facing test files do the
# same with the test headers (corvina_test_main_win). Every file still includes what it uses (a
# build with CORVINA_WIN_PCH off shows a missing include).
option(CORVINA_WIN_PCH "Precompile the system headers of the Windows-facing library and test files" ON)
set(CORVINA_WIN_PCH_HEADERS <windows.h> <mmsystem.h> <shellapi.h> <shlobj.h> <commctrl.h> <cstdio>
    <cstring>)
function(corvina_windows_headers target)
  if(NOT CORVINA_WIN_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${CORVINA_WIN_PCH_HEADERS})
  # Where clang compiles for Windows (the 32-bit check), the header keeps no time stamps of the
  # headers it read, so that the compiler cache can reuse what was compiled with it.
  if(NOT CMAKE_CXX_COMPILER MATCHES "-w64-mingw32-g\\+\\+")
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# Test sources are compiled a few at a time in one unit: the test framework's headers, parsed once
# per unit instead of once per file, are most of what a test file costs to compile. A file-local
# name (in an anonymous namespace) must therefore be unique among the test files of its folder.
set(CORVINA_UNITY_TESTS 16 CACHE STRING "Test files compiled together in one unit (0: each alone)")

# The test framework's headers and the standard headers most test files include are compiled once
# per build, into the precompiled header of corvina_test_main, which every test program reuses:
# parsing them is a quarter of what a unit of test files costs to compile. Every test file still
# includes what it uses (a build with CORVINA_TEST_PCH off shows a missing include).
option(CORVINA_TEST_PCH "Precompile the headers every test program includes" ON)
set(CORVINA_TEST_PCH_HEADERS <gtest/gtest.h> <algorithm> <atomic> <cmath> <cstdio> <cstring>
    <functional> <string> <thread> <vector>)
function(corvina_test_headers target)
  if(CORVINA_TEST_PCH)
    target_precompile_headers(${target} REUSE_FROM corvina_test_main)
  endif()
endfunction()

# A build that only checks that everything compiles (the 32-bit Windows one, by clang) builds the
# libraries and programs as any build does, but compiles the test programs' sources, which it never
# runs, only as far as clang's intermediate code (-emit-llvm): every diagnostic of the compilation,
# without the machine code (a third of a test unit's time), and the programs are not linked. The
# compiler cache keeps those files as it keeps objects.
option(CORVINA_CHECK_TESTS_ONLY "Only check that the test programs' sources compile (clang)" OFF)

# corvina_test_units(TARGET SOURCES...): the test files of a program, CORVINA_UNITY_TESTS to a unit.
# Windows-facing tests go in units of their own, so that windows.h and its macros never reach a
# portable test; fixtures stay units of their own.
function(corvina_test_units target)
  if(NOT CORVINA_UNITY_TESTS)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  set(portable 0)
  set(windows 0)
  foreach(f IN LISTS ARGN)
    get_filename_component(stem ${f} NAME_WE)
    if(stem MATCHES "_win_test$")
      math(EXPR unit "${windows} / ${CORVINA_UNITY_TESTS}")
      math(EXPR windows "${windows} + 1")
      set(unit "win${unit}")
    else()
      math(EXPR unit "${portable} / ${CORVINA_UNITY_TESTS}")
      math(EXPR portable "${portable} + 1")
    endif()
    set_source_files_properties(${f} PROPERTIES UNITY_GROUP "${unit}")
  endforeach()
endfunction()

# One test program per tests/ folder: name_test.cpp on every platform, name_win_test.cpp on
# Windows only, name_posix_test.cpp natively only. Windows tests run through the Wine wrapper.
# FIXTURES names fixture sources of other test folders that the folder's tests use too.
function(corvina_add_test_folder name)
  cmake_parse_arguments(T "REALTIME" "" "LIBS;RESOURCES;FIXTURES" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(srcs "")
  foreach(f IN LISTS files)
    get_filename_component(stem ${f} NAME_WE)
    if(stem MATCHES "_win_test$")
      if(CORVINA_WIN)
        list(APPEND srcs ${f})
      endif()
    elseif(stem MATCHES "_posix_test$")
      if(NOT CORVINA_WIN)
        list(APPEND srcs ${f})
      endif()
    else()
      list(APPEND srcs ${f})
    endif()
  endforeach()
  if(NOT srcs)
    return()
  endif()
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_fixture.cpp)
  list(TRANSFORM T_FIXTURES PREPEND ${CMAKE_SOURCE_DIR}/)
  list(APPEND helpers ${T_FIXTURES})
  # With the Windows test headers precompiled (corvina_test_main_win), the Windows-facing test
  # files are compiled as a library of their own that reads them, whose objects the test program
  # holds; it takes the program's own settings, also those its folder gives it afterwards.
  set(win_srcs "")
  if(TARGET corvina_test_main_win)
    set(win_srcs ${srcs})
    list(FILTER win_srcs INCLUDE REGEX "_win_test\\.cpp$")
    list(FILTER srcs EXCLUDE REGEX "_win_test\\.cpp$")
    if(NOT srcs)
      set(srcs ${win_srcs})
      set(win_srcs "")
    endif()
  endif()
  if(CORVINA_CHECK_TESTS_ONLY)
    add_library(${name}_tests OBJECT ${srcs} ${helpers})
    target_compile_options(${name}_tests PRIVATE -emit-llvm)
  else()
    add_executable(${name}_tests ${srcs} ${helpers} $<TARGET_OBJECTS:corvina_test_main>)
  endif()
  target_link_libraries(${name}_tests PRIVATE ${T_LIBS} corvina_testsupport ${CORVINA_GTEST})
  corvina_unoptimised(${name}_tests)
  corvina_test_headers(${name}_tests)
  corvina_test_units(${name}_tests ${srcs})
  if(win_srcs)
    add_library(${name}_win_tests OBJECT ${win_srcs})
    target_link_libraries(${name}_win_tests PRIVATE ${T_LIBS} corvina_testsupport ${CORVINA_GTEST})
    foreach(setting COMPILE_DEFINITIONS INCLUDE_DIRECTORIES COMPILE_OPTIONS)
      set_property(TARGET ${name}_win_tests APPEND PROPERTY ${setting}
                   "$<TARGET_PROPERTY:${name}_tests,${setting}>")
    endforeach()
    corvina_compile_tests_with_clang(${name}_win_tests)
    target_precompile_headers(${name}_win_tests REUSE_FROM corvina_test_main_win)
    corvina_test_units(${name}_win_tests ${win_srcs})
    if(NOT CORVINA_CHECK_TESTS_ONLY)
      target_sources(${name}_tests PRIVATE $<TARGET_OBJECTS:${name}_win_tests>)
    endif()
  endif()
  if(CORVINA_WIN AND T_RESOURCES)
    target_link_libraries(${name}_tests PRIVATE ${T_RESOURCES})
  endif()
  if(CORVINA_WIN AND NOT CORVINA_CHECK_TESTS_ONLY)
    # Each Windows test program runs in a test session of its own (testkit/in-session: its own
    # screen, keyboard focus, clipboard, sound server and wineserver), so that programs running
    # side by side never take each other's focus or clipboard, nor wait on one busy wineserver.
    # A folder whose tests play or time sound in real time (REALTIME) counts as two jobs and runs
    # at normal priority; the others run a little lower (nice 10), so that on a machine with
    # fewer free processors than jobs the real-time tests still get them when they need them.
    if(T_REALTIME)
      add_test(NAME ${name} COMMAND ${CMAKE_SOURCE_DIR}/testkit/in-session
                                    ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:${name}_tests>)
      set_tests_properties(${name} PROPERTIES PROCESSORS 2)
    else()
      add_test(NAME ${name} COMMAND nice -n 10 ${CMAKE_SOURCE_DIR}/testkit/in-session
                                    ${CMAKE_SOURCE_DIR}/scripts/wine-run $<TARGET_FILE:${name}_tests>)
    endif()
  else()
    add_test(NAME ${name} COMMAND ${name}_tests)
  endif()
  # Only failed tests print their output (and every program its summary), so that a failure is
  # not lost among thousands of passing lines in a log that is read in part.
  set_tests_properties(${name} PROPERTIES TIMEOUT 900 ENVIRONMENT GTEST_BRIEF=1)
endfunction()

# Test programs' own sources are assertions and fixtures: compiled unoptimised they build three to
# five times faster (the test framework's templates dominate), while the code under test, in its
# libraries, keeps the preset's optimisation. Where the mingw gcc builds for Windows, clang
# compiles them (about twice as fast at -O0; mingw-clang-launch), and gcc links them with the code
# under test as it compiled it. They carry no debug information (a tenth of their compile time):
# a failed check reports its own file and line, and a sanitizer's report its frames in the code
# under test with their lines and the test's by name.
function(corvina_unoptimised target)
  target_compile_options(${target} PRIVATE -O0 -g0)
  corvina_compile_tests_with_clang(${target})
endfunction()
function(corvina_compile_tests_with_clang target)
  if(CORVINA_WIN AND CMAKE_CXX_COMPILER MATCHES "-w64-mingw32-g\\+\\+")
    set_target_properties(${target} PROPERTIES
      CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/mingw-clang-launch;${CMAKE_CXX_COMPILER_LAUNCHER}"
      C_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/mingw-clang-launch;${CMAKE_C_COMPILER_LAUNCHER}"
      CXX_LINKER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/mingw-clang-launch"
      C_LINKER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/mingw-clang-launch")
  endif()
endfunction()
