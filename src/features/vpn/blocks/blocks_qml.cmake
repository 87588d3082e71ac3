# The connect screen's building blocks are a room of their own on the connection room and the
# design rooms, and the Harlix.Vpn.Blocks QML module.
harlix_room(harlix_features_vpn_blocks features/vpn/blocks LINKS harlix_features_vpn harlix_design harlix_design_shell)
harlix_room_qml(harlix_features_vpn_blocks features/vpn/blocks
  URI Harlix.Vpn.Blocks
  IMPORTS QtQuick QtQuick.Controls Harlix.Design)
