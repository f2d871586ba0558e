# ob_embed_scripts(TARGET NAMESPACE ns DIR dir NAMES name...): the scripts the program puts into
# pages live as .js files in DIR beside the code that injects them; this compiles each DIR/name.js
# into TARGET as the constant `const char ns::name[]`, rebuilt whenever a script changes.
function(ob_embed_scripts target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "NAMESPACE;DIR" "NAMES")
  set(files)
  foreach(name ${ARG_NAMES})
    list(APPEND files ${ARG_DIR}/${name}.js)
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_scripts.cpp)
  string(REPLACE ";" "\\;" names_arg "${ARG_NAMES}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DDIR=${ARG_DIR} -DOUT=${out} -DNAMESPACE=${ARG_NAMESPACE} "-DNAMES=${names_arg}"
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_scripts.cmake
    DEPENDS ${files} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/embed_scripts.cmake
    COMMENT "Embedding the scripts of ${target}")
  target_sources(${target} PRIVATE ${out})
endfunction()
