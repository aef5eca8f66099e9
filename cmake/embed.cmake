# cmake -DINPUT=FILE -DOUTPUT=HEADER -DNAME=IDENTIFIER -P embed.cmake
# Writes HEADER declaring the text of FILE as the character array NAME, for
# a script that a program writes out as it is (vokkrender's SVG viewer,
# inside a CDATA section, which "]]>" would end).
file(READ ${INPUT} TEXT)
string(FIND "${TEXT}" "]]>" AT)
if(NOT AT EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds ']]>': it cannot go into a CDATA section")
endif()
string(FIND "${TEXT}" ")z2v\"" AT)
if(NOT AT EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string's delimiter")
endif()
set(HEADER "// Made from ${INPUT} by cmake/embed.cmake.\n#pragma once\ninline constexpr char ${NAME}[] = R\"z2v(${TEXT})z2v\";\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} OLD)
endif()
if(NOT "${OLD}" STREQUAL "${HEADER}")
  file(WRITE ${OUTPUT} "${HEADER}")
endif()
