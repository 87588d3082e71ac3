# The connection-mode selector is a room of its own on the connection and design rooms, and the
# Harlix.Vpn.ProxyMode QML module.
harlix_room(harlix_features_vpn_proxy_mode features/vpn/proxy_mode LINKS harlix_features_vpn harlix_design)
target_link_libraries(harlix_features_vpn_proxy_mode PUBLIC Qt6::Gui)  # the clipboard
harlix_room_qml(harlix_features_vpn_proxy_mode features/vpn/proxy_mode
  URI Harlix.Vpn.ProxyMode
  IMPORTS QtQuick QtQuick.Controls Harlix.Design
  QML_FILES ProxyModeSelector.qml)
