# Shared build rules: every folder is one static library made of the sources
# under it, and every library has one test executable made of tests/<name>/.
#
# A library publishes only its own folder, and its headers are included by
# their path from the repository root ("services/SpeHttpClicent.h"). So that
# no other folder is reachable, the public include directory is a folder of
# the build tree holding one link: <build>/include/<name>/<path> -> <path>.

set(VZ_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

# vz_read_layers(<var>): reads cmake/layers.txt (the one table of folders,
# libraries, ranks and needs that scripts/check-layering reads too), sets
# <var> to the folders in order from the bottom up and keeps each library's
# rank and needs as the global properties VZ_RANK_<library> and
# VZ_NEEDS_<library>.
function(vz_read_layers var)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/layers.txt lines)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/layers.txt)
  set(folders "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(POP_FRONT fields folder library rank)
    list(APPEND folders ${folder})
    set_property(GLOBAL PROPERTY VZ_RANK_${library} ${rank})
    set_property(GLOBAL PROPERTY VZ_NEEDS_${library} ${fields})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set(${var} ${folders} PARENT_SCOPE)
endfunction()

# vz_check_deps(<library> <deps>...): fails the configuration when a library
# of the table links one above or beside it that it does not need, so the
# build and scripts/check-layering cannot drift apart.
function(vz_check_deps name)
  get_property(rank GLOBAL PROPERTY VZ_RANK_${name})
  if("${rank}" STREQUAL "")
    return()
  endif()
  # The needs closed over: what a needed library needs is needed too.
  get_property(needed GLOBAL PROPERTY VZ_NEEDS_${name})
  set(todo ${needed})
  while(todo)
    list(POP_FRONT todo other)
    get_property(more GLOBAL PROPERTY VZ_NEEDS_${other})
    foreach(next IN LISTS more)
      if(NOT next IN_LIST needed)
        list(APPEND needed ${next})
        list(APPEND todo ${next})
      endif()
    endforeach()
  endwhile()
  foreach(dep IN LISTS ARGN)
    get_property(dep_rank GLOBAL PROPERTY VZ_RANK_${dep})
    if("${dep_rank}" STREQUAL "" OR dep_rank LESS rank OR dep IN_LIST needed)
      continue()
    endif()
    message(FATAL_ERROR "${name} (rank ${rank} in cmake/layers.txt) may not link ${dep} (rank ${dep_rank})")
  endforeach()
endfunction()

# vz_include_dir(<var> <key> <folder>): makes <build>/include/<key>/<path of
# folder from the root> a link to the folder and sets <var> to
# <build>/include/<key>, the directory to put on an include path.
function(vz_include_dir var key folder)
  file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${folder})
  set(root ${PROJECT_BINARY_DIR}/include/${key})
  get_filename_component(parent ${root}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${folder} ${root}/${path} SYMBOLIC)
  set(${var} ${root} PARENT_SCOPE)
endfunction()

# vz_autogen_follows_sources(<target> <sources>...): moc runs again when the
# target's globbed sources change. AUTOMOC's Ninja rule depends only on the
# files its last run scanned, so a Q_OBJECT header that arrived on its own
# (through a merge or a checkout) was never handed to moc, and linking failed
# on the class's missing vtable. The glob's re-check reconfigures; when the
# list differs from the last configuration, the rule's output is removed so
# that Ninja runs it again.
function(vz_autogen_follows_sources target)
  set(list ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  string(REPLACE ";" "\n" content "${ARGN}")
  set(before "")
  if(EXISTS ${list})
    file(READ ${list} before)
  endif()
  if(NOT before STREQUAL content)
    file(WRITE ${list} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# vz_library(<name> [DIR <dir>] [EXCLUDE <regex>] [DEPS <targets>...])
function(vz_library name)
  cmake_parse_arguments(ARG "" "DIR;EXCLUDE" "DEPS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${ARG_DIR}/*.cpp ${ARG_DIR}/*.c ${ARG_DIR}/*.h ${ARG_DIR}/*.qrc)
  if(ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(NOT compiled)
    message(STATUS "${name}: no sources yet, not built")
    return()
  endif()
  vz_check_deps(${name} ${ARG_DEPS})
  add_library(${name} STATIC ${sources})
  vz_autogen_follows_sources(${name} ${sources})
  vz_include_dir(include ${name} ${ARG_DIR})
  target_include_directories(${name} PUBLIC ${include})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# vz_tests(<library> [DEPS <targets>...] [HEAVY <tests>...]): tests/<library>/*.cpp,
# one executable, each test its own CTest entry (and so its own process,
# with fresh singletons). HEAVY names the tests whose work takes minutes of
# processor (hundreds of pictures decoded, 48 MP photos): they get three
# times the time-out.
function(vz_tests lib)
  cmake_parse_arguments(ARG "" "" "DEPS;HEAVY" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/tests/${lib})
  if(NOT VZ_BUILD_TESTS OR NOT EXISTS ${dir})
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "^${dir}/desktop/")
  if(NOT sources)
    return()
  endif()
  # The time-out only ends a test that hangs: a suite run at twice the
  # machine's cores gives the heaviest picture tests a fraction of a core,
  # so it is set well past what they take then. A sanitizer's build runs
  # slower: each test's bound grows with it.
  set(slowdown 1)
  if(VZ_SANITIZER_SLOWDOWN)
    set(slowdown ${VZ_SANITIZER_SLOWDOWN})
  endif()
  math(EXPR timeout "300 * ${slowdown}")
  math(EXPR desktop_timeout "300 * ${slowdown}")
  # One variable only: gtest_discover_tests spreads a list's items over the
  # property arguments (the folder of the runs goes in a property of its own).
  # The tests' main sets the rest of their environment.
  vz_test_executable(${lib}_tests ${lib} ${dir} ${sources} DEPS ${ARG_DEPS})
  gtest_discover_tests(${lib}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               ENVIRONMENT_MODIFICATION "VZ_TEST_RUNS=set:${VZ_TEST_RUNS}"
               FIXTURES_REQUIRED TestTemporaryFolder
               TIMEOUT ${timeout}
               LABELS ${lib})
  # The tests are named only once CTest lists them: their properties go in a
  # file CTest reads after that list.
  if(ARG_HEAVY)
    math(EXPR heavy_timeout "3 * ${timeout}")
    set(heavy_file ${CMAKE_CURRENT_BINARY_DIR}/${lib}_tests_heavy.cmake)
    file(WRITE ${heavy_file} "set_tests_properties(${ARG_HEAVY} PROPERTIES TIMEOUT ${heavy_timeout})\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${heavy_file})
  endif()
  # tests/<library>/desktop/: tests on an X server with a window manager of
  # their own (tests/support/XDesktop.h), with their own main.
  file(GLOB_RECURSE desktop_sources CONFIGURE_DEPENDS ${dir}/desktop/*.cpp ${dir}/desktop/*.h)
  if(desktop_sources)
    vz_test_executable(${lib}_desktop_tests ${lib} ${dir} ${desktop_sources} DEPS ${ARG_DEPS})
    gtest_discover_tests(${lib}_desktop_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "VZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 ENVIRONMENT_MODIFICATION "VZ_TEST_RUNS=set:${VZ_TEST_RUNS}"
                 FIXTURES_REQUIRED TestTemporaryFolder
                 TIMEOUT ${desktop_timeout}
                 LABELS desktop)
  endif()
endfunction()

# vz_test_executable(<target> <library> <dir> <sources>... [DEPS <targets>...]):
# a test executable of tests/<library>, linked with its library and the
# test support.
function(vz_test_executable target lib dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${target} ${ARG_UNPARSED_ARGUMENTS})
  vz_autogen_follows_sources(${target} ${ARG_UNPARSED_ARGUMENTS})
  target_compile_options(${target} PRIVATE ${VZ_WARNINGS})
  vz_include_dir(include ${target} ${dir})
  target_include_directories(${target} PRIVATE ${include})
  target_link_libraries(${target} PRIVATE ${lib} test_support ${ARG_DEPS})
  # The tests of the screens and the shell stand on the support above the
  # services (tests/appsupport).
  if(NOT lib MATCHES "^(platform|platform_web|imkit|voice|app_base|services|app_screens)$")
    target_link_libraries(${target} PRIVATE app_test_support)
  endif()
endfunction()
