# What the Debian package holds, and how CPack makes it (scripts/package runs it). The Windows zip
# is put together by scripts/package from the cross build.
if(WIN32)
  return()
endif()

foreach(program armloader armloader-cli bootsim)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/armloader.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/armloader.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME armloader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware loader for ARM devices over a serial RS-485 line")
# The long description under the summary line; CPack indents it for the control file.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "armloader writes a .rom firmware image into the bootloader of an ARM device over a"
  "serial line (RS-485 with echo, RS-422 or RS-232), checking the image's type and"
  "version against the device first. The package holds the window program armloader,"
  "the command-line armloader-cli for scripts and production lines, and bootsim, a"
  "simulated bootloader for trying it without hardware."
  "."
  "Serial ports belong to the group dialout: add the user to it to use them without"
  "root (see /usr/share/doc/armloader/README.md).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "armloader developers <armloader@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Run-time dependencies come from the binaries themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
