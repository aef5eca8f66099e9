# The browser page, in a build configured with emscripten's toolchain
# (`cmake --preset web`, or scripts/web.sh): the module (src/web over the
# library targets) compiled to one script with the WebAssembly inside,
# put together with the page's markup, style and scripts by
# scripts/webpage.py into web/zarn2vokk.html of the build folder.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

add_executable(z2vmodule src/web/module.cpp src/web/picture.cpp)
target_link_libraries(z2vmodule PRIVATE z2vcheck z2vrender)
target_link_options(z2vmodule PRIVATE
  -sSINGLE_FILE=1 -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sMAXIMUM_MEMORY=4GB
  -lembind -sMODULARIZE=1 -sEXPORT_NAME=createZarn2vokk -sENVIRONMENT=worker
  -sEXPORTED_RUNTIME_METHODS=FS -sINCOMING_MODULE_JS_API=print,printErr,texturePixels
  # No code made from text at run time: the page's policy allows none.
  -sDYNAMIC_EXECUTION=0)
set_target_properties(z2vmodule PROPERTIES OUTPUT_NAME zarn2vokk SUFFIX .js
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/module)

set(Z2V_WEB_PAGE ${CMAKE_BINARY_DIR}/web/zarn2vokk.html)
file(GLOB Z2V_WEB_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/web/*.html ${PROJECT_SOURCE_DIR}/web/*.css
     ${PROJECT_SOURCE_DIR}/web/*.js ${PROJECT_SOURCE_DIR}/web/vendor/*/*.js)
add_custom_command(OUTPUT ${Z2V_WEB_PAGE}
                   COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/scripts/webpage.py
                           ${PROJECT_SOURCE_DIR}/web $<TARGET_FILE:z2vmodule> ${PROJECT_VERSION}
                           ${Z2V_WEB_PAGE}
                   DEPENDS z2vmodule ${Z2V_WEB_FILES} ${PROJECT_SOURCE_DIR}/scripts/webpage.py
                   COMMENT "Putting the browser page together" VERBATIM)
add_custom_target(webpage ALL DEPENDS ${Z2V_WEB_PAGE})

# The real-number reader alone, for node: the page's test compares what it
# makes of many numbers with the native build's.
add_executable(realparse tests/web/realparse.cpp)
target_link_libraries(realparse PRIVATE z2vcore)
target_link_options(realparse PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sSINGLE_FILE=1)
set_target_properties(realparse PROPERTIES SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
