import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Editor
import Harlix.Tv

// The TV's pairing panel: the square (QR, spinner, offer or check) and the texts beside it from
// 720 px, above them when narrower. Everything shown comes from the state.
Item {
    id: panel
    objectName: "tvPairPanel"

    signal goConnect

    readonly property alias pairState: pairState
    readonly property real s: pairState.scale
    readonly property bool done: pairState.phaseName === "done"
    readonly property bool offering: pairState.phaseName === "confirm"

    TvPairPanelState {
        id: pairState
        paneWidth: panel.width
        paneHeight: panel.height
        onGoConnectRequested: panel.goConnect()
        onFocusPrimaryRequested: focusSoon.restart()
    }

    // After the next frame: the buttons exist and are visible by then.
    Timer {
        id: focusSoon
        interval: 0
        onTriggered: primary.forceActiveFocus()
    }

    Flickable {
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.height + 64 * panel.s
        clip: true

        Grid {
            id: body
            x: Math.max(32 * panel.s, (parent.width - width) / 2)
            y: 32 * panel.s
            columns: pairState.sideBySide ? 2 : 1
            columnSpacing: 32 * panel.s
            rowSpacing: 24 * panel.s
            // The square comes first: above the texts when narrow, on the end side beside them
            // (layout mirroring turns this round for right-to-left languages).
            layoutDirection: pairState.sideBySide ? Qt.RightToLeft : Qt.LeftToRight
            flow: Grid.LeftToRight
            width: Math.min(1000, panel.width - 64 * panel.s)

            Rectangle {
                id: square
                objectName: "tvPairSquare"
                width: 240 * panel.s + 32
                height: width
                radius: 18
                color: panel.done ? TolmarTokens.surface : "white"
                Accessible.role: Accessible.Graphic
                Accessible.name: pairState.shortUrl !== "" ? pairState.shortUrl : pairState.title

                Item {
                    id: content
                    anchors.fill: parent
                    anchors.margins: 16
                    property string key: pairState.squareKey
                    onKeyChanged: fade.restart()

                    SequentialAnimation {
                        id: fade
                        NumberAnimation { target: content; property: "opacity"; from: 0.0; to: 1.0; duration: 340 }
                    }

                    QrCodeItem {
                        objectName: "tvPairQr"
                        anchors.fill: parent
                        visible: pairState.square === "qr"
                        text: pairState.qrText
                        border: 0
                        Accessible.ignored: true
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        visible: pairState.square === "spinner"
                        running: visible
                        Accessible.ignored: true
                    }
                    Label {
                        anchors.centerIn: parent
                        visible: pairState.square === "check" || pairState.square === "offer"
                        text: pairState.square === "check" ? "\u2714" : "\u2B07"
                        font.pixelSize: 0.4 * 240 * panel.s
                        color: pairState.square === "check" ? TolmarTokens.successTone : TolmarTokens.accent
                        Accessible.ignored: true
                    }
                }
            }

            Column {
                id: texts
                width: pairState.sideBySide ? body.width - square.width - body.columnSpacing : body.width
                spacing: 12 * panel.s

                Label {
                    objectName: "tvPairTitle"
                    width: parent.width
                    text: pairState.title
                    font.pixelSize: 30 * panel.s
                    font.bold: true
                    wrapMode: Text.Wrap
                    color: TolmarTokens.textPrimary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Label {
                    objectName: "tvPairLead"
                    visible: text !== ""
                    width: parent.width
                    text: pairState.lead
                    font.pixelSize: 17 * panel.s
                    wrapMode: Text.Wrap
                    color: TolmarTokens.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Label {
                    objectName: "tvPairOrCode"
                    visible: text !== ""
                    width: parent.width
                    text: pairState.orCodeText
                    font.pixelSize: 15 * panel.s
                    wrapMode: Text.Wrap
                    color: TolmarTokens.textFaint
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Label {
                    objectName: "tvPairShort"
                    visible: pairState.orCodeText !== ""
                    text: "\u2066" + pairState.shortUrl + "\u2069"
                    textFormat: Text.PlainText
                    font.pixelSize: 17 * panel.s
                    font.bold: true
                    color: TolmarTokens.textPrimary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: pairState.shortUrl
                }
                Label {
                    objectName: "tvPairCode"
                    visible: pairState.orCodeText !== ""
                    text: "\u2066" + pairState.code + "\u2069"
                    textFormat: Text.PlainText
                    font.pixelSize: 54 * panel.s
                    font.bold: true
                    font.letterSpacing: 6 * panel.s
                    color: TolmarTokens.accent
                    Accessible.role: Accessible.StaticText
                    Accessible.name: pairState.code
                }
                Label {
                    objectName: "tvPairName"
                    visible: pairState.name !== ""
                    width: parent.width
                    text: pairState.nameShown
                    textFormat: Text.PlainText
                    font.pixelSize: 20 * panel.s
                    font.bold: true
                    wrapMode: Text.Wrap
                    color: TolmarTokens.textPrimary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: pairState.name
                }
                Label {
                    objectName: "tvPairFrom"
                    visible: text !== ""
                    width: parent.width
                    text: pairState.from
                    textFormat: Text.PlainText
                    font.pixelSize: 15 * panel.s
                    color: TolmarTokens.textSecondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Row {
                    spacing: 8 * panel.s
                    visible: pairState.busy || pairState.status !== ""
                    BusyIndicator {
                        visible: pairState.busy
                        running: visible
                        width: 20 * panel.s
                        height: 20 * panel.s
                        Accessible.ignored: true
                    }
                    Label {
                        objectName: "tvPairStatus"
                        width: texts.width - 28 * panel.s
                        text: pairState.status
                        textFormat: Text.PlainText
                        font.pixelSize: 15 * panel.s
                        wrapMode: Text.Wrap
                        color: TolmarTokens.textSecondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Row {
                    spacing: 12 * panel.s
                    visible: pairState.buttons.length === 2
                    Button {
                        id: primary
                        objectName: "tvPairPrimary"
                        text: pairState.buttons.length === 2 ? pairState.buttons[0] : ""
                        highlighted: true
                        font.pixelSize: 16 * panel.s
                        onClicked: panel.offering ? pairState.acceptOffer() : pairState.goConnect()
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: primary.clicked()
                    }
                    Button {
                        id: secondary
                        objectName: "tvPairSecondary"
                        text: pairState.buttons.length === 2 ? pairState.buttons[1] : ""
                        flat: true
                        font.pixelSize: 16 * panel.s
                        onClicked: panel.offering ? pairState.declineOffer() : pairState.again()
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: secondary.clicked()
                    }
                }
            }

        }
    }
}
