# Install rules and the Debian package (cpack -G DEB in the build folder).
set(SMS_PACKAGE_NAME sms-console)
set(SMS_EXECUTABLE_NAME SMS)
include(GNUInstallDirs)
# Debian keeps a package's documents under the package's name.
set(SMS_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/${SMS_PACKAGE_NAME})

install(TARGETS SMS RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
configure_file(${PROJECT_SOURCE_DIR}/data/sms-console.desktop.in ${PROJECT_BINARY_DIR}/${SMS_PACKAGE_NAME}.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/${SMS_PACKAGE_NAME}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/sms-console.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${SMS_PACKAGE_NAME}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/data/icons/sms-console.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${SMS_PACKAGE_NAME}.png)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${SMS_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${SMS_INSTALL_DOCDIR}/docs)

set(SMS_PACKAGE_MAINTAINER "SMS console developers <root@localhost>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_NAME ${SMS_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SMS_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "短信群发系统 - console that sends one text message to many mobile numbers")
set(CPACK_PACKAGE_DESCRIPTION "A desktop console that sends one text message to many mobile numbers at once
through a GSM modem, web services, a database gateway or a REST template service.")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
# The libraries the executable links (Qt, pugixml, the C++ runtime) ...
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# (the serial port module among them) plus what Qt loads at run time: the SQL
# drivers of the database channels, the translations of Qt's own dialogs.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-mysql, libqt6sql6-odbc, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-qpa-plugins")
include(CPack)
