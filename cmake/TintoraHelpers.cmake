# SPDX-License-Identifier: MIT
# Warning flags for the project's own targets.
function(tintora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(TINTORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(TINTORA_TESTS STREQUAL "AUTO")
  find_package(GTest QUIET)
  set(TINTORA_TESTS ${GTest_FOUND})
  if(NOT GTest_FOUND)
    message(STATUS "GoogleTest not found: tests left out (scripts/install-deps.sh --test installs it)")
  endif()
elseif(TINTORA_TESTS)
  find_package(GTest REQUIRED)
endif()
if(TINTORA_TESTS)
  include(GoogleTest)
endif()

# In a build with AddressSanitizer (the asan preset), appends to the list named by
# out_var the sanitizer settings every test runs with: any finding ends the test
# (halt_on_error; the build also has -fno-sanitize-recover), and leaks inside
# third-party libraries are suppressed (cmake/lsan-suppressions.txt).
# GUI tests load the browser engine, which frees some objects with a sized delete
# of another size (a new-delete-type-mismatch inside Chromium, seen with Qt
# WebEngine 6.4) and keeps objects to the end: for them that one check is off, and
# allocation stacks keep two frames so that a suppression by library matches only
# memory the library allocated itself. The non-GUI tests keep both.
function(tintora_sanitizer_env out_var gui)
  if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=[a-z,]*address")
    return()
  endif()
  set(asan "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1")
  string(APPEND asan ":check_initialization_order=1:strict_init_order=1")
  if(gui)
    string(APPEND asan ":new_delete_type_mismatch=0:malloc_context_size=2")
  endif()
  set(lsan "suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan-suppressions.txt:print_suppressions=0")
  set(ubsan "halt_on_error=1:print_stacktrace=1")
  set(env ${${out_var}})
  list(APPEND env "ASAN_OPTIONS=${asan}" "LSAN_OPTIONS=${lsan}" "UBSAN_OPTIONS=${ubsan}")
  set(${out_var} "${env}" PARENT_SCOPE)
endfunction()

# Registers one test program with CTest; every test of the project goes through here.
#   tintora_add_test(name SOURCES a.cpp ... LIBS x ... [GUI | X11] [QTEST] [ENV VAR=value ...])
#   GUI    runs on Qt's offscreen platform, browser engine sandbox off (the tests run as root)
#   X11    runs on Qt's X11 platform under a virtual X display of its own
#          (tests/support/under-xvfb.sh), browser engine sandbox off
#   QTEST  a Qt Test program rather than GoogleTest
#   ENV    more environment variables for the test
#   Every test program links the shared test support (tests/support): the sample text,
#   and for Qt Test programs the conversions, the core's rendering and file reading.
#   tintora_add_test(name SCRIPT file.sh [ARGS a ...])
#   SCRIPT a bash script run with ARGS (generator expressions allowed) that sets up
#          its own display and environment, e.g. an end-to-end run under Xvfb
function(tintora_add_test name)
  if(NOT TINTORA_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "GUI;X11;QTEST" "SCRIPT" "SOURCES;LIBS;ARGS;ENV" ${ARGN})
  if(T_SCRIPT)
    set(env ${T_ENV})
    tintora_sanitizer_env(env TRUE)
    add_test(NAME ${name} COMMAND bash ${T_SCRIPT} ${T_ARGS})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  tintora_warnings(${name})
  set(env ${T_ENV})
  target_link_libraries(${name} PRIVATE tintora_testsupport)
  if(T_QTEST AND TARGET tintora_testsupport_qt)
    target_link_libraries(${name} PRIVATE tintora_testsupport_qt)
  endif()
  if(T_GUI)
    list(APPEND env "QT_QPA_PLATFORM=offscreen" "QTWEBENGINE_DISABLE_SANDBOX=1")
  endif()
  if(T_GUI OR T_X11)
    tintora_sanitizer_env(env TRUE)
  else()
    tintora_sanitizer_env(env FALSE)
  endif()
  if(T_QTEST)
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
    if(T_X11)
      add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/support/under-xvfb.sh
                                    $<TARGET_FILE:${name}>)
    else()
      add_test(NAME ${name} COMMAND ${name})
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 300)
    # gtest_discover_tests splits a property value at its semicolons, so a list of
    # variables would keep only the first: set the environment of the discovered
    # tests from a file that CTest reads after the discovery.
    if(env)
      set(env_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
      file(WRITE "${env_file}"
           "if(DEFINED ${name}_TESTS)\n"
           "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\n"
           "endif()\n")
      set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${env_file}")
    endif()
  endif()
endfunction()
