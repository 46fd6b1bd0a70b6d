# Writes a C++ source that defines `extern const char* const <SYMBOL>` in namespace
# <NAMESPACE> as the text of <IN>, so a script ships inside the binary while it stays an
# ordinary file in the repository that its own tests can load.
#   cmake -DIN=file.js -DOUT=file.cpp -DSYMBOL=kName -DNAMESPACE=tarsel::shell -P embed_text.cmake
file(READ "${IN}" text)
set(delimiter "TARSEL_EMBED")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${IN} contains the raw string delimiter )${delimiter}\"")
endif()
file(WRITE "${OUT}.tmp"
    "// Generated from ${IN}; edit that file instead.\n"
    "namespace ${NAMESPACE} {\n"
    "extern const char* const ${SYMBOL};\n"
    "const char* const ${SYMBOL} = R\"${delimiter}(${text})${delimiter}\";\n"
    "}\n")
# Rewritten only when the text changes, so an unchanged script does not recompile.
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
