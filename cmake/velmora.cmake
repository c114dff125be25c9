# Helpers shared by the folders' CMakeLists.

# velmora_export_macro(<target> <MACRO>): a shared library exports its API
# through <MACRO>; everything else it holds stays hidden. The macro means
# default visibility for the library and for its users alike, so the type
# information of exported classes is one and the same in every module.
function(velmora_export_macro target macro)
  target_compile_definitions(${target}
    PUBLIC "${macro}=__attribute__((visibility(\"default\")))")
endfunction()

# velmora_test(<name> SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s]): one
# GoogleTest binary, its cases registered with CTest one by one (so each case
# runs in a process of its own) and run with the shared test main (a private
# home, a fixed time zone). LABELS lets a build run a chosen set
# (ctest -L label); TIMEOUT (default 120 s) fails a case that hangs.
function(velmora_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support Threads::Threads)
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
