# The shell's kit is a room of its own on the design room, and the Harlix.Shell QML module:
# its C++ types register themselves and its controls are compiled into it. Tests and programs
# import its static plugin (Q_IMPORT_QML_PLUGIN(Harlix_ShellPlugin)) through harlix_logic.
harlix_room(harlix_design_shell design/shell LINKS harlix_design)
set(shell_dir ${PROJECT_SOURCE_DIR}/src/design/shell)
set(shell_qml_files AdaptiveColumn.qml ShellIconButton.qml ShellSegment.qml ShellSegmented.qml)
set(shell_qml_paths)
foreach(f IN LISTS shell_qml_files)
  list(APPEND shell_qml_paths ${shell_dir}/${f})
  set_source_files_properties(${shell_dir}/${f} PROPERTIES QT_RESOURCE_ALIAS ${f})
endforeach()
qt_add_qml_module(harlix_design_shell
  URI Harlix.Shell
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Harlix/Shell
  IMPORTS QtQuick QtQuick.Controls
  QML_FILES ${shell_qml_paths})
# The generated type registrations include each registered header by its bare name.
target_include_directories(harlix_design_shell PRIVATE ${shell_dir})
# The code qmlcachegen writes for the controls shadows its own parameters.
foreach(f IN LISTS shell_qml_files)
  get_filename_component(stem ${f} NAME_WE)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/harlix_design_shell_design/shell/${stem}_qml.cpp
    TARGET_DIRECTORY harlix_design_shell PROPERTIES COMPILE_OPTIONS -Wno-shadow)
endforeach()
target_link_libraries(harlix_logic INTERFACE harlix_design_shell harlix_design_shellplugin)
