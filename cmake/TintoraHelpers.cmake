# Warning flags for the project's own targets.
function(tintora_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wno-sign-conversion)
  if(TINTORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

find_package(GTest REQUIRED)
include(GoogleTest)

# Registers one test program with CTest; every test of the project goes through here.
#   tintora_add_test(name SOURCES a.cpp ... LIBS x ... [GUI] [QTEST])
#   GUI    runs on Qt's offscreen platform, browser engine sandbox off (the tests run as root)
#   QTEST  a Qt Test program rather than GoogleTest
function(tintora_add_test name)
  cmake_parse_arguments(T "GUI;QTEST" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  tintora_warnings(${name})
  set(env "")
  if(T_GUI)
    set(env "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1")
  endif()
  if(T_QTEST)
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
  else()
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                         PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
  endif()
endfunction()
