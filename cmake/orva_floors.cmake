# The library floors of src/, lowest first:
#   orva_platform  the primitives that differ by operating system
#   orva_util      status, names, clocks, file utilities
#   orva_config    path look-ups (read no file), then the settings readers
#   orva_log       trace, dump, messages, audit
#   orva_db        the database files
#   orva_daemon, orva_access
#   orva_command   the command's units; orvaSchDelete and the companion
# Each floor is one static library that links only the floors below it; the
# "floors" test fails on an include that runs upwards.

# orva_floor(<floor> [BELOW <library>...]): defines the library orva_<floor>
# of src/<floor>; its units are added by the floor's CMakeLists.txt.
function(orva_floor floor)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BELOW")
  set(lib orva_${floor})
  add_library(${lib} STATIC)
  target_include_directories(${lib} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
  if(arg_BELOW)
    target_link_libraries(${lib} PUBLIC ${arg_BELOW})
  endif()
  if(NOT ORVA_WITH_SYSROOT)
    target_compile_definitions(${lib} PRIVATE ORVA_NO_SYSROOT)
  endif()
endfunction()

# orva_platform_sources(<target> <unit>... [OS_ONLY <unit>...]): a unit whose
# behaviour differs by platform keeps its portable logic in <unit>.cpp and its
# system part in <unit>_posix.cpp (<unit>_windows.cpp in the Windows build).
# An OS_ONLY unit has only the system part. A unit named "posix/<name>" (the
# platform floor) is OS_ONLY, in posix/<name>_posix.cpp and
# windows/<name>_windows.cpp.
# Until a unit has its Windows file, the Windows build compiles the POSIX
# one, which stops it with an #error that names what has no Windows form.
function(orva_platform_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "OS_ONLY")
  foreach(unit ${arg_UNPARSED_ARGUMENTS} ${arg_OS_ONLY})
    if(unit MATCHES "^posix/(.*)$")
      set(name ${CMAKE_MATCH_1})
      set(posix posix/${name}_posix.cpp)
      set(windows windows/${name}_windows.cpp)
    else()
      list(FIND arg_OS_ONLY ${unit} os_only)
      if(os_only EQUAL -1)
        target_sources(${target} PRIVATE ${unit}.cpp)
      endif()
      set(posix ${unit}_posix.cpp)
      set(windows ${unit}_windows.cpp)
    endif()
    if(WIN32 AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${windows})
      target_sources(${target} PRIVATE ${windows})
    else()
      target_sources(${target} PRIVATE ${posix})
    endif()
  endforeach()
endfunction()

# orva_shipped_program(<target>): a program the package installs. With
# ORVA_STATIC_CXX_RUNTIME the C++ runtime (libstdc++, libgcc) is linked into
# it, so that a run does not pay the loader's relocation of the shared C++
# library and of libm at every start; the C library stays shared (the
# access-control and audit libraries are loaded into the same process). The
# Windows build links its programs statically already.
function(orva_shipped_program target)
  if(ORVA_STATIC_CXX_RUNTIME AND NOT WIN32)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
