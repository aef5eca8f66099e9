# The browser page from the native build (Z2V_WEB): the same sources built
# again by emscripten's toolchain, in a build of its own (wasm/ here,
# configured as `cmake --preset web` configures build/web), whose page is
# copied to web/zarn2vokk.html of this build and installed under
# share/zarn2vokk. That build's own Ninja decides what is out of date.
include(ExternalProject)
set(Z2V_WEB_PAGE ${CMAKE_BINARY_DIR}/web/zarn2vokk.html)
set(Z2V_WEB_BUILD ${CMAKE_BINARY_DIR}/wasm)
set(Z2V_REALPARSE_JS ${Z2V_WEB_BUILD}/tests/realparse.js)
if(Z2V_WERROR)
  set(Z2V_WEB_WERROR ON)
else()
  set(Z2V_WEB_WERROR OFF)
endif()
ExternalProject_Add(webpage
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${Z2V_WEB_BUILD}
  CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs
                    ${CMAKE_COMMAND} --preset web -S <SOURCE_DIR> -B <BINARY_DIR>
                    -DZ2V_WERROR=${Z2V_WEB_WERROR}
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR>
  BUILD_ALWAYS ON
  INSTALL_COMMAND ${CMAKE_COMMAND} -E copy_if_different <BINARY_DIR>/web/zarn2vokk.html ${Z2V_WEB_PAGE}
  BUILD_BYPRODUCTS ${Z2V_WEB_PAGE} ${Z2V_REALPARSE_JS}
  USES_TERMINAL_BUILD ON)
install(FILES ${Z2V_WEB_PAGE} DESTINATION ${Z2V_PAGEDIR})
