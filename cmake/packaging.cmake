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
# .rom files open the window program (its desktop entry names this type).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/armloader-rom.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${PROJECT_SOURCE_DIR}/README.md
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

# Man pages made from each program's --help at build time, under its installed name; the settings
# line of armloader-cli names where the installed program keeps them. The version is the
# project's (bootsim's --version sets the simulated device's).
find_program(ARMLOADER_HELP2MAN help2man)
if(ARMLOADER_HELP2MAN)
  set(armloader_man_dir ${PROJECT_BINARY_DIR}/man)
  set(armloader_man_pages "")
  foreach(entry "armloader|armloader|firmware loader window for ARM devices on a serial line"
                "armloader-cli|armloader-cli|firmware loader for scripts and production lines"
                "bootsim|${armloader_installed_bootsim}|simulated bootloader for trying armloader without hardware")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 installed)
    list(GET entry 2 summary)
    if(NOT TARGET ${target})
      continue()
    endif()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/man-page-help.in ${armloader_man_dir}/${installed}.in @ONLY)
    file(GENERATE OUTPUT ${armloader_man_dir}/${installed} INPUT ${armloader_man_dir}/${installed}.in
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    add_custom_command(OUTPUT ${armloader_man_dir}/${installed}.1.gz
      COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C.UTF-8 ${ARMLOADER_HELP2MAN} --locale=C.UTF-8 --no-info --version-string=${PROJECT_VERSION} --name=${summary} --output=${armloader_man_dir}/${installed}.1
              ${armloader_man_dir}/${installed}
      COMMAND gzip -9nf ${armloader_man_dir}/${installed}.1
      DEPENDS ${target} VERBATIM)
    list(APPEND armloader_man_pages ${armloader_man_dir}/${installed}.1.gz)
  endforeach()
  add_custom_target(armloader_man_pages ALL DEPENDS ${armloader_man_pages})
  install(FILES ${armloader_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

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
set(CPACK_STRIP_FILES ON)
include(CPack)
