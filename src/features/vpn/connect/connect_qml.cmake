# The connect screen's state and its two forms are a room of their own on the choice, the gate and
# the screen's building blocks, and the Harlix.Vpn.Connect QML module (once it has QML files).
harlix_room(harlix_features_vpn_connect features/vpn/connect
  LINKS harlix_features_connect harlix_features_links harlix_features_vpn_blocks harlix_design harlix_design_shell)
file(GLOB connect_qml_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/features/vpn/connect/*.qml)
if(connect_qml_files)
  harlix_room_qml(harlix_features_vpn_connect features/vpn/connect
    URI Harlix.Vpn.Connect
    IMPORTS QtQuick QtQuick.Controls Harlix.Design Harlix.Shell Harlix.Vpn.Blocks)
  # The desktop list's types are registered from their own folder, by their bare names.
  target_include_directories(harlix_features_vpn_connect PRIVATE ${PROJECT_SOURCE_DIR}/src/features/vpn/connect/desktop)
else()
  target_link_libraries(harlix_logic INTERFACE harlix_features_vpn_connect)
endif()
