# Build-time embedding of files into the executable, through the programs of this folder.
include_guard(GLOBAL)

# ob_add_page_table(<library> ROOT <dir> NAMESPACE <ns> FUNCTION <name>)
# A static library defining `const context::PageTable& <ns>::<name>()` over every file under <dir>.
# A file added to or removed from <dir> re-runs the configure step; a changed file re-runs the embedder.
function(ob_add_page_table library)
  cmake_parse_arguments(E "" "ROOT;NAMESPACE;FUNCTION" "" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${E_ROOT}/*)
  list(SORT files)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${library}_table.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ob_embed_pages --root ${E_ROOT} --out ${out} --namespace ${E_NAMESPACE} --function ${E_FUNCTION} ${files}
    DEPENDS ob_embed_pages ${files}
    COMMENT "Embedding the pages under ${E_ROOT}"
    VERBATIM)
  add_library(${library} STATIC ${out})
  target_include_directories(${library} PRIVATE ${PROJECT_SOURCE_DIR}/src)
endfunction()

# ob_embed_file(<sources-var> FILE <file> NAMESPACE <ns> FUNCTION <name>)
# Appends to <sources-var> a generated source defining `std::string_view <ns>::<name>()` with the
# file's bytes.
function(ob_embed_file sources_var)
  cmake_parse_arguments(E "" "FILE;NAMESPACE;FUNCTION" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${E_FUNCTION}.cpp)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ob_embed_file --in ${E_FILE} --out ${out} --namespace ${E_NAMESPACE} --function ${E_FUNCTION}
    DEPENDS ob_embed_file ${E_FILE}
    COMMENT "Embedding ${E_FILE}"
    VERBATIM)
  set(${sources_var} ${${sources_var}} ${out} PARENT_SCOPE)
endfunction()
