# Run by CPack after the install into its staging tree and before the
# package is made: lays the tree out as Debian expects it. The CPACK_SCRIVLET_
# paths come from cmake/Packaging.cmake.

if(NOT CPACK_PACKAGING_INSTALL_PREFIX STREQUAL "/usr")
  message(FATAL_ERROR "A Debian package installs into /usr: configure with "
                      "-DCMAKE_INSTALL_PREFIX=/usr (scripts/package does)")
endif()

set(root ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
set(read_only OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Stripped as Debian's own packages are, notes and compiler comments
# included.
file(GLOB programs ${root}${CPACK_SCRIVLET_BINDIR}/*)
foreach(program IN LISTS programs)
  execute_process(COMMAND ${CPACK_SCRIVLET_STRIP} --remove-section=.comment --remove-section=.note
                          ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Manual pages and the changelog are compressed with no name or time stamp
# in the header, so that the same sources give the same package.
file(GLOB pages ${root}${CPACK_SCRIVLET_MANDIR}/man*/*)
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

set(changelog ${root}${CPACK_SCRIVLET_DOCDIR}/changelog.Debian.gz)
execute_process(COMMAND gzip -9nc ${CPACK_SCRIVLET_CHANGELOG} OUTPUT_FILE ${changelog}
                COMMAND_ERROR_IS_FATAL ANY)
file(CHMOD ${changelog} PERMISSIONS ${read_only})

set(overrides ${root}${CPACK_SCRIVLET_DATADIR}/lintian/overrides/scrivlet)
configure_file(${CPACK_SCRIVLET_LINTIAN_OVERRIDES} ${overrides} COPYONLY)
file(CHMOD ${overrides} PERMISSIONS ${read_only})
