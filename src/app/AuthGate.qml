import QtQuick
import Harlix.Design
import Harlix.App

// The boot gate: the splash while the boot step runs, then the onboarding wizard or the
// dashboard, as Gate decides. The incoming view fades in over 340 ms on an ease-out cubic while
// the outgoing one fades out; a view that has faded out is unmade.
Item {
    id: gate
    objectName: "authGate"

    // The screens the gate shows; a file that does not build shows the error view in its place.
    property url onboardingSource: Qt.resolvedUrl("OnboardingScreen.qml")
    property url dashboardSource: Qt.resolvedUrl("DashboardScreen.qml")

    component Slot: Item {
        id: slot
        required property int view
        // The incoming view fades in once its screen is made (a few frames after it is chosen).
        property bool made: true
        readonly property bool current: Gate.view === slot.view
        // True from the moment it is chosen until it has faded out.
        readonly property bool shown: current || opacity > 0
        readonly property int fadeMs: Motion.d(Motion.media, 340)
        anchors.fill: parent
        opacity: 0
        visible: opacity > 0

        states: State {
            name: "in"
            when: slot.current && slot.made
            PropertyChanges { target: slot; opacity: 1 }
        }
        transitions: [
            Transition {
                to: "in"
                NumberAnimation { property: "opacity"; duration: slot.fadeMs; easing.type: Easing.OutCubic }
            },
            Transition {
                from: "in"
                NumberAnimation { property: "opacity"; duration: slot.fadeMs }
            }
        ]
    }

    Slot {
        id: splashSlot
        objectName: "splashSlot"
        view: Gate.Splash
        Loader {
            anchors.fill: parent
            active: splashSlot.shown
            sourceComponent: SplashScreen {}
        }
    }
    Slot {
        id: onboardingSlot
        objectName: "onboardingSlot"
        view: Gate.Onboarding
        made: onboardingScreen.made
        ScreenSlot {
            id: onboardingScreen
            anchors.fill: parent
            source: onboardingSlot.shown ? gate.onboardingSource : ""
            current: onboardingSlot.current
            onDone: Gate.onboardingDone()
        }
    }
    Slot {
        id: dashboardSlot
        objectName: "dashboardSlot"
        view: Gate.Dashboard
        made: dashboardScreen.made
        ScreenSlot {
            id: dashboardScreen
            anchors.fill: parent
            source: dashboardSlot.shown ? gate.dashboardSource : ""
            current: dashboardSlot.current
            ahead: Gate.dashboardAhead ? gate.dashboardSource : ""
        }
    }
}
