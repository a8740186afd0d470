# Common compile settings for every target of the project, the test and
# benchmark helpers, and the pass that holds every target to its layer.
add_library(zol_options INTERFACE)
target_compile_options(zol_options INTERFACE -Wall -Wextra)
if(ZOL_WERROR)
  target_compile_options(zol_options INTERFACE -Werror)
endif()
# Instrumented builds run every loop several times slower than the hardware
# would; code that judges its own speed (the board's slow-source rule) is
# told so.
if(ZOL_SANITIZE)
  target_compile_definitions(zol_options INTERFACE ZOL_INSTRUMENTED=1)
endif()
if(ZOL_SANITIZE STREQUAL "thread")
  target_compile_options(zol_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(zol_options INTERFACE -fsanitize=thread)
elseif(ZOL_SANITIZE STREQUAL "address")
  target_compile_options(zol_options INTERFACE -fsanitize=address,undefined
                         -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zol_options INTERFACE -fsanitize=address,undefined)
endif()
# Shared libraries link with --no-undefined (zol_finish_targets). Clang links
# its sanitizer and fuzzer runtimes into programs only, so an instrumented
# clang build leaves those symbols to the program that loads the library.
set(ZOL_NO_UNDEFINED -Wl,--no-undefined)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (ZOL_SANITIZE OR CMAKE_CXX_FLAGS MATCHES "-fsanitize"))
  set(ZOL_NO_UNDEFINED "")
endif()

# Include roots. Sources include "folder/File.h" from the project root, but
# no target sees the whole root: each folder gets a root of its own under
# the build tree (build/include-roots/<folder>/<folder> -> the folder), and a
# target sees only the roots of its own folder and of what it links. A
# wrong-way include (the capture core reaching for "board/Board.h", the
# board for "platform/display/DirectDraw.h") then does not compile. Headers
# in the system's own include directories (SQLite, libyuv, FFmpeg) the
# compiler always finds; scripts/check-layers.sh holds those to their
# folders.
#
# zol_expose(TARGET PUBLIC|PRIVATE|INTERFACE FOLDER...): TARGET (and, unless
# PRIVATE, what links it) sees FOLDER, given from the project root.
function(zol_expose target scope)
  foreach(folder ${ARGN})
    string(REPLACE "/" "_" id "${folder}")
    set(root ${CMAKE_BINARY_DIR}/include-roots/${id})
    set(link ${root}/${folder})
    if(NOT IS_SYMLINK ${link})
      get_filename_component(parent ${link} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${link} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()

# Every target of the project, from this directory down.
function(zol_collect_targets directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    zol_collect_targets(${child} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Run once every folder has been added: every library exposes its own folder
# to itself and to what links it, every program sees its own folder, tests
# and benchmarks see the whole project (they may look anywhere). Every
# shared library links with --no-undefined, so a call into a layer it does
# not link fails at link time instead of resolving at run time. Interface
# libraries say what they expose themselves (zol_expose).
function(zol_finish_targets)
  zol_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    if(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_link_options(${target} PRIVATE ${ZOL_NO_UNDEFINED})
    endif()
    get_target_property(directory ${target} SOURCE_DIR)
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${directory})
    if(folder STREQUAL "" OR folder MATCHES "^(tests|bench)(/|$)")
      target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
    elseif(type STREQUAL "EXECUTABLE")
      zol_expose(${target} PRIVATE ${folder})
    else()
      zol_expose(${target} PUBLIC ${folder})
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL zol_finish_targets)

# A precompiled gtest.h per test program saves about 2 s of compile time per
# test file but costs about 8 s per program to build, a net 2 % of a clean
# build here, and a compiler launcher such as ccache does not cache objects
# built with a precompiled header unless told to be sloppy about it; so it
# is off unless asked for.
option(ZOL_TEST_PCH "Precompile gtest.h for each test program" OFF)

# zol_test(NAME SOURCES ... LIBS ... PROPERTIES ...): one GoogleTest program,
# registered with ctest test by test (each test runs in a process of its
# own). Nothing uses gmock, so nothing links it.
function(zol_test name)
  cmake_parse_arguments(ZT "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ZT_SOURCES})
  target_link_libraries(${name} PRIVATE zol_options GTest::gtest_main ${ZT_LIBS})
  if(ZOL_TEST_PCH)
    target_precompile_headers(${name} PRIVATE <gtest/gtest.h>)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ZT_PROPERTIES})
endfunction()

# zol_bench(NAME SOURCES... LIBS ...)
function(zol_bench name)
  cmake_parse_arguments(ZB "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ZB_SOURCES})
  target_link_libraries(${name} PRIVATE zol_options benchmark::benchmark ${ZB_LIBS})
endfunction()

# zol_add_subdirectories(): adds every direct subfolder that has a
# CMakeLists.txt, so a module can be added without touching its parent.
function(zol_add_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# zol_test_folder(PREFIX [LIBS ...] [DEFINITIONS ...] [DEPENDS ...]
#                 [PROPERTIES ...] [EXCLUDE file ...]): the folder's test
# program <PREFIX>_tests, made of every *Test.cpp of the folder and the .cpp
# files in its support/ (a new test file joins by being there). DEFINITIONS
# are its compile definitions, DEPENDS targets it needs built (programs it
# runs, modules it loads), PROPERTIES go to each of its tests; EXCLUDE leaves
# out files (support/ ones too) whose subject this build does not have.
function(zol_test_folder prefix)
  cmake_parse_arguments(ZF "" "" "LIBS;DEFINITIONS;DEPENDS;PROPERTIES;EXCLUDE" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  foreach(excluded ${ZF_EXCLUDE})
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
    list(REMOVE_ITEM support ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  if(NOT tests)
    return()
  endif()
  zol_test(${prefix}_tests SOURCES ${tests} ${support} LIBS ${ZF_LIBS} PROPERTIES ${ZF_PROPERTIES})
  if(ZF_DEFINITIONS)
    target_compile_definitions(${prefix}_tests PRIVATE ${ZF_DEFINITIONS})
  endif()
  if(ZF_DEPENDS)
    add_dependencies(${prefix}_tests ${ZF_DEPENDS})
  endif()
endfunction()
