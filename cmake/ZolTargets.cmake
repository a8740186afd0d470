# Common compile settings for every target of the project.
add_library(zol_options INTERFACE)
target_compile_options(zol_options INTERFACE -Wall -Wextra)
target_include_directories(zol_options INTERFACE ${PROJECT_SOURCE_DIR})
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

# zol_test(NAME SOURCES... LIBS ...): one GoogleTest executable per module,
# registered with ctest test by test.
function(zol_test name)
  cmake_parse_arguments(ZT "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ZT_SOURCES})
  target_link_libraries(${name} PRIVATE zol_options GTest::gtest_main GTest::gmock ${ZT_LIBS})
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

# zol_test_folder(PREFIX LIBS ...): every *Test.cpp of the folder becomes a
# test executable <PREFIX>_<name>. The .cpp files in support/ are compiled
# once into a static library <PREFIX>_support that every test of the folder
# links, instead of once per test program.
function(zol_test_folder prefix)
  cmake_parse_arguments(ZF "" "" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  set(support_lib)
  if(support)
    add_library(${prefix}_support STATIC ${support})
    target_link_libraries(${prefix}_support PUBLIC zol_options GTest::gtest GTest::gmock ${ZF_LIBS})
    set(support_lib ${prefix}_support)
  endif()
  foreach(source ${tests})
    get_filename_component(stem ${source} NAME_WE)
    zol_test(${prefix}_${stem} SOURCES ${source} LIBS ${support_lib} ${ZF_LIBS})
  endforeach()
endfunction()
