# The browser page, out of the same sources compiled to WebAssembly by
# scripts/web.sh (Debian's emscripten, from scripts/setup-web.sh), into
# web/zarn2vokk.html of the build folder; installed under share/zarn2vokk.
find_program(Z2V_EMXX em++)
if(NOT Z2V_EMXX)
  message(FATAL_ERROR "Z2V_WEB needs em++: run scripts/setup-web.sh")
endif()
set(Z2V_WEB_PAGE ${CMAKE_BINARY_DIR}/web/zarn2vokk.html)
file(GLOB_RECURSE Z2V_WEB_INPUTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.cpp
     ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/web/* ${PROJECT_SOURCE_DIR}/tests/web/*.cpp)
add_custom_command(OUTPUT ${Z2V_WEB_PAGE} ${CMAKE_BINARY_DIR}/web/realparse.js
                   COMMAND ${CMAKE_COMMAND} -E env Z2V_WERROR=$<BOOL:${Z2V_WERROR}>
                           sh ${PROJECT_SOURCE_DIR}/scripts/web.sh ${CMAKE_BINARY_DIR}/web
                   DEPENDS ${Z2V_WEB_INPUTS} ${PROJECT_SOURCE_DIR}/scripts/web.sh
                           ${PROJECT_SOURCE_DIR}/scripts/webpage.py
                   COMMENT "Building the browser page" VERBATIM)
add_custom_target(webpage ALL DEPENDS ${Z2V_WEB_PAGE})
install(FILES ${Z2V_WEB_PAGE} DESTINATION ${Z2V_PAGEDIR})
