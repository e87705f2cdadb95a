# Shared build helpers.

# Adds every folder below `dir` that has a CMakeLists.txt (one level, or two for plugins/<kind>/<name>).
# Targets may link targets defined in a later folder: CMake resolves them at generate time.
function(ombrix_add_folders dir)
  file(GLOB lists CONFIGURE_DEPENDS ${dir}/*/CMakeLists.txt ${dir}/*/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(sub ${l} DIRECTORY)
    # a tests/ folder belongs to its target's own CMakeLists
    get_filename_component(leaf ${sub} NAME)
    if(leaf STREQUAL "tests")
      continue()
    endif()
    # so does a folder inside a target's folder (browser/cells)
    get_filename_component(parent ${sub} DIRECTORY)
    if(NOT parent STREQUAL dir AND EXISTS ${parent}/CMakeLists.txt)
      continue()
    endif()
    add_subdirectory(${sub})
  endforeach()
endfunction()

# Adds each area: through its own CMakeLists.txt when it has one (app/ keeps its floor order
# there), else every folder below it.
function(ombrix_add_areas)
  foreach(area IN LISTS ARGN)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
      add_subdirectory(${area})
    else()
      ombrix_add_folders(${CMAKE_CURRENT_SOURCE_DIR}/${area})
    endif()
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
# link anything). Inside app/ each library has a floor of its own, in the order app/CMakeLists.txt
# gives (the global property OMBRIX_APP_FLOORS): a library of app/ links only the libraries of
# app/ below it, so none link each other, and every library of app/ must have its place there.
# Called once every target is defined; stops the configuration on any link against the floors.

# The floor of a target (empty outside the three) and its folder relative to the project.
function(_ombrix_floor_of target out outDir)
  get_target_property(dir ${target} SOURCE_DIR)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  set(floor "")
  foreach(name IN ITEMS platform frameworks app)
    if(rel STREQUAL name OR rel MATCHES "^${name}/")
      set(floor ${name})
    endif()
  endforeach()
  set(${out} ${floor} PARENT_SCOPE)
  set(${outDir} ${rel} PARENT_SCOPE)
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

# Whether the target is a library of ours in app/ (not a program, not a test).
function(_ombrix_is_app_library target out)
  set(result FALSE)
  get_target_property(type ${target} TYPE)
  _ombrix_floor_of(${target} floor rel)
  if(floor STREQUAL "app" AND type MATCHES "_LIBRARY$" AND NOT rel MATCHES "(^|/)tests(/|$)")
    set(result TRUE)
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The targets of ours that `target` links (directly, publicly or privately).
function(_ombrix_linked_targets target out)
  set(links "")
  foreach(prop IN ITEMS LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(l ${target} ${prop})
    if(l)
      list(APPEND links ${l})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(result "")
  foreach(lib IN LISTS links)
    # $<LINK_ONLY:X> and the like: the target named inside
    string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" lib "${lib}")
    if(NOT TARGET ${lib} OR lib STREQUAL target)
      continue()
    endif()
    get_target_property(imported ${lib} IMPORTED)
    if(NOT imported)
      list(APPEND result ${lib})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(ombrix_check_floors)
  set(order platform frameworks app)
  get_property(appFloors GLOBAL PROPERTY OMBRIX_APP_FLOORS)
  _ombrix_targets_below(${PROJECT_SOURCE_DIR} targets)
  set(faults "")
  set(appFaults "")
  foreach(t IN LISTS targets)
    _ombrix_floor_of(${t} floor from)
    if(NOT floor)
      continue()
    endif()
    list(FIND order ${floor} level)
    _ombrix_is_app_library(${t} isAppLibrary)
    set(appLevel -1)
    if(isAppLibrary)
      list(FIND appFloors ${t} appLevel)
      if(appLevel LESS 0)
        string(APPEND appFaults "\n  ${t} (${from}) has no floor in app/CMakeLists.txt")
      endif()
    endif()
    _ombrix_linked_targets(${t} links)
    foreach(lib IN LISTS links)
      _ombrix_floor_of(${lib} libfloor to)
      if(NOT libfloor)
        continue()
      endif()
      list(FIND order ${libfloor} liblevel)
      if(liblevel GREATER level)
        string(APPEND faults "\n  ${t} (${from}) links ${lib} (${to})")
      endif()
      list(FIND appFloors ${lib} libAppLevel)
      if(appLevel GREATER_EQUAL 0 AND libAppLevel GREATER_EQUAL appLevel)
        string(APPEND appFaults "\n  ${t} (${from}) links ${lib} (${to}), which is not below it")
      endif()
    endforeach()
  endforeach()
  if(faults)
    message(FATAL_ERROR "A lower floor links a higher one (platform < frameworks < app):${faults}\n"
                        "Move the code to the floor it belongs to, or the link down.")
  endif()
  if(appFaults)
    message(FATAL_ERROR "The libraries of app/ break their floor order (app/CMakeLists.txt):${appFaults}\n"
                        "A library of app/ links only those listed before it there: move the code, or the link down.")
  endif()
endfunction()
