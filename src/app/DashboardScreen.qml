import QtQuick
import Harlix.App.Shells

// The open app's home in the gate's slot.
FocusScope {
    objectName: "dashboardScreen"
    Accessible.role: Accessible.Pane
    Accessible.name: "Harlix"

    DashboardView {
        anchors.fill: parent
    }
}
