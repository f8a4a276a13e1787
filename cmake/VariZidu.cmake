# Shared build rules: every folder is one static library made of the sources
# under it, and every library has one test executable made of tests/<name>/.
#
# A library publishes only its own folder, and its headers are included by
# their path from the repository root ("services/SpeHttpClicent.h"). So that
# no other folder is reachable, the public include directory is a folder of
# the build tree holding one link: <build>/include/<name>/<path> -> <path>.

set(VZ_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter)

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
  add_library(${name} STATIC ${sources})
  vz_include_dir(include ${name} ${ARG_DIR})
  target_include_directories(${name} PUBLIC ${include})
  target_compile_options(${name} PRIVATE ${VZ_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# vz_tests(<library> [DEPS <targets>...]): tests/<library>/*.cpp, one
# executable, each test its own CTest entry (and so its own process, with
# fresh singletons).
function(vz_tests lib)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/tests/${lib})
  if(NOT VZ_BUILD_TESTS OR NOT EXISTS ${dir})
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  if(NOT sources)
    return()
  endif()
  add_executable(${lib}_tests ${sources})
  target_compile_options(${lib}_tests PRIVATE ${VZ_WARNINGS})
  vz_include_dir(include ${lib}_tests ${dir})
  target_include_directories(${lib}_tests PRIVATE ${include})
  target_link_libraries(${lib}_tests PRIVATE ${lib} test_support ${ARG_DEPS})
  # The tests of the screens and the shell stand on the support above the
  # services (tests/appsupport).
  if(NOT lib MATCHES "^(platform|platform_web|imkit|voice|app_base|services|app_screens)$")
    target_link_libraries(${lib}_tests PRIVATE app_test_support)
  endif()
  gtest_discover_tests(${lib}_tests
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai;VZ_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               TIMEOUT 120
               LABELS ${lib})
endfunction()
