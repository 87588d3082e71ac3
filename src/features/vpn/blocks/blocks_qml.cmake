# The connect screen's building blocks are a room of their own on the connection room and the
# design rooms, and the Harlix.Vpn.Blocks QML module: its C++ types register themselves and its
# badges are compiled into it. Tests and programs import its static plugin
# (Q_IMPORT_QML_PLUGIN(Harlix_Vpn_BlocksPlugin)) through harlix_logic.
harlix_room(harlix_features_vpn_blocks features/vpn/blocks LINKS harlix_features_vpn harlix_design harlix_design_shell)
set(blocks_dir ${PROJECT_SOURCE_DIR}/src/features/vpn/blocks)
set(blocks_qml_files ConfigTypeBadge.qml PingBadge.qml PingSlot.qml PingCell.qml)
set(blocks_qml_paths)
foreach(f IN LISTS blocks_qml_files)
  list(APPEND blocks_qml_paths ${blocks_dir}/${f})
  set_source_files_properties(${blocks_dir}/${f} PROPERTIES QT_RESOURCE_ALIAS ${f})
endforeach()
qt_add_qml_module(harlix_features_vpn_blocks
  URI Harlix.Vpn.Blocks
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Harlix/Vpn/Blocks
  IMPORTS QtQuick QtQuick.Controls Harlix.Design
  QML_FILES ${blocks_qml_paths})
# The generated type registrations include each registered header by its bare name.
target_include_directories(harlix_features_vpn_blocks PRIVATE ${blocks_dir})
# The code qmlcachegen writes for the badges shadows its own parameters.
foreach(f IN LISTS blocks_qml_files)
  get_filename_component(stem ${f} NAME_WE)
  set_source_files_properties(
    ${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/harlix_features_vpn_blocks_features/vpn/blocks/${stem}_qml.cpp
    TARGET_DIRECTORY harlix_features_vpn_blocks PROPERTIES COMPILE_OPTIONS -Wno-shadow)
endforeach()
target_link_libraries(harlix_logic INTERFACE harlix_features_vpn_blocks harlix_features_vpn_blocksplugin)
