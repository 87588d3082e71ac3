import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks

// The round ping button of a group header and of the selection bar: a refresh mark that turns
// while the measurement runs and completes its turn before it rests; a tap while busy cancels.
Item {
    id: button
    property bool busy: false
    signal ping()
    signal cancel()

    implicitWidth: 36
    implicitHeight: 36

    Accessible.role: Accessible.Button
    Accessible.name: busy ? turn.cancelText : turn.pingText
    Accessible.onPressAction: button.activate()

    function activate() {
        if (button.busy) button.cancel()
        else button.ping()
    }

    GroupButtonTurn {
        id: turn
        busy: button.busy
        round: true
    }

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: TolmarTokens.textPrimary
        opacity: tap.pressed ? 0.08 : 0
        Accessible.ignored: true
    }
    Text {
        objectName: "groupPingIcon"
        anchors.centerIn: parent
        text: "\u21BB"
        textFormat: Text.PlainText
        font.pixelSize: 18
        rotation: turn.turn * 360
        color: button.busy ? TolmarTokens.accentInk : TolmarTokens.textSecondary
        Accessible.ignored: true
    }
    TapHandler {
        id: tap
        onTapped: button.activate()
    }
}
