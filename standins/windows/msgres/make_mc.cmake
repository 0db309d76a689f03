# Writes the message compiler source of the message resource library from the
# English catalog source, so that the console texts of the Windows build and
# the catalog texts of the POSIX build cannot drift apart. Run with cmake -P:
#   -DCATALOG=<catalogs/C.msg> -DEXTRA=<windows_only.txt> -DOUT=<file.mc>
#   [-DMARKED=1]  every text is "resource <number>: %1" instead (the tests'
#                 library, which shows which number was looked up)
#
# Set 1 of the catalog numbers its texts by the message index of the POSIX
# build; the library numbers them by the message number. The index blocks:
# 1-16 are 10001-10016, 17-67 are 10100-10150, 69-81 are 10201-10213, 82-158
# are 10300-10376; 159 is the code-set word, which the library does not have.
file(STRINGS ${CATALOG} lines ENCODING UTF-8)
set(in_set1 FALSE)
set(entries)
foreach(line IN LISTS lines)
  if(line MATCHES "^\\$set ([0-9]+)")
    if(CMAKE_MATCH_1 STREQUAL "1")
      set(in_set1 TRUE)
    else()
      set(in_set1 FALSE)
    endif()
    continue()
  endif()
  if(NOT in_set1 OR NOT line MATCHES "^([0-9]+) (.*)$")
    continue()
  endif()
  set(index ${CMAKE_MATCH_1})
  set(text "${CMAKE_MATCH_2}")
  if(index GREATER_EQUAL 1 AND index LESS_EQUAL 16)
    math(EXPR number "${index} + 10000")
  elseif(index GREATER_EQUAL 17 AND index LESS_EQUAL 67)
    math(EXPR number "${index} + 10083")
  elseif(index GREATER_EQUAL 69 AND index LESS_EQUAL 81)
    math(EXPR number "${index} + 10132")
  elseif(index GREATER_EQUAL 82 AND index LESS_EQUAL 158)
    math(EXPR number "${index} + 10218")
  else()
    continue()
  endif()
  list(APPEND entries "${number}|${text}")
endforeach()
file(STRINGS ${EXTRA} extra_lines REGEX "^[0-9]+ ")
foreach(line IN LISTS extra_lines)
  string(REGEX MATCH "^([0-9]+) (.*)$" _ "${line}")
  list(APPEND entries "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}")
endforeach()

set(mc "; Generated from ${CATALOG} and ${EXTRA}; do not edit.\n")
string(APPEND mc "MessageIdTypedef=DWORD\nLanguageNames=(English=0x409:MSG00409)\n\n")
foreach(entry IN LISTS entries)
  string(FIND "${entry}" "|" bar)
  string(SUBSTRING "${entry}" 0 ${bar} number)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${entry}" ${from} -1 text)
  if(MARKED)
    set(text "resource ${number}: %1")
  else()
    # printf's "%s" is the message compiler's first insert; any other "%"
    # stands for itself.
    string(REPLACE "%" "%%" text "${text}")
    string(REPLACE "%%s" "%1" text "${text}")
  endif()
  # %0 ends the text without the line break the compiler would add.
  string(APPEND mc "MessageId=${number}\nLanguage=English\n${text}%0\n.\n\n")
endforeach()
file(WRITE ${OUT} "${mc}")
