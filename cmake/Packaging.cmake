# What `cmake --install` puts beside the programs, and the Debian package
# CPack makes of it all (scripts/package runs it).
#
# The package is made from a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr: the lighttpd snippet names the installed
# program and page by their full paths, so they must be the package's paths.

set(SCRIVLET_WWW_DIR ${CMAKE_INSTALL_DATADIR}/scrivlet/www)
set(SCRIVLET_LIGHTTPD_SNIPPET ${PROJECT_BINARY_DIR}/packaging/50-scrivlet.conf)
set(SCRIVLET_LIGHTTPD_SNIPPET_DIR ${CMAKE_INSTALL_FULL_SYSCONFDIR}/lighttpd/conf-available)
set(SCRIVLET_DROP_CONFIG ${CMAKE_INSTALL_FULL_SYSCONFDIR}/scrivlet/drop.conf)

# The form page carries the host this build names in its messages, so that
# it writes the same message in the visitor's browser (deploy/write-page
# fills the same line from a built program).
file(READ deploy/www/index.html page)
set(SCRIVLET_EMPTY_HOST_LINE "<meta name=\"scrivlet-host\" content=\"\">")
string(FIND "${page}" "${SCRIVLET_EMPTY_HOST_LINE}" host_line_at)
if(host_line_at EQUAL -1)
  message(FATAL_ERROR "deploy/www/index.html has no line ${SCRIVLET_EMPTY_HOST_LINE}")
endif()
string(REPLACE "&" "&amp;" page_host "${SCRIVLET_DISTRIBUTION_HOST}")
string(REPLACE "\"" "&quot;" page_host "${page_host}")
string(REPLACE "<" "&lt;" page_host "${page_host}")
string(REPLACE ">" "&gt;" page_host "${page_host}")
string(REPLACE "${SCRIVLET_EMPTY_HOST_LINE}" "<meta name=\"scrivlet-host\" content=\"${page_host}\">" page "${page}")
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/www/index.html CONTENT "${page}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS deploy/www/index.html)
install(DIRECTORY deploy/www/ DESTINATION ${SCRIVLET_WWW_DIR} PATTERN index.html EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/packaging/www/index.html DESTINATION ${SCRIVLET_WWW_DIR})
# write-page finds the page it fills in as www/ beside itself, write-drop
# write-page, and write-server-conf the examples below.
install(PROGRAMS deploy/write-page deploy/write-drop deploy/write-server-conf
        DESTINATION ${CMAKE_INSTALL_DATADIR}/scrivlet)
install(PROGRAMS deploy/cgi-runner DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/scrivlet)
install(FILES README.md SECURITY.md packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The guides sit in docs/ beside the README, as in the sources, so that the
# README's links hold.
install(FILES docs/deploying.md docs/recipient.md docs/visitors.md docs/contributing.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
# The drop's example settings: every line a comment, so that the drop answers
# "not set up" until its keeper fills them in.
install(FILES deploy/drop.conf DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/scrivlet)

# The snippet is the deploy configuration's own, with its fields filled in;
# nothing else in it changes.
file(READ deploy/lighttpd-scrivlet.conf snippet)
string(REPLACE "@PROGRAM@" "${CMAKE_INSTALL_FULL_BINDIR}/scrivlet" snippet "${snippet}")
string(REPLACE "@CGI_RUNNER@" "${CMAKE_INSTALL_FULL_LIBEXECDIR}/scrivlet/cgi-runner" snippet "${snippet}")
string(REPLACE "@WWW@" "${CMAKE_INSTALL_FULL_DATADIR}/scrivlet/www" snippet "${snippet}")
# Debian's lighttpd keeps its logs in /var/log/lighttpd whatever the prefix,
# writable by www-data, and rotates every *.log in it.
string(REPLACE "@CGI_LOG@" "/var/log/lighttpd/cgi-stderr.log" snippet "${snippet}")
string(REPLACE "@DROP_PROGRAM@" "${CMAKE_INSTALL_FULL_BINDIR}/scrivlet-drop" snippet "${snippet}")
string(REPLACE "@DROP_CONFIG@" "${SCRIVLET_DROP_CONFIG}" snippet "${snippet}")
file(GENERATE OUTPUT ${SCRIVLET_LIGHTTPD_SNIPPET} CONTENT "${snippet}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS deploy/lighttpd-scrivlet.conf)
install(FILES ${SCRIVLET_LIGHTTPD_SNIPPET} DESTINATION ${SCRIVLET_LIGHTTPD_SNIPPET_DIR})

# The drop's daily expiry: a systemd timer and its service, with the
# installed paths filled in as in the snippet. Debian 12 keeps units in
# /lib/systemd/system.
set(SCRIVLET_SYSTEMD_UNIT_DIR /lib/systemd/system CACHE PATH "Folder of the package's systemd units")
foreach(unit scrivlet-drop-expire.service scrivlet-drop-expire.timer)
  file(READ deploy/${unit} text)
  string(REPLACE "@DROP_PROGRAM@" "${CMAKE_INSTALL_FULL_BINDIR}/scrivlet-drop" text "${text}")
  string(REPLACE "@DROP_CONFIG@" "${SCRIVLET_DROP_CONFIG}" text "${text}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/${unit} CONTENT "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS deploy/${unit})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${unit} DESTINATION ${SCRIVLET_SYSTEMD_UNIT_DIR})
endforeach()

# The other servers' configurations, as examples write-server-conf fills
# in: the installed paths filled in, the site's name (@NAME@), the folder of
# the drop's pages (@WWW@) and the certificate authority's contact (@EMAIL@)
# left to fill. certbot keeps a
# site's certificate under /etc/letsencrypt/live/NAME/, and --webroot
# writes its challenges under Debian's document root.
set(SCRIVLET_EXAMPLES_DIR ${CMAKE_INSTALL_DATADIR}/scrivlet/examples)
foreach(example nginx-scrivlet.conf Caddyfile lighttpd-https.conf)
  file(READ deploy/${example} text)
  string(REPLACE "@PROGRAM@" "${CMAKE_INSTALL_FULL_BINDIR}/scrivlet" text "${text}")
  string(REPLACE "@DROP_PROGRAM@" "${CMAKE_INSTALL_FULL_BINDIR}/scrivlet-drop" text "${text}")
  string(REPLACE "@DROP_CONFIG@" "${SCRIVLET_DROP_CONFIG}" text "${text}")
  string(REPLACE "@CGI_RUNNER@" "${CMAKE_INSTALL_FULL_LIBEXECDIR}/scrivlet/cgi-runner" text "${text}")
  string(REPLACE "@FCGI_SOCKET@" "/run/fcgiwrap.socket" text "${text}")
  string(REPLACE "@ACME_ROOT@" "/var/www/html" text "${text}")
  string(REPLACE "@CERT@" "/etc/letsencrypt/live/@NAME@/fullchain.pem" text "${text}")
  string(REPLACE "@CERT_KEY@" "/etc/letsencrypt/live/@NAME@/privkey.pem" text "${text}")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/examples/${example} CONTENT "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS deploy/${example})
  install(FILES ${PROJECT_BINARY_DIR}/packaging/examples/${example} DESTINATION ${SCRIVLET_EXAMPLES_DIR})
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scrivlet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(SCRIVLET_PACKAGE_MAINTAINER "Scrivlet developers <developers@scrivlet.org>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SCRIVLET_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${SCRIVLET_DISTRIBUTION_HOST}/")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encrypt texts for the holder of an RSA private key")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${PROJECT_SOURCE_DIR}/packaging/debian/description)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS lighttpd)
# write-page works the key's details out with OpenSSL's command line.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS openssl)

# Absolute destinations (the snippet in /etc) land in the package, not on
# the machine that makes it.
set(CPACK_SET_DESTDIR ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(SCRIVLET_DEBIAN_VERSION ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
configure_file(packaging/debian/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/packaging/conffiles
     CONTENT "${SCRIVLET_LIGHTTPD_SNIPPET_DIR}/50-scrivlet.conf\n${SCRIVLET_DROP_CONFIG}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_BINARY_DIR}/packaging/conffiles
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# Debian's own layout inside the staged tree: stripped programs, compressed
# manual pages and changelog, the package checker's overrides.
# (CPack passes on only the CPACK_ variables.)
set(CPACK_SCRIVLET_CHANGELOG ${PROJECT_BINARY_DIR}/packaging/changelog.Debian)
set(CPACK_SCRIVLET_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides)
set(CPACK_SCRIVLET_BINDIR ${CMAKE_INSTALL_FULL_BINDIR})
set(CPACK_SCRIVLET_STRIP ${CMAKE_STRIP})
set(CPACK_SCRIVLET_DOCDIR ${CMAKE_INSTALL_FULL_DOCDIR})
set(CPACK_SCRIVLET_MANDIR ${CMAKE_INSTALL_FULL_MANDIR})
set(CPACK_SCRIVLET_DATADIR ${CMAKE_INSTALL_FULL_DATADIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianStage.cmake)

include(CPack)
