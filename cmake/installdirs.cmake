# Where the programs, manual pages, bash completions and the browser page go, and the first
# install rule. The top CMakeLists.txt includes this right after project(),
# so that the rule runs before any file is installed.
include(GNUInstallDirs)
set(Z2V_MAN1DIR ${CMAKE_INSTALL_MANDIR}/man1)
set(Z2V_COMPLETIONDIR ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
set(Z2V_PAGEDIR ${CMAKE_INSTALL_DATADIR}/zarn2vokk)
set(Z2V_CREATED_DIRS ${CMAKE_BINARY_DIR}/install_created_dirs.txt)
set(Z2V_INSTALLED_FILES ${CMAKE_BINARY_DIR}/install_files.txt)

# The uninstall target removes the folders that an install created and that
# are empty again, so the install notes which of them did not exist yet.
# Z2V_INSTALL_STATE, when set, names another folder for these notes, so that
# the tests can install and uninstall without touching the build's own.
install(CODE "
  set(z2vInstallDirs ${CMAKE_INSTALL_BINDIR} ${Z2V_MAN1DIR} ${Z2V_COMPLETIONDIR}
                      ${CMAKE_INSTALL_DOCDIR}/docs ${CMAKE_INSTALL_DOCDIR}/examples/hall
                      ${CMAKE_INSTALL_DOCDIR}/examples/hall/walls ${CMAKE_INSTALL_DOCDIR}/examples/mod
                      ${CMAKE_INSTALL_DOCDIR}/examples/mod/levels ${CMAKE_INSTALL_DOCDIR}/examples/mod/textures
                      ${CMAKE_INSTALL_DOCDIR}/examples/dense ${Z2V_PAGEDIR})
  set(z2vCreatedDirs \"${Z2V_CREATED_DIRS}\")
  set(z2vInstalledFiles \"${Z2V_INSTALLED_FILES}\")
  if(DEFINED ENV{Z2V_INSTALL_STATE})
    set(z2vCreatedDirs \"\$ENV{Z2V_INSTALL_STATE}/install_created_dirs.txt\")
    set(z2vInstalledFiles \"\$ENV{Z2V_INSTALL_STATE}/install_files.txt\")
  endif()
  include(\"${CMAKE_CURRENT_LIST_DIR}/installstart.cmake\")
")
