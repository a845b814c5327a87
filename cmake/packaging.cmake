# What the Debian package holds, and how CPack makes it (scripts/package runs it). The Windows zip
# is put together by scripts/package from the cross build.
if(WIN32)
  return()
endif()

# Who answers for the package: its Maintainer field and its changelog. A distributor sets it here.
set(ARMLOADER_MAINTAINER "armloader developers <armloader-devel@lists.armloader.org>"
    CACHE STRING "the package's maintainer: a name and a mail address")

# The simulator is installed under a name that no other package's program may have.
set(armloader_installed_bootsim armloader-bootsim)
foreach(program armloader armloader-cli)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
if(TARGET bootsim)
  install(PROGRAMS $<TARGET_FILE:bootsim> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${armloader_installed_bootsim})
  # A renamed copy is no installed target: it is stripped here, as the targets are.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\"
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${armloader_installed_bootsim}\")
  endif()")
endif()
install(FILES ${PROJECT_SOURCE_DIR}/packaging/armloader.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/armloader.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# .rom files open the window program, .armjob files its station window (its desktop entry names
# both types).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/armloader-rom.xml ${PROJECT_SOURCE_DIR}/packaging/armloader-job.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/DEVELOPING.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# bash-completion loads a command's completion by the command's name.
foreach(program armloader armloader-cli ${armloader_installed_bootsim})
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/armloader.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# The native package's changelog, from the project's version, dated at configure time (or at
# SOURCE_DATE_EPOCH, for a build that must come out the same again).
string(TIMESTAMP ARMLOADER_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/packaging/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
add_custom_target(armloader_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Man pages, written as such in packaging/man/ under the installed names, gzipped as Debian wants:
# the English ones as the default pages, the Russian ones (packaging/man/ru/) under the ru section.
set(armloader_man_dir ${PROJECT_BINARY_DIR}/man)
set(armloader_man_targets "")
foreach(language_dir "" "ru/")
  set(armloader_man_pages "")
  foreach(page armloader armloader-cli ${armloader_installed_bootsim})
    set(source ${PROJECT_SOURCE_DIR}/packaging/man/${language_dir}${page}.1)
    set(gzipped ${armloader_man_dir}/${language_dir}${page}.1.gz)
    add_custom_command(OUTPUT ${gzipped}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${armloader_man_dir}/${language_dir}
      COMMAND gzip -9nc ${source} > ${gzipped}
      DEPENDS ${source})
    list(APPEND armloader_man_pages ${gzipped})
  endforeach()
  list(APPEND armloader_man_targets ${armloader_man_pages})
  install(FILES ${armloader_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/${language_dir}man1)
endforeach()
add_custom_target(armloader_man_pages ALL DEPENDS ${armloader_man_targets})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME armloader)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware loader for ARM devices over a serial RS-485 line")
# The long description under the summary line; CPack indents it for the control file.
string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "armloader writes a .rom firmware image into the bootloader of an ARM device"
  "over a serial line (RS-485 with echo, RS-422 or RS-232), checking the image's"
  "type and version against the device first. The package holds the window"
  "program armloader, the command-line armloader-cli for scripts and production"
  "lines, and armloader-bootsim, a simulated bootloader for trying it without"
  "hardware."
  "."
  "Serial ports belong to the group dialout: add the user to it to use them"
  "without root (see /usr/share/doc/armloader/README.md).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ARMLOADER_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Run-time dependencies come from the binaries themselves (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own dialogs in Russian; without them they are in English and the window still works.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
set(CPACK_STRIP_FILES ON)
include(CPack)
