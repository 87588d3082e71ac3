import QtQuick
import Harlix.Design
import Harlix.Onboarding

// A page of the wizard with a title, an optional subtitle and its content at full width; it
// scrolls when the window is too small.
Flickable {
    id: frame
    property string title
    property string subtitle
    default property alias content: body.data

    contentHeight: layout.implicitHeight + 16
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: layout
        x: 16
        width: frame.width - 32
        spacing: 12
        OnboardingText { width: parent.width; text: frame.title; heading: true }
        OnboardingText { width: parent.width; text: frame.subtitle; visible: frame.subtitle.length > 0; font.pixelSize: 13 }
        Column {
            id: body
            width: parent.width
            spacing: 12
        }
    }
}
