import QtQuick
import Harlix.Design
import Harlix.Onboarding

// A page of an icon, a title and a body, centred; it scrolls when the window is too small.
Flickable {
    id: page
    property string glyph
    property string title
    property string body

    contentHeight: Math.max(height, layout.implicitHeight)
    boundsBehavior: Flickable.StopAtBounds
    clip: true

    Column {
        id: layout
        x: 16
        width: page.width - 32
        y: Math.max(0, (page.height - implicitHeight) / 2)
        spacing: 16
        Text {
            width: parent.width
            text: page.glyph
            font.pixelSize: 64
            color: TolmarTokens.accent
            horizontalAlignment: Text.AlignHCenter
            Accessible.ignored: true
        }
        OnboardingText { width: parent.width; text: page.title; heading: true; centred: true }
        OnboardingText { width: parent.width; text: page.body; centred: true }
    }
}
