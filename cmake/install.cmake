# The install tree (cmake --install BUILD --prefix STAGE), laid out as the
# programs expect to find it:
#
#   bin/              the programs and every shared library of the system,
#                     side by side (RUNPATH $ORIGIN), as the build's bin/
#   bin/resources/    what the build writes there: the generated themes, the
#                     browser's views pages, seeddata.dat; and env.dat
#
# The programs find their install home as the folder of their own file, the
# platform core starts the updater and the worker from that folder, and the
# libraries find each other through $ORIGIN, so the tree runs wherever it is
# copied. Included at the end of the top-level CMakeLists.txt: a program that
# is not part of this build is left out, not an error.

# The targets of the system's own folders (not the tests', benchmarks' and
# fuzz targets'), found by walking the source tree: every shared library
# among them is installed, and the target velmora_system builds them all
# (tools/run.sh builds that instead of the whole test suite).
function(velmora_system_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${subdir})
    if(relative MATCHES "^(tests|bench|fuzz|examples)(/|$)")
      continue()
    endif()
    velmora_system_targets(${subdir} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

velmora_system_targets(${PROJECT_SOURCE_DIR} velmora_targets)
if(NOT TARGET velmora_system)
  add_custom_target(velmora_system)
endif()
foreach(target IN LISTS velmora_targets)
  get_target_property(type ${target} TYPE)
  # thread_sanitized_tests gathers test binaries, though it is defined at
  # the top.
  if(type STREQUAL "INTERFACE_LIBRARY" OR target MATCHES "^(velmora_system|thread_sanitized_tests)$")
    continue()
  endif()
  add_dependencies(velmora_system ${target})
  if(type STREQUAL "SHARED_LIBRARY")
    install(TARGETS ${target} LIBRARY DESTINATION bin)
  endif()
endforeach()

# The programs a person or another program of the system starts, under their
# installed file names (PORTING.md: the designed name without ".exe"). The
# updater is installed as the Linux name of "Velmora_update.exe" whatever its
# target calls its file; the stand-in for the outside host program as the
# Linux name of "Velmora.exe", so that the updater and the host-upgrade task
# find each other as they do beside the real host.
function(velmora_install_program target installed_name)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  if(output_name STREQUAL installed_name)
    install(TARGETS ${target} RUNTIME DESTINATION bin)
  else()
    # Every program of the build already carries RUNPATH $ORIGIN, the one
    # install(TARGETS) would give it, so a plain copy under the new name runs.
    install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION bin RENAME ${installed_name})
  endif()
endfunction()

velmora_install_program(Kestin Kestin)
velmora_install_program(Tarvin Tarvin)
velmora_install_program(Pallisk Velmora_update)
velmora_install_program(velmora_host Velmora)

# The resources the build writes beside its programs (themes from
# tools/theme_gen, the browser's pages and data tables), and the release
# word of env.dat ("dev" or "alpha" switch a tree to those services).
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/resources DESTINATION bin OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/install/env.dat DESTINATION bin/resources)
