# The folder every test of a CTest run makes its temporary files in (their
# TMPDIR): <runs>/<the process id of the ctest running them>, one for each
# run, so two runs of one build folder at once keep apart. Checked around
# the run by two CTest entries of one fixture, which ctest starts as it
# starts the tests, so they find the run's folder from their parent process
# as the tests do (tests/support/TestMain.cpp):
#   cmake -DRUNS=<runs> -DSTEP=start -P TestLeftovers.cmake
#     empties the run's folder, and removes those of runs whose ctest has
#     ended (an interrupted run), so what they left is not laid at the door
#     of this one; runs still going are left alone;
#   cmake -DRUNS=<runs> -DSTEP=end -P TestLeftovers.cmake
#     after the last test: every folder a test process made there (named
#     after the tests' application, vari_zidu_tests-XXXXXX, and the desktop
#     tests' session buses, vz-desktop-bus-XXXXXX) must be gone. Lists what
#     is left, with what it holds, removes it and the run's folder, and fails.
cmake_minimum_required(VERSION 3.22)

if(NOT RUNS OR NOT STEP MATCHES "^(start|end)$")
  message(FATAL_ERROR "usage: cmake -DRUNS=<folder> -DSTEP=start|end -P TestLeftovers.cmake")
endif()

# This process's parent, the ctest of the run: the fourth field of
# /proc/self/stat, after the program's name in parentheses.
file(READ /proc/self/stat stat)
string(REGEX REPLACE "^.*\\) [A-Za-z] ([0-9]+) .*$" "\\1" ctest "${stat}")
if(NOT ctest MATCHES "^[0-9]+$")
  message(FATAL_ERROR "cannot read the parent process from /proc/self/stat: ${stat}")
endif()
set(run "${RUNS}/${ctest}")

if(STEP STREQUAL "start")
  file(GLOB entries LIST_DIRECTORIES true "${RUNS}/*")
  foreach(entry IN LISTS entries)
    get_filename_component(name "${entry}" NAME)
    if(NOT name MATCHES "^[0-9]+$" OR NOT EXISTS "/proc/${name}")
      file(REMOVE_RECURSE "${entry}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${run}")
  file(MAKE_DIRECTORY "${run}")
  return()
endif()

file(GLOB left LIST_DIRECTORIES true "${run}/vari_zidu_tests-*" "${run}/vz-desktop-bus-*")
if(NOT left)
  file(REMOVE_RECURSE "${run}")
  return()
endif()
list(LENGTH left count)
set(report "")
foreach(folder IN LISTS left)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
  list(LENGTH files fileCount)
  list(SUBLIST files 0 3 some)
  list(JOIN some ", " some)
  get_filename_component(name "${folder}" NAME)
  string(APPEND report "\n  ${name}: ${fileCount} files (${some})")
endforeach()
file(REMOVE_RECURSE "${run}")
message(FATAL_ERROR "${count} temporary folders outlived the tests that made them (now removed):${report}")
