# The folder every test of a CTest run makes its temporary files in (their
# TMPDIR), checked around the run by two CTest entries of one fixture:
#   cmake -DFOLDER=<folder> -DSTEP=start -P TestLeftovers.cmake
#     empties the folder, so what an interrupted run left is not laid at the
#     door of this one;
#   cmake -DFOLDER=<folder> -DSTEP=end -P TestLeftovers.cmake
#     after the last test: every folder a test process made there (named
#     after the tests' application, vari_zidu_tests-XXXXXX) must be gone.
#     Lists what is left, with what it holds, removes it and fails.
# The run has a folder of its own, so other runs sharing /tmp do not count.
cmake_minimum_required(VERSION 3.22)

if(NOT FOLDER OR NOT STEP MATCHES "^(start|end)$")
  message(FATAL_ERROR "usage: cmake -DFOLDER=<folder> -DSTEP=start|end -P TestLeftovers.cmake")
endif()

if(STEP STREQUAL "start")
  file(REMOVE_RECURSE "${FOLDER}")
  file(MAKE_DIRECTORY "${FOLDER}")
  return()
endif()

file(GLOB left LIST_DIRECTORIES true "${FOLDER}/vari_zidu_tests-*")
if(NOT left)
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
  file(REMOVE_RECURSE "${folder}")
endforeach()
message(FATAL_ERROR "${count} temporary folders outlived the tests that made them (now removed):${report}")
