# Unity builds for the Boost-heavy libraries. Kept in this one file so that
# the folders' CMakeLists stay as they are; included last, when every target
# exists. -DVELMORA_UNITY=OFF compiles every source on its own, which checks
# that each includes what it uses and that no two clash in one batch.
#
# The sources of these libraries parse the same Asio, Statechart, Signals2
# and Thread headers; a unity build compiles a batch of sources as one, so
# a batch parses them once (a cold compile of http and Culmeth takes 40-50%
# less CPU time). Precompiled headers do not pay with GCC here: a .gch of
# those headers is 130-230 MB with debug information and is read whole into
# every compile, which cost the light sources more than it saved the heavy
# ones, and the tests more than GoogleTest's parse.
# Batches stay small enough to keep two cores busy and a rebuild after one
# edit short.

option(VELMORA_UNITY "Compile the Boost-heavy libraries as unity builds" ON)

set(velmora_unity_libraries http Culmeth task_engine Dorveen Brivane)
if(VELMORA_UNITY)
  foreach(target IN LISTS velmora_unity_libraries)
    if(TARGET ${target})
      set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 6)
    endif()
  endforeach()
  # Each test program's sources parse GoogleTest and the headers of what
  # they test again; compiled in batches they parse them once.
  get_property(velmora_test_programs GLOBAL PROPERTY velmora_test_programs)
  foreach(target IN LISTS velmora_test_programs)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  endforeach()
endif()
