import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks

// The pill of a group or a list ("Update", "Ping test") with a turning refresh mark; while busy
// its label reads "Cancel" and a tap cancels. It is as wide as the widest of its three texts, so
// it keeps its width when the label changes.
Item {
    id: button
    property string label
    property bool busy: false
    signal tapped()
    signal cancel()

    readonly property string shownText: busy ? turn.cancelText : label

    implicitWidth: Math.ceil(Math.max(mUpdate.advanceWidth, mCancel.advanceWidth, mPing.advanceWidth)) + 48
    implicitHeight: 36

    Accessible.role: Accessible.Button
    Accessible.name: shownText
    Accessible.onPressAction: button.activate()

    function activate() {
        if (button.busy) button.cancel()
        else button.tapped()
    }

    GroupButtonTurn {
        id: turn
        busy: button.busy
        round: false
    }

    FontMetrics { id: fm; font.pixelSize: 13; font.weight: Font.DemiBold }
    TextMetrics { id: mUpdate; font: fm.font; text: turn.updateText }
    TextMetrics { id: mCancel; font: fm.font; text: turn.cancelText }
    TextMetrics { id: mPing; font: fm.font; text: turn.pingTestText }

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: TolmarTokens.textPrimary
        opacity: tap.pressed ? 0.08 : 0
        Accessible.ignored: true
    }
    Row {
        anchors.centerIn: parent
        spacing: 6
        Text {
            objectName: "updateIcon"
            anchors.verticalCenter: parent.verticalCenter
            text: "\u21BB"
            textFormat: Text.PlainText
            font.pixelSize: 18
            rotation: turn.turn * 360
            color: !TolmarTokens.dark ? TolmarTokens.accentInk
                : (button.busy ? TolmarTokens.textPrimary : TolmarTokens.textSecondary)
            Accessible.ignored: true
        }
        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(idleText.implicitWidth, cancelText.implicitWidth)
            height: idleText.implicitHeight
            Text {
                id: idleText
                objectName: "updateLabel"
                text: button.label
                textFormat: Text.PlainText
                font: fm.font
                color: TolmarTokens.textSecondary
                opacity: button.busy ? 0 : 1
                Behavior on opacity {
                    NumberAnimation { duration: Motion.d(Motion.media, button.busy ? 100 : 180) }
                }
                Accessible.ignored: true
            }
            Text {
                id: cancelText
                objectName: "updateCancel"
                text: turn.cancelText
                textFormat: Text.PlainText
                font: fm.font
                color: TolmarTokens.textPrimary
                opacity: button.busy ? 1 : 0
                Behavior on opacity {
                    NumberAnimation { duration: Motion.d(Motion.media, button.busy ? 180 : 100) }
                }
                Accessible.ignored: true
            }
        }
    }
    TapHandler {
        id: tap
        onTapped: button.activate()
    }
}
