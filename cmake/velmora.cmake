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
# (ctest -L label); TIMEOUT (default 120 s) fails a case that hangs. Tests
# labelled "task_engine" or "threaded" also join the target
# thread_sanitized_tests, which the ThreadSanitizer build builds alone.
# XVFB runs the binary (listing and every case) on a private X server
# through tools/with_xvfb.sh, for tests with real windows; that script also
# tells the sanitizers what the desktop libraries keep until exit and what
# of their locking ThreadSanitizer cannot see (tools/*_desktop.supp).
# DESKTOP does the LeakSanitizer part for tests over Pango and fontconfig
# that need no display.
if(NOT TARGET thread_sanitized_tests)
  add_custom_target(thread_sanitized_tests)
endif()
function(velmora_test name)
  cmake_parse_arguments(T "XVFB;DESKTOP" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY velmora_test_programs ${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support Threads::Threads)
  if(T_XVFB)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tools/with_xvfb.sh)
  endif()
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_DESKTOP AND NOT T_XVFB)
    list(APPEND properties ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/lsan_desktop.supp")
  endif()
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
    if("task_engine" IN_LIST T_LABELS OR "threaded" IN_LIST T_LABELS)
      add_dependencies(thread_sanitized_tests ${name})
    endif()
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# velmora_version_info(<target> [VERSION <a.b.c.d>] [PRODUCT <name>]): writes
# the version block into the program or shared library <target> (the section
# ".velmora_version", doc/version_block.md), which orvia::file_version_info
# reads back. VERSION defaults to the project's version, PRODUCT to "Velmora".
function(velmora_version_info target)
  cmake_parse_arguments(V "" "VERSION;PRODUCT" "" ${ARGN})
  if(NOT V_VERSION)
    set(V_VERSION ${PROJECT_VERSION})
  endif()
  if(NOT V_PRODUCT)
    set(V_PRODUCT "Velmora")
  endif()
  if(NOT V_VERSION MATCHES "^[0-9]+(\\.[0-9]+)*$")
    message(FATAL_ERROR "velmora_version_info(${target}): VERSION '${V_VERSION}' is not of the form a.b.c.d")
  endif()
  if(V_PRODUCT MATCHES "[\"\\\\\n]")
    message(FATAL_ERROR "velmora_version_info(${target}): PRODUCT may not hold quotes, backslashes or line ends")
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.cpp)
  # Each text is a literal of its own that ends with its zero byte, so a
  # digit after a "\0" can never be read as part of an octal escape. The
  # array's own terminator is the empty key that ends the block.
  file(CONFIGURE OUTPUT ${source} CONTENT [[
// Written by velmora_version_info() in cmake/velmora.cmake for @target@.
namespace {
__attribute__((used, section(".velmora_version"))) const char velmora_version_block[] =
    "velmora-version/1\0"
    "FileVersion\0"
    "@V_VERSION@\0"
    "ProductName\0"
    "@V_PRODUCT@\0";
}  // namespace
]] @ONLY)
  target_sources(${target} PRIVATE ${source})
endfunction()
