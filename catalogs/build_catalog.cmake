# Compiles one catalog whose source is not plain ASCII. Run with cmake -P:
#   -DMSG=<UTF-8 source> -DOUT=<catalog> -DCHARMAP=<code set of the catalog>
#   -DLOCALE=<locale of that code set> -DLOCPATH=<where it was generated>
#   -DGENCAT=<gencat> -DICONV=<iconv> -DSTAMP=<file touched when done>
#
# gencat checks every text against the code set of its own locale, so it runs
# in a locale of the catalog's code set, one of those generated for the tests.
# When that locale could not be generated the catalog is left out with a
# warning: only the tests that need it are skipped.
file(REMOVE ${OUT} ${STAMP})
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
set(input ${MSG})
if(NOT CHARMAP STREQUAL "UTF-8")
  set(input ${OUT}.${CHARMAP}.msg)
  execute_process(COMMAND ${ICONV} -f UTF-8 -t ${CHARMAP} -o ${input} ${MSG} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "iconv to ${CHARMAP} failed for ${MSG}")
  endif()
endif()
set(ENV{LOCPATH} ${LOCPATH})
set(ENV{LC_ALL} ${LOCALE})
execute_process(COMMAND ${GENCAT} ${OUT} ${input} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  file(REMOVE ${OUT})
  message(WARNING "catalog ${OUT} not built (locale ${LOCALE} missing?): ${err}")
endif()
if(NOT input STREQUAL MSG)
  file(REMOVE ${input})
endif()
file(TOUCH ${STAMP})
