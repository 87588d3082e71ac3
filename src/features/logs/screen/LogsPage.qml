import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Shell
import Harlix.Logs

// The logs as a page of the settings' stack: an app bar titled Logs over a LogsScreen in the
// touch chrome, on the app's backdrop.
TolmarPage {
    id: page
    objectName: "logsPage"
    property bool live: true
    readonly property alias logsState: logs.logsState
    // The host's back request; the page only offers it.
    signal backRequested()

    Accessible.role: Accessible.Pane
    Accessible.name: Surfaces.tr("navLogs", logs.logsState.locale)

    Item {
        id: bar
        width: page.width
        height: 56
        LayoutMirroring.enabled: logs.logsState.rightToLeft
        LayoutMirroring.childrenInherit: true
        AbstractButton {
            id: back
            objectName: "logsPageBack"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            text: Surfaces.tr("onbBack", logs.logsState.locale)
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: page.backRequested()
            onClicked: page.backRequested()
            contentItem: Text {
                text: logs.logsState.rightToLeft ? "\u2192" : "\u2190"
                color: TolmarTokens.textPrimary
                font.pixelSize: 20
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            background: Item {}
        }
        Text {
            anchors.left: back.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: Surfaces.tr("navLogs", logs.logsState.locale)
            textFormat: Text.PlainText
            color: TolmarTokens.textPrimary
            font.pixelSize: 18
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
    LogsScreen {
        id: logs
        anchors.top: bar.bottom
        width: page.width
        height: page.height - bar.height
        live: page.live
        chrome: Shell.touchChrome
    }
}
