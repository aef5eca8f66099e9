# Runs at install time, after every file is installed: notes them, DESTDIR
# included, for the uninstall target (install_manifest.txt would not do:
# CPack overwrites it with the package's own paths).
if(NOT z2vUnderCPack)
  set(z2vFiles "")
  foreach(z2vFile IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    string(APPEND z2vFiles "$ENV{DESTDIR}${z2vFile}\n")
  endforeach()
  file(WRITE "${z2vInstalledFiles}" "${z2vFiles}")
endif()
