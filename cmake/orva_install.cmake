# Installation: what a package holds, in the places the installation uses.
#
# Everything of a product installation is in the component "runtime" (the
# package holds that component only):
#
#   opt/QKTRorva/bin/orvaSchDelete           the command, in the component's
#   opt/QKTRorva/bin/orvaSchDelCheck         installation directory, with its
#                                            companion beside it
#   usr/sbin/orvaSchDelete, orvaSchDelCheck  links to them
#   usr/share/locale/C/LC_MESSAGES/QKTRorva  the English catalog, where catopen
#                                            looks with the default NLSPATH for
#                                            LANG unset, C, C.UTF-8, POSIX and
#                                            en_* (all fall back to C)
#   usr/share/man/man8/*.8.gz                the manual pages
#   usr/share/bash-completion/completions/   completion of both programs
#   usr/share/doc/<package>/                 copyright, changelog.Debian.gz,
#                                            examples/systemd/
#   usr/share/lintian/overrides/<package>    why the package uses /opt and C
#
# The destinations are relative to the prefix, which is "/" unless given, so
# that "cmake --install build" installs into the real places and
# "cmake --install build --prefix DIR" into a scratch root. The stand-ins,
# orva-sandbox, orva-project and the tests are never installed.

set(ORVA_PACKAGE_NAME orvaschdelete)
set(ORVA_INSTALL_BINDIR opt/QKTRorva/bin)
set(ORVA_INSTALL_DOCDIR usr/share/doc/${ORVA_PACKAGE_NAME})

# The programs stay in the component's installation directory, where the
# product's administrators and its other programs look for them; a link in
# /usr/sbin puts each on root's PATH beside its manual page. The links are
# absolute, as links between top-level directories should be.
function(orva_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${ORVA_INSTALL_BINDIR} COMPONENT runtime)
  install(CODE "
    set(orva_sbin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/usr/sbin\")
    file(MAKE_DIRECTORY \"\${orva_sbin}\")
    file(CREATE_LINK /${ORVA_INSTALL_BINDIR}/${target} \"\${orva_sbin}/${target}\" SYMBOLIC)
    message(STATUS \"Installing: \${orva_sbin}/${target} -> /${ORVA_INSTALL_BINDIR}/${target}\")"
    COMPONENT runtime)
endfunction()
orva_install_program(orvaSchDelete)
if(TARGET orvaSchDelCheck)
  orva_install_program(orvaSchDelCheck)
endif()

if(ORVA_ENGLISH_CATALOG)
  install(FILES ${ORVA_ENGLISH_CATALOG} DESTINATION usr/share/locale/C/LC_MESSAGES
          RENAME QKTRorva COMPONENT runtime)
endif()

# Manual pages, compressed as Debian wants them (gzip -9n: no name, no time
# stamp, so that the package is reproducible).
find_program(ORVA_GZIP gzip REQUIRED)
set(orva_man_outputs)
foreach(page orvaSchDelete.8 orvaSchDelCheck.8)
  set(src ${CMAKE_SOURCE_DIR}/man/${page})
  if(EXISTS ${src})
    set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND sh -c "'${ORVA_GZIP}' -9n <'${src}' >'${out}'"
      DEPENDS ${src}
      COMMENT "Manual page ${page}.gz"
      VERBATIM)
    list(APPEND orva_man_outputs ${out})
    install(FILES ${out} DESTINATION usr/share/man/man8 COMPONENT runtime)
  endif()
endforeach()

# One completion script serves both programs; bash-completion loads it by the
# name of the command being completed, so it is installed under both names.
install(FILES contrib/bash-completion/orvaSchDelete
        DESTINATION usr/share/bash-completion/completions COMPONENT runtime)
install(FILES contrib/bash-completion/orvaSchDelete
        DESTINATION usr/share/bash-completion/completions RENAME orvaSchDelCheck COMPONENT runtime)

# The Debian changelog, checked against the release of project(), compressed.
file(STRINGS packaging/changelog orva_changelog_head LIMIT_COUNT 1)
set(ORVA_PACKAGE_RELEASE 1)
if(NOT orva_changelog_head MATCHES "^${ORVA_PACKAGE_NAME} \\(${PROJECT_VERSION}-${ORVA_PACKAGE_RELEASE}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with '${orva_changelog_head}', "
                      "not with the release ${PROJECT_VERSION}-${ORVA_PACKAGE_RELEASE}")
endif()
set(orva_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz)
add_custom_command(OUTPUT ${orva_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND sh -c "'${ORVA_GZIP}' -9n <'${CMAKE_SOURCE_DIR}/packaging/changelog' >'${orva_changelog_gz}'"
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog
  COMMENT "changelog.Debian.gz"
  VERBATIM)
add_custom_target(orva_docs ALL DEPENDS ${orva_man_outputs} ${orva_changelog_gz})

install(FILES packaging/copyright ${orva_changelog_gz}
        DESTINATION ${ORVA_INSTALL_DOCDIR} COMPONENT runtime)
install(FILES examples/systemd/orva-delete-yesterday@.service
              examples/systemd/orva-delete-yesterday@.timer
              examples/systemd/README
        DESTINATION ${ORVA_INSTALL_DOCDIR}/examples/systemd COMPONENT runtime)

# The findings of lintian that follow from the installation's fixed places.
install(FILES packaging/lintian-overrides DESTINATION usr/share/lintian/overrides
        RENAME ${ORVA_PACKAGE_NAME} COMPONENT runtime)
