import QtQuick
import QtQuick.Controls
import Harlix.Design

// The body of a toast: it rises 14 as it fades in, stays `duration` from the start of its
// entrance, then sinks and fades out and calls `done`. Without an action it takes no input.
Item {
    id: toast

    property string message
    property string icon: "\u2714"
    property int duration: 1700
    property string actionLabel
    property var onAction: null
    property int animationDuration: 260
    property bool rightToLeft: false
    property bool leaving: false
    property real shown: 0
    readonly property real eased: Surfaces.easeOut(shown)
    signal done()

    function leave() {
        if (leaving) return
        leaving = true
        stay.stop()
        exit.start()
    }

    anchors.fill: parent
    z: 2000000
    LayoutMirroring.enabled: rightToLeft
    LayoutMirroring.childrenInherit: true

    NumberAnimation {
        id: entrance
        target: toast; property: "shown"; to: 1; duration: toast.animationDuration
    }
    NumberAnimation {
        id: exit
        target: toast; property: "shown"; to: 0; duration: toast.animationDuration
        onFinished: toast.done()
    }
    Timer {
        id: stay
        interval: toast.duration
        onTriggered: toast.leave()
    }
    // Called once the toast is in the overlay.
    function begin() {
        entrance.start()
        stay.start()
    }

    GlassCard {
        id: bubble
        objectName: "toastBubble"
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - 96 - height + (1 - toast.eased) * 14
        opacity: Math.max(0, Math.min(1, toast.eased))
        width: Math.min(row.implicitWidth + 32, parent.width - 64)
        height: row.implicitHeight + 22
        leftPadding: 16
        rightPadding: 16
        topPadding: 11
        bottomPadding: 11
        radius: 22
        blur: 18
        fill: Surfaces.withAlpha(TolmarTokens.surface, 0.92)

        Row {
            id: row
            spacing: 9
            width: Math.min(implicitWidth, bubble.width - 32)
            Text {
                text: toast.icon
                color: TolmarTokens.accent2
                font.pixelSize: 17
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
            Text {
                id: messageText
                objectName: "toastMessage"
                text: toast.message
                color: TolmarTokens.textPrimary
                font.family: "Vazirmatn"
                // 13.5 logical pixels; pixelSize takes whole pixels only, points at 96 dpi do not.
                font.pointSize: 13.5 * 0.75
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                width: Math.min(implicitWidth, toast.width - 64 - 32 - 26 - (action.visible ? action.width + 6 : 0))
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Button {
                id: action
                objectName: "toastAction"
                visible: toast.actionLabel.length > 0
                flat: true
                text: toast.actionLabel
                font.weight: Font.Bold
                padding: 4
                Accessible.name: text
                Accessible.onPressAction: clicked()
                onClicked: {
                    // The caller's function, handed over as a value.
                    const action = toast.onAction
                    if (action) action()
                    toast.leave()
                }
            }
        }
    }
}
