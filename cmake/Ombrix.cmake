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
