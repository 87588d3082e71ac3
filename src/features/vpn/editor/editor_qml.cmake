# The configuration editors are a room of their own on the connection, design and editable-record
# rooms, and the Harlix.Vpn.Editor QML module.
harlix_room(harlix_features_vpn_editor features/vpn/editor
  LINKS harlix_features_vpn harlix_design harlix_vpn_config_builder)
# The QR codes of links are drawn from libqrencode's symbols.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(harlix_features_vpn_editor PUBLIC PkgConfig::QRENCODE)
harlix_room_qml(harlix_features_vpn_editor features/vpn/editor
  URI Harlix.Vpn.Editor
  IMPORTS QtQuick QtQuick.Controls Harlix.Design)
