# Install, uninstall and the Debian package. Included at the end of the top
# CMakeLists.txt, once every program's target exists: a program gets its
# manual page (man/NAME.1.in) and bash completion (completions/NAME)
# installed when its target is built here. Programs install themselves
# (install(TARGETS NAME RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})).
include(GNUInstallDirs)

set(Z2V_PROGRAMS zarn2vokk vokkdump zarncheck vokkrender zarnport)

foreach(PROG ${Z2V_PROGRAMS})
  if(NOT TARGET ${PROG})
    continue()
  endif()
  set(PAGE ${PROJECT_SOURCE_DIR}/man/${PROG}.1.in)
  if(EXISTS ${PAGE})
    configure_file(${PAGE} ${CMAKE_BINARY_DIR}/man/${PROG}.1 @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/man/${PROG}.1 DESTINATION ${Z2V_MAN1DIR})
  endif()
  set(COMPLETION ${PROJECT_SOURCE_DIR}/completions/${PROG})
  if(EXISTS ${COMPLETION})
    install(FILES ${COMPLETION} DESTINATION ${Z2V_COMPLETIONDIR})
  endif()
endforeach()

# The README and the documents it links, keeping its relative links; the
# manual pages refer to them.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        FILES_MATCHING PATTERN "*.md")
# The example level and the example mod that the README walks through and
# the manual pages' examples run on, and the pictures that the README shows,
# at the paths it links.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/hall ${PROJECT_SOURCE_DIR}/examples/mod
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(FILES ${PROJECT_SOURCE_DIR}/examples/dense/before.png
              ${PROJECT_SOURCE_DIR}/examples/dense/after.png
              ${PROJECT_SOURCE_DIR}/examples/dense/selected.png
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/dense)

# The last install rule: what uninstall removes.
install(CODE "include(\"${CMAKE_CURRENT_LIST_DIR}/installend.cmake\")")

configure_file(${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake.in
               ${CMAKE_BINARY_DIR}/cmake_uninstall.cmake @ONLY)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -P ${CMAKE_BINARY_DIR}/cmake_uninstall.cmake
  COMMENT "Removing what the install put in place")

# The Debian package: zarn2vokk_VERSION_amd64.deb, its Depends worked out by
# dpkg-shlibdeps from the libraries the programs link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zarn2vokk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "converts ZARN levels into VOKK maps, with tools for level modders")
set(CPACK_PACKAGE_DESCRIPTION
  "zarn2vokk converts one level of the ZARN 2D shooter into a map of the VOKK
2D shooter. vokkdump lists and checks a VOKK map; the other programs help
level modders find what is wrong with a level and see a map.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The completions are installed for bash-completion to load.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "zarn2vokk developers")
include(CPack)
