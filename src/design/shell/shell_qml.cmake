# The shell's kit is a room of its own on the design room, and the Harlix.Shell QML module.
harlix_room(harlix_design_shell design/shell LINKS harlix_design)
harlix_room_qml(harlix_design_shell design/shell
  URI Harlix.Shell
  IMPORTS QtQuick QtQuick.Controls
  QML_FILES AdaptiveColumn.qml ShellIconButton.qml ShellSegment.qml ShellSegmented.qml)
