# Embeds the remote page's files in the program: one C++ source with a byte
# array and its size per file, in namespace TzvWeb ("app.js" -> app_js, app_jsSize).
#   cmake -DOUTPUT=TzvWeb.cpp -DHEADER=TzvWeb.h -DFILES="a;b" -P embed_web.cmake
cmake_policy(VERSION 3.22)
set(source "// Made by service/embed_web.cmake from service/web: do not edit.\n#include \"TzvWeb.h\"\n\nnamespace TzvWeb\n{\n")
set(header "// Made by service/embed_web.cmake from service/web: do not edit.\n#pragma once\n\nnamespace TzvWeb\n{\n")
foreach(file IN LISTS FILES)
  get_filename_component(name "${file}" NAME)
  string(MAKE_C_IDENTIFIER "${name}" id)
  file(READ "${file}" hex HEX)
  file(SIZE "${file}" size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(APPEND source "const char ${id}[] = { ${bytes} 0 };\nconst int ${id}Size = ${size};\n")
  string(APPEND header "extern const char ${id}[];\nextern const int ${id}Size;\n")
endforeach()
string(APPEND source "} // namespace TzvWeb\n")
string(APPEND header "} // namespace TzvWeb\n")
file(WRITE "${OUTPUT}" "${source}")
file(WRITE "${HEADER}" "${header}")
