import QtQuick
import Harlix.Design
import Harlix.App

// Stands in for the onboarding wizard: its one button finishes it.
Item {
    id: screen
    objectName: "onboardingScreen"
    signal done()
    Accessible.role: Accessible.Pane
    Accessible.name: Surfaces.tr("onbWelcomeTitle", Root.localeName)

    GlassButton {
        objectName: "onboardingDoneButton"
        anchors.centerIn: parent
        primary: true
        text: Surfaces.tr("onbStart", Root.localeName)
        onClicked: screen.done()
    }
}
