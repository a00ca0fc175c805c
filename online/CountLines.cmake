# Counts the lines of the given source files and writes them as a header (only when the count changed).
# -DOUT=<header> -DLIST=<file holding one source path per line>
file(STRINGS "${LIST}" _files)
set(_lines 0)
foreach(f ${_files})
  if(EXISTS "${f}")
    file(READ "${f}" _text)
    string(REGEX MATCHALL "\n" _breaks "${_text}")
    list(LENGTH _breaks _n)
    math(EXPR _lines "${_lines} + ${_n}")
  endif()
endforeach()
file(WRITE "${OUT}.tmp" "// Generated at build time: the lines of the program's source files.\n#pragma once\nnamespace df::online {\ninline constexpr long kSourceLines = ${_lines};\n}\n")
configure_file("${OUT}.tmp" "${OUT}" COPYONLY)
