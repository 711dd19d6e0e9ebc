# Writes a C++ header that holds text files as string constants, so that the
# program carries them with no file beside it.
#   cmake -DOUTPUT=header.h -DNAMES="kName|..." -DFILES="a.js|..." -P embed-text.cmake
# The raw strings' delimiter must not occur in a file: that is refused.
set(delimiter "embedded_text")  # at most 16 characters
string(REPLACE "|" ";" NAMES "${NAMES}")
string(REPLACE "|" ";" FILES "${FILES}")
set(text "// Made by cmake/embed-text.cmake from the files named below; do not edit.\n#pragma once\n\nnamespace vowelstart {\n")
foreach(name file IN ZIP_LISTS NAMES FILES)
  file(READ "${file}" content)
  string(FIND "${content}" ")${delimiter}\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string delimiter ${delimiter}")
  endif()
  string(APPEND text "\n// ${file}\ninline constexpr char ${name}[] = R\"${delimiter}(${content})${delimiter}\";\n")
endforeach()
string(APPEND text "\n}  // namespace vowelstart\n")
file(WRITE "${OUTPUT}.new" "${text}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
