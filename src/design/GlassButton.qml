import QtQuick
import QtQuick.Controls
import Harlix.Design

// A button on glass, or filled with the accent when primary. Disabled while loading.
Item {
    id: button

    property string text
    property bool primary: false
    property bool loading: false
    property bool compact: false
    property real horizontalPadding: compact ? 16 : 24
    property real verticalPadding: compact ? 10 : 16
    readonly property bool active: enabled && !loading
    property bool pressed: false
    signal clicked()

    readonly property color ink: primary ? TolmarTokens.onAccent : TolmarTokens.textPrimary
    readonly property int motion: Motion.d(Motion.media, 180)

    implicitWidth: Math.max(label.implicitWidth, spinner.implicitWidth) + 2 * horizontalPadding
    implicitHeight: Math.max(label.implicitHeight, 20) + 2 * verticalPadding
    opacity: active ? 1.0 : 0.5
    scale: pressed ? 0.97 : 1.0
    Behavior on opacity { NumberAnimation { duration: button.motion } }
    Behavior on scale { NumberAnimation { duration: button.motion; easing.bezierCurve: [0.215, 0.61, 0.355, 1.0, 1, 1] } }

    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (button.active) button.clicked()

    Rectangle {
        objectName: "glassButtonFill"
        anchors.fill: parent
        visible: button.primary
        radius: 18
        color: TolmarTokens.accent
    }
    GlassCard {
        anchors.fill: parent
        visible: !button.primary
        radius: 18
        blur: 10
    }
    Text {
        id: label
        anchors.centerIn: parent
        visible: !button.loading
        text: button.text
        color: button.ink
        font.family: "Vazirmatn"
        font.pixelSize: 16
        font.weight: Font.Bold
        textFormat: Text.PlainText
    }
    BusyIndicator {
        id: spinner
        objectName: "glassButtonSpinner"
        anchors.centerIn: parent
        visible: button.loading
        running: button.loading
        width: 20
        height: 20
    }
    TapHandler {
        enabled: button.active
        onPressedChanged: button.pressed = pressed
        onCanceled: button.pressed = false
        onTapped: button.clicked()
    }
}
