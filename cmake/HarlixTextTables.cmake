# The text tables are JSON in the source tree (key -> language code -> text) and constant data in
# the program: a small generator writes them out as C++ with a hash index at build time.
add_executable(harlix-l10n-tables ${PROJECT_SOURCE_DIR}/tools/l10n-tables/l10n_tables_gen.cpp)
target_link_libraries(harlix-l10n-tables PRIVATE nlohmann_json::nlohmann_json)

set(text_tables_dir ${PROJECT_SOURCE_DIR}/src/core/l10n)
set(text_tables_out ${CMAKE_BINARY_DIR}/generated/l10n/text_tables_data.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated/l10n)
add_custom_command(OUTPUT ${text_tables_out}
  COMMAND harlix-l10n-tables ${text_tables_out}
    main=${text_tables_dir}/main.json:en,fa,ru,zh,de,es
    shell=${text_tables_dir}/shell.json:en,fa,ru,zh,de,es
    tv=${text_tables_dir}/tv.json:en,fa
  DEPENDS harlix-l10n-tables ${text_tables_dir}/main.json ${text_tables_dir}/shell.json ${text_tables_dir}/tv.json
  COMMENT "Generating the text tables"
  VERBATIM)
target_sources(harlix_core_l10n PRIVATE ${text_tables_out})
