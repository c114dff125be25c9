# Helpers shared by the folders' CMakeLists.

# velmora_export_macro(<target> <MACRO>): a shared library exports its API
# through <MACRO>; everything else it holds stays hidden. The macro means
# default visibility for the library and for its users alike, so the type
# information of exported classes is one and the same in every module.
function(velmora_export_macro target macro)
  target_compile_definitions(${target}
    PUBLIC "${macro}=__attribute__((visibility(\"default\")))")
endfunction()

# velmora_test(<name> SOURCES ... LIBS ...): one GoogleTest binary, its cases
# registered with CTest one by one (so each case runs in a process of its own)
# and run with the shared test main (a private home, a fixed time zone).
function(velmora_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support Threads::Threads)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
