# Screens of their own, each a room on what it shows and a QML module once it has QML files.
set(screen_imports QtQuick QtQuick.Controls Harlix.Design Harlix.Shell)
harlix_screen_room(harlix_features_announcement features/announcement URI Harlix.Announcement
  LINKS harlix_core_telemetry harlix_data_api harlix_features_settings harlix_design harlix_design_shell
  IMPORTS ${screen_imports})
harlix_screen_room(harlix_features_onboarding features/onboarding URI Harlix.Onboarding
  LINKS harlix_features_settings harlix_features_connect harlix_features_vpn_proxy_mode harlix_design harlix_design_shell
  IMPORTS ${screen_imports} Harlix.Vpn.ProxyMode)
harlix_screen_room(harlix_features_logs_screen features/logs/screen URI Harlix.Logs
  LINKS harlix_features_logs harlix_features_settings harlix_features_vpn harlix_design harlix_design_shell
  IMPORTS ${screen_imports})
target_link_libraries(harlix_features_logs_screen PRIVATE Qt6::Widgets)  # the save dialog; no QApplication for the rest
harlix_screen_room(harlix_features_settings_screen features/settings/screen URI Harlix.Settings
  LINKS harlix_features_backup harlix_features_vpn harlix_features_logs_screen harlix_design harlix_design_shell
    harlix_features_vpn_proxy_mode harlix_core_desktop harlix_features_announcement
  IMPORTS ${screen_imports} Harlix.Vpn.ProxyMode)
harlix_screen_room(harlix_features_speed_screen features/speed/screen URI Harlix.Speed
  LINKS harlix_features_speed harlix_features_vpn_blocks harlix_design harlix_design_shell
  IMPORTS ${screen_imports} Harlix.Vpn.Blocks)
harlix_screen_room(harlix_features_tv features/tv URI Harlix.Tv
  LINKS harlix_data_api harlix_features_configs harlix_features_connect harlix_features_vpn_editor harlix_design
    harlix_design_shell IMPORTS ${screen_imports} Harlix.Vpn.Editor)
harlix_screen_room(harlix_features_vpn_add features/vpn/add URI Harlix.Vpn.Add
  LINKS harlix_features_vpn_connect harlix_features_vpn_editor
  IMPORTS ${screen_imports} Harlix.Vpn.Blocks Harlix.Vpn.Editor)
target_link_libraries(harlix_features_vpn_add PRIVATE Qt6::Widgets)  # the picture picker; no QApplication for the rest
harlix_screen_room(harlix_features_vpn_actions features/vpn/actions URI Harlix.Vpn.Actions
  LINKS harlix_features_vpn_connect harlix_features_vpn_editor harlix_features_tv
  IMPORTS ${screen_imports} Harlix.Vpn.Blocks Harlix.Vpn.Connect Harlix.Vpn.Editor Harlix.Tv)
harlix_screen_room(harlix_app_column app/column URI Harlix.App.Column
  LINKS harlix_features_vpn_connect harlix_features_vpn_proxy_mode harlix_features_speed_screen harlix_core_desktop
  IMPORTS ${screen_imports} Harlix.Vpn.Blocks)
# The portrait dashboard and the landscape shell host every screen above.
harlix_screen_room(harlix_app_shells app/shells URI Harlix.App.Shells
  LINKS harlix_features_vpn_connect harlix_features_vpn_editor harlix_features_vpn_proxy_mode
    harlix_features_announcement harlix_features_vpn_add harlix_features_vpn_actions harlix_features_settings_screen
    harlix_features_logs_screen harlix_features_speed_screen harlix_features_tv harlix_app_column harlix_core_desktop
  IMPORTS ${screen_imports} Harlix.Vpn.Blocks Harlix.Vpn.Connect Harlix.Vpn.Editor Harlix.Vpn.ProxyMode
    Harlix.Vpn.Actions Harlix.Settings Harlix.Logs Harlix.Speed Harlix.Tv Harlix.App.Column)
