# The floors check: cmake -DSRC=<src dir> -P orva_check_floors.cmake
#
# Fails (naming each file and line) when a unit of src/ includes a header of
# a higher floor, or of the other floor of its level (daemon and access), or
# when a unit that is not an operating-system file includes a POSIX system
# header. The floors, lowest first, are those of cmake/orva_floors.cmake.
#
# POSIX_FLOORS: the floors whose portable units are held to the second rule
# (all of them once every floor has its system calls in *_posix.cpp files).
if(NOT DEFINED SRC)
  message(FATAL_ERROR "SRC is not set")
endif()
get_filename_component(SRC ${SRC} ABSOLUTE)
if(NOT DEFINED POSIX_FLOORS)
  set(POSIX_FLOORS platform util config log db daemon access command companion)
elseif(POSIX_FLOORS STREQUAL "ALL")
  set(POSIX_FLOORS platform util config log db daemon access command companion)
endif()
# Old names that forward to the platform layer until every includer (in the
# db and command floors and their tests) has moved to the new one; each is
# removed with its last includer.
set(forwarders util/orva_sys.h util/orva_guard.h)

set(rank_platform 0)
set(rank_util 1)
set(rank_config 2)
set(rank_log 3)
set(rank_db 4)
set(rank_daemon 5)
set(rank_access 5)
set(rank_command 6)
set(rank_companion 7)
set(floors platform util config log db daemon access command companion)

# The system headers only operating-system files may include.
set(posix_headers "unistd\\.h|fcntl\\.h|sys/[a-z_/]+\\.h|dirent\\.h|dlfcn\\.h|pwd\\.h|grp\\.h|syslog\\.h|nl_types\\.h|iconv\\.h|langinfo\\.h|limits\\.h|strings\\.h|signal\\.h|poll\\.h|termios\\.h|libgen\\.h")

set(faults "")
foreach(floor ${floors})
  file(GLOB_RECURSE units RELATIVE ${SRC} ${SRC}/${floor}/*.h ${SRC}/${floor}/*.cpp)
  foreach(unit ${units})
    get_filename_component(name ${unit} NAME)
    set(os_file FALSE)
    list(FIND forwarders ${unit} forwarder)
    if(name MATCHES "_posix\\.cpp$" OR unit MATCHES "^platform/posix/" OR forwarder GREATER -1)
      set(os_file TRUE)
    endif()
    file(STRINGS ${SRC}/${unit} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      if(line MATCHES "#[ \t]*include[ \t]*\"([a-z]+)/")
        set(to ${CMAKE_MATCH_1})
        if(DEFINED rank_${to} AND NOT to STREQUAL floor)
          if(rank_${to} GREATER rank_${floor} OR rank_${to} EQUAL rank_${floor})
            string(APPEND faults "${unit}: includes the higher floor ${to}: ${line}\n")
          endif()
        endif()
        if(line MATCHES "\"platform/posix/" AND NOT os_file)
          string(APPEND faults "${unit}: only *_posix.cpp files include ${line}\n")
        endif()
      elseif(line MATCHES "#[ \t]*include[ \t]*<(${posix_headers})>")
        list(FIND POSIX_FLOORS ${floor} held)
        if(NOT os_file AND held GREATER -1)
          string(APPEND faults "${unit}: a system header outside a *_posix.cpp file: ${line}\n")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(NOTICE "${faults}")
  message(FATAL_ERROR "floors check failed")
endif()
message(STATUS "floors check: no upward include")
