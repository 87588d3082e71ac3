# The configuration editors are a room of their own on the connection, design and editable-record rooms,
# and the Harlix.Vpn.Editor QML module: its C++ types register themselves and its sheets are
# compiled into it. Tests and programs import its static plugin
# (Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)) through harlix_logic.
harlix_room(harlix_features_vpn_editor features/vpn/editor
  LINKS harlix_features_vpn harlix_design harlix_vpn_config_builder)
# The QR codes of links are drawn from libqrencode's symbols.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(harlix_features_vpn_editor PUBLIC PkgConfig::QRENCODE)
set(editor_dir ${PROJECT_SOURCE_DIR}/src/features/vpn/editor)
set(editor_qml_files ConfigQrSheet.qml ConfigQrSquare.qml OpenVpnCredentialsSheet.qml)
set(editor_qml_paths)
foreach(f IN LISTS editor_qml_files)
  list(APPEND editor_qml_paths ${editor_dir}/${f})
  set_source_files_properties(${editor_dir}/${f} PROPERTIES QT_RESOURCE_ALIAS ${f})
endforeach()
qt_add_qml_module(harlix_features_vpn_editor
  URI Harlix.Vpn.Editor
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Harlix/Vpn/Editor
  IMPORTS QtQuick QtQuick.Controls Harlix.Design
  QML_FILES ${editor_qml_paths})
# The generated type registrations include each registered header by its bare name.
target_include_directories(harlix_features_vpn_editor PRIVATE ${editor_dir})
# The code qmlcachegen writes for the sheets shadows its own parameters.
foreach(f IN LISTS editor_qml_files)
  get_filename_component(stem ${f} NAME_WE)
  set_source_files_properties(
    ${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/harlix_features_vpn_editor_features/vpn/editor/${stem}_qml.cpp
    TARGET_DIRECTORY harlix_features_vpn_editor PROPERTIES COMPILE_OPTIONS -Wno-shadow)
endforeach()
target_link_libraries(harlix_logic INTERFACE harlix_features_vpn_editor harlix_features_vpn_editorplugin)
