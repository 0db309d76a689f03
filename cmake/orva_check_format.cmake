# The format check: cmake -DROOT=<source dir> -DCLANG_FORMAT=<program>
#                         -P orva_check_format.cmake
# Every C++ file of src/, tests/, standins/, tools/, bench/ and fuzz/ must be as
# clang-format leaves it with the project's .clang-format.
if(NOT DEFINED ROOT OR NOT DEFINED CLANG_FORMAT)
  message(FATAL_ERROR "ROOT and CLANG_FORMAT must be set")
endif()
set(files "")
foreach(dir src tests standins tools bench fuzz)
  file(GLOB_RECURSE found ${ROOT}/${dir}/*.cpp ${ROOT}/${dir}/*.h)
  list(APPEND files ${found})
endforeach()
list(SORT files)
execute_process(COMMAND ${CLANG_FORMAT} --dry-run --Werror --style=file ${files}
                WORKING_DIRECTORY ${ROOT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "format check: run clang-format -i on the files named above")
endif()
list(LENGTH files count)
message(STATUS "format check: ${count} files as clang-format leaves them")
