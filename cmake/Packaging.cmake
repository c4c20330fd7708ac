# Install rules and the Debian packages (cpack -G DEB in the build folder).
# Two packages: "sms-console" (the window) and "sms-send" (the sender without
# a window, linked against the core only). The console's package depends on
# the sender's with the same version, so installing the console gives the
# command too, while a server installs "sms-send" alone without any graphics
# library.
set(SMS_PACKAGE_NAME sms-console)
set(SMS_CLI_PACKAGE_NAME sms-send)
set(SMS_EXECUTABLE_NAME SMS)
include(GNUInstallDirs)
# The Maintainer field (and the changelog's signature): the name and address
# of whoever publishes the packages; lintian refuses a local address.
set(SMS_PACKAGE_MAINTAINER "SMS console developers <sms-console@example.com>"
  CACHE STRING "Maintainer field of the Debian packages")
# Debian keeps a package's documents under the package's name.
set(SMS_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SMS_PACKAGE_NAME})
set(SMS_CLI_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SMS_CLI_PACKAGE_NAME})

install(TARGETS SMS RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT console)
configure_file(${PROJECT_SOURCE_DIR}/data/sms-console.desktop.in ${PROJECT_BINARY_DIR}/${SMS_PACKAGE_NAME}.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${SMS_PACKAGE_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  COMPONENT console)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/sms-console.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${SMS_PACKAGE_NAME}.svg COMPONENT console)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/sms-console.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${SMS_PACKAGE_NAME}.png COMPONENT console)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${SMS_INSTALL_DOCDIR} COMPONENT console)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${SMS_INSTALL_DOCDIR}/docs COMPONENT console)

install(TARGETS sms-send RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
# The manual page sms-send(1), written by hand, compressed as Debian keeps them.
configure_file(${PROJECT_SOURCE_DIR}/data/sms-send.1 ${PROJECT_BINARY_DIR}/man/sms-send.1 @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/docs/sms-send.md DESTINATION ${SMS_CLI_INSTALL_DOCDIR} COMPONENT cli)
# The numbers module both programs load at their first import or number check.
install(TARGETS sms_numbers LIBRARY DESTINATION ${SMS_NUMBERS_INSTALL_DIR} COMPONENT cli)
install(TARGETS sms-sheet-reader RUNTIME DESTINATION ${SMS_NUMBERS_INSTALL_DIR} COMPONENT cli)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${SMS_CLI_INSTALL_DOCDIR} COMPONENT cli)
# The command's own page and the settings it reads, where the README links them.
install(FILES ${PROJECT_SOURCE_DIR}/docs/sms-send.md ${PROJECT_SOURCE_DIR}/docs/settings.md
        DESTINATION ${SMS_CLI_INSTALL_DOCDIR}/docs COMPONENT cli)

# What Debian wants of every package: the copyright file and, for a native
# package, the changelog (both compressed with gzip -9n, so a rebuild makes
# the same bytes). The date is the build's (SOURCE_DATE_EPOCH when set).
string(TIMESTAMP SMS_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
find_program(SMS_GZIP gzip REQUIRED)
set(SMS_GZIPPED)
foreach(package ${SMS_PACKAGE_NAME} ${SMS_CLI_PACKAGE_NAME})
  set(SMS_CHANGELOG_PACKAGE ${package})
  configure_file(${PROJECT_SOURCE_DIR}/data/changelog.in ${PROJECT_BINARY_DIR}/debian/${package}/changelog @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/data/copyright ${PROJECT_BINARY_DIR}/debian/${package}/copyright COPYONLY)
endforeach()
foreach(plain debian/${SMS_PACKAGE_NAME}/changelog debian/${SMS_CLI_PACKAGE_NAME}/changelog man/sms-send.1)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${plain}.gz
    COMMAND ${SMS_GZIP} -9nf -k ${PROJECT_BINARY_DIR}/${plain}
    DEPENDS ${PROJECT_BINARY_DIR}/${plain} VERBATIM)
  list(APPEND SMS_GZIPPED ${PROJECT_BINARY_DIR}/${plain}.gz)
endforeach()
add_custom_target(sms_package_files ALL DEPENDS ${SMS_GZIPPED})
install(FILES ${PROJECT_BINARY_DIR}/man/sms-send.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
install(FILES ${PROJECT_BINARY_DIR}/debian/${SMS_PACKAGE_NAME}/changelog.gz
  ${PROJECT_BINARY_DIR}/debian/${SMS_PACKAGE_NAME}/copyright DESTINATION ${SMS_INSTALL_DOCDIR} COMPONENT console)
install(FILES ${PROJECT_BINARY_DIR}/debian/${SMS_CLI_PACKAGE_NAME}/changelog.gz
  ${PROJECT_BINARY_DIR}/debian/${SMS_CLI_PACKAGE_NAME}/copyright DESTINATION ${SMS_CLI_INSTALL_DOCDIR} COMPONENT cli)

set(CPACK_PACKAGE_NAME ${SMS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SMS_PACKAGE_MAINTAINER})
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL console cli)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# The libraries each executable links (Qt, pugixml, the C++ runtime), found
# per package by dpkg-shlibdeps ...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CONSOLE_PACKAGE_NAME ${SMS_PACKAGE_NAME})
set(CPACK_COMPONENT_CONSOLE_DESCRIPTION "短信群发系统 - console that sends one text message to many mobile numbers
A desktop console that sends one text message to many mobile numbers at once
through a GSM modem, web services, a database gateway or a REST template service.")
# ... plus what Qt loads at run time: the SQL drivers of the database
# channels, the translations of Qt's own dialogs; the charts of the history
# (named too, although the library's link finds it); and the sender without a
# window of the same build.
set(CPACK_DEBIAN_CONSOLE_PACKAGE_DEPENDS
  "libqt6sql6-mysql, libqt6sql6-odbc, qt6-translations-l10n, libqt6charts6, ${SMS_CLI_PACKAGE_NAME} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_CONSOLE_PACKAGE_RECOMMENDS "qt6-qpa-plugins")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ${SMS_CLI_PACKAGE_NAME})
set(CPACK_COMPONENT_CLI_DESCRIPTION "send one text message to many mobile numbers without a window
The sender of the SMS mass-sending console for servers, scripts and scheduled
jobs: the same channels, settings and run log, exit codes for scripts. Needs
no display and no graphics library.")
# Its SQL drivers; no translations (it shows no Qt dialog).
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libqt6sql6-mysql, libqt6sql6-odbc")
include(CPack)
