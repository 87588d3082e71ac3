import QtQuick
import Harlix.Design
import Harlix.App
import Harlix.Onboarding

// The first-run wizard in the gate's slot; its finish hands control back through `done`.
FocusScope {
    id: screen
    objectName: "onboardingScreen"
    signal done()
    Accessible.role: Accessible.Pane
    Accessible.name: Surfaces.tr("onbWelcomeTitle", Root.localeName)

    OnboardingWizard {
        anchors.fill: parent
        onDone: screen.done()
    }
}
