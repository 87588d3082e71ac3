import QtQuick
import Harlix.Design
import Harlix.App

// The root's navigator, whose home is the boot gate. Made after the window's first frame, which
// shows the app background alone in the look the settings give.
TolmarStackView {
    objectName: "rootNavigator"
    initialItem: TolmarPage {
        objectName: "homeRoute"
        AuthGate {
            anchors.fill: parent
        }
    }
}
