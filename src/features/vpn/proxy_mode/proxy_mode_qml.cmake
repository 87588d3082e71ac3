# The connection-mode selector is a room of its own on the connection and design rooms, and the
# Harlix.Vpn.ProxyMode QML module: its rows model registers itself and its card is compiled into
# it. Tests and programs import its static plugin (Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ProxyModePlugin))
# through harlix_logic.
harlix_room(harlix_features_vpn_proxy_mode features/vpn/proxy_mode LINKS harlix_features_vpn harlix_design)
target_link_libraries(harlix_features_vpn_proxy_mode PUBLIC Qt6::Gui)  # the clipboard
set(proxy_mode_dir ${PROJECT_SOURCE_DIR}/src/features/vpn/proxy_mode)
set(proxy_mode_qml_files ProxyModeSelector.qml)
set(proxy_mode_qml_paths)
foreach(f IN LISTS proxy_mode_qml_files)
  list(APPEND proxy_mode_qml_paths ${proxy_mode_dir}/${f})
  set_source_files_properties(${proxy_mode_dir}/${f} PROPERTIES QT_RESOURCE_ALIAS ${f})
endforeach()
qt_add_qml_module(harlix_features_vpn_proxy_mode
  URI Harlix.Vpn.ProxyMode
  VERSION 1.0
  RESOURCE_PREFIX /qt/qml
  OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/qml/Harlix/Vpn/ProxyMode
  IMPORTS QtQuick QtQuick.Controls Harlix.Design
  QML_FILES ${proxy_mode_qml_paths})
# The generated type registrations include each registered header by its bare name.
target_include_directories(harlix_features_vpn_proxy_mode PRIVATE ${proxy_mode_dir})
# The code qmlcachegen writes for the card shadows its own parameters.
foreach(f IN LISTS proxy_mode_qml_files)
  get_filename_component(stem ${f} NAME_WE)
  set_source_files_properties(
    ${CMAKE_CURRENT_BINARY_DIR}/.rcc/qmlcache/harlix_features_vpn_proxy_mode_features/vpn/proxy_mode/${stem}_qml.cpp
    TARGET_DIRECTORY harlix_features_vpn_proxy_mode PROPERTIES COMPILE_OPTIONS -Wno-shadow)
endforeach()
target_link_libraries(harlix_logic INTERFACE harlix_features_vpn_proxy_mode harlix_features_vpn_proxy_modeplugin)
