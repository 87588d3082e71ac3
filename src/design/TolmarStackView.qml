import QtQuick
import QtQuick.Controls
import Harlix.Design

// The app's navigator: every pushed TolmarPage fades through; the page it covers stays still.
StackView {
    id: stack

    pushEnter: Transition {
        NumberAnimation { property: "transition"; from: 0; to: 1; duration: TolmarPageTransitions.duration }
    }
    pushExit: Transition {}
    popEnter: Transition {}
    popExit: Transition {
        NumberAnimation { property: "transition"; from: 1; to: 0; duration: TolmarPageTransitions.duration }
    }
    replaceEnter: stack.pushEnter
    replaceExit: Transition {}
}
