# Shared build helpers.

# Adds every folder below each area that has a CMakeLists.txt (one level, or two for plugins/<kind>/<name>).
# Targets may link targets defined in a later folder: CMake resolves them at generate time.
function(ombrix_add_areas)
  foreach(area IN LISTS ARGN)
    file(GLOB lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${area}/*/CMakeLists.txt ${area}/*/*/CMakeLists.txt)
    list(SORT lists)
    foreach(l IN LISTS lists)
      get_filename_component(dir ${l} DIRECTORY)
      # a tests/ folder belongs to its target's own CMakeLists
      get_filename_component(leaf ${dir} NAME)
      if(leaf STREQUAL "tests")
        continue()
      endif()
      get_filename_component(parent ${dir} DIRECTORY)
      if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${parent}/CMakeLists.txt AND NOT parent STREQUAL area)
        continue()
      endif()
      add_subdirectory(${dir})
    endforeach()
  endforeach()
endfunction()

# Common settings for every target of ours: warnings, include root, shared precompiled Qt headers
# (not for targets that must not see Qt: pass NO_PCH).
function(ombrix_target_defaults target)
  cmake_parse_arguments(A "NO_PCH" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  # Line tables are enough for backtraces and profiles; full debug information costs a quarter of
  # the build (docs/build.md). A Debug build keeps it.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS)
  if(OMBRIX_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${OMBRIX_UNITY_BATCH})
  endif()
  if(OMBRIX_PCH AND NOT A_NO_PCH)
    target_precompile_headers(${target} REUSE_FROM ombrix_pch)
  endif()
endfunction()

# ombrix_library(<name> SHARED|STATIC SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# The folder of the CMakeLists is the public include folder; tests/ is added when tests are on.
function(ombrix_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_LIBS} PRIVATE ${A_PRIVATE_LIBS})
  ombrix_target_defaults(${name})
  if(OMBRIX_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/CMakeLists.txt)
    add_subdirectory(tests)
  endif()
endfunction()

# ombrix_tests(<name> SOURCES ... LIBS ...)
# One test executable per target. Each test case runs in its own process with HOME and the
# XDG folders pointed at a fresh temporary folder (see tests/support/TestMain.cpp).
function(ombrix_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} ombrix_testsupport)
  ombrix_target_defaults(${name})
  # Test code is built for a quick build rather than speed; what it tests keeps its optimisation.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O1>)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;QT_LOGGING_RULES=*.debug=false"
               TIMEOUT 120)
endfunction()

# The floors: platform/ below frameworks/ below app/. A target may link targets of its own floor or
# of a lower one, never of a higher one (tools/, plugins/, tests/ and bench/ stand outside and may
# link anything). Called once every target is defined; stops the configuration on an upward link.
function(_ombrix_floor_of dir out)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(floor "")
  foreach(name IN ITEMS platform frameworks app)
    if(rel STREQUAL name OR rel MATCHES "^${name}/")
      set(floor ${name})
    endif()
  endforeach()
  set(${out} ${floor} PARENT_SCOPE)
endfunction()

function(_ombrix_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _ombrix_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(ombrix_check_floors)
  set(order platform frameworks app)
  _ombrix_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(faults "")
  foreach(t IN LISTS targets)
    get_target_property(dir ${t} SOURCE_DIR)
    _ombrix_floor_of(${dir} floor)
    if(NOT floor)
      continue()
    endif()
    list(FIND order ${floor} level)
    set(links "")
    foreach(prop IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(l ${t} ${prop})
      if(l)
        list(APPEND links ${l})
      endif()
    endforeach()
    list(REMOVE_DUPLICATES links)
    foreach(lib IN LISTS links)
      # $<LINK_ONLY:X> and the like: the target named inside
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" lib "${lib}")
      if(NOT TARGET ${lib})
        continue()
      endif()
      get_target_property(imported ${lib} IMPORTED)
      if(imported)
        continue()
      endif()
      get_target_property(libdir ${lib} SOURCE_DIR)
      _ombrix_floor_of(${libdir} libfloor)
      if(NOT libfloor)
        continue()
      endif()
      list(FIND order ${libfloor} liblevel)
      if(liblevel GREATER level)
        file(RELATIVE_PATH from ${PROJECT_SOURCE_DIR} ${dir})
        file(RELATIVE_PATH to ${PROJECT_SOURCE_DIR} ${libdir})
        string(APPEND faults "\n  ${t} (${from}) links ${lib} (${to})")
      endif()
    endforeach()
  endforeach()
  if(faults)
    message(FATAL_ERROR "A lower floor links a higher one (platform < frameworks < app):${faults}\n"
                        "Move the code to the floor it belongs to, or the link down.")
  endif()
endfunction()
