# Writes a folder's page scripts into one C++ file as raw string constants.
# Inputs: DIR (the js folder), OUT (the file to write), NAMESPACE (of the constants), NAMES (the
# scripts, without ".js").
set(text "// Generated from the files in ${DIR}; edit those.\n")
string(APPEND text "namespace ${NAMESPACE} {\n")
foreach(name ${NAMES})
  file(READ ${DIR}/${name}.js body)
  string(FIND "${body}" ")js_\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${name}.js holds the raw-string delimiter")
  endif()
  string(APPEND text "extern const char ${name}[];\nconst char ${name}[] = R\"js_(${body})js_\";\n")
endforeach()
string(APPEND text "}  // namespace ${NAMESPACE}\n")
file(WRITE ${OUT}.tmp "${text}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
