# ob_place_extensions_beside(TARGET DIR): copies the bundled extensions into DIR/extensions, the
# folder beside the executable where the program looks for them, whenever they change.
function(ob_place_extensions_beside target dir)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/extensions/*)
  add_custom_command(
    OUTPUT ${dir}/extensions.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}/extensions
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/extensions ${dir}/extensions
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/extensions.stamp
    DEPENDS ${files}
    COMMENT "Placing the bundled extensions beside ${target}")
  add_custom_target(${target}-extensions ALL DEPENDS ${dir}/extensions.stamp)
  add_dependencies(${target} ${target}-extensions)
endfunction()
