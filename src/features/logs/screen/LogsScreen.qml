import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Shell
import Harlix.Logs

// The logs view: the verbose card with its reconnect row, the source and level filters, and a
// card of the action row over the lines. Its state decides everything it shows.
Item {
    id: screen
    objectName: "logsScreen"

    property shellChrome chrome: Shell.touchChrome
    // False while the view sits on a hidden page or pane: the engine's log is then detached.
    property bool live: true
    property LogsScreenState logsState: LogsScreenState {}

    readonly property int fadeMs: Motion.d(Motion.media, 180)
    function tr(key: string): string {
        return Surfaces.tr(key, screen.logsState.locale)
    }

    Binding {
        target: screen.logsState
        property: "active"
        value: screen.live && screen.visible
    }
    Connections {
        target: screen.logsState
        function onToast(key: string, text: string, error: bool) {
            TolmarToast.show(screen, text, { icon: error ? "\u26A0" : "" })
        }
    }

    LayoutMirroring.enabled: logsState.rightToLeft
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Pane
    Accessible.name: tr("navLogs")

    Column {
        id: top
        x: 16
        y: 16
        width: screen.width - 32
        spacing: 12

        GlassCard {
            width: parent.width
            height: verboseRow.implicitHeight + 24
            padding: 12
            Item {
                id: verboseRow
                width: parent.width
                implicitHeight: Math.max(verboseTexts.implicitHeight, verboseSwitch.implicitHeight)
                Text {
                    id: verboseIcon
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: "\u{1F50D}"
                    color: TolmarTokens.accentInk
                    font.pixelSize: 20
                    Accessible.ignored: true
                }
                Column {
                    id: verboseTexts
                    anchors.left: verboseIcon.right
                    anchors.leftMargin: 12
                    anchors.right: verboseSwitch.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        text: screen.tr("logsVerbose")
                        textFormat: Text.PlainText
                        color: TolmarTokens.textPrimary
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        wrapMode: Text.WordWrap
                    }
                    Text {
                        width: parent.width
                        text: screen.tr("logsVerboseSub")
                        textFormat: Text.PlainText
                        color: TolmarTokens.textSecondary
                        font.pixelSize: 12
                        wrapMode: Text.WordWrap
                    }
                }
                Switch {
                    id: verboseSwitch
                    objectName: "logsVerboseSwitch"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    checked: screen.logsState.verbose
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: screen.tr("logsVerbose")
                    Accessible.description: screen.tr("logsVerboseSub")
                    Accessible.checkable: true
                    Accessible.checked: checked
                    Accessible.onPressAction: screen.logsState.setVerbose(!screen.logsState.verbose)
                    onToggled: screen.logsState.setVerbose(checked)
                }
            }
        }

        Item {
            id: reconnectRow
            width: parent.width
            readonly property bool shown: screen.logsState.reconnectShown
            height: shown ? reconnectButton.implicitHeight : 0
            clip: true
            visible: height > 0
            Behavior on height { NumberAnimation { duration: Motion.d(Motion.media, 340); easing.type: Easing.OutCubic } }
            AbstractButton {
                id: reconnectButton
                objectName: "logsReconnectButton"
                anchors.right: parent.right
                padding: 10
                enabled: screen.logsState.reconnectEnabled
                text: "\u21BB " + screen.tr("logsReconnectNow")
                Accessible.role: Accessible.Button
                Accessible.name: screen.tr("logsReconnectNow")
                Accessible.onPressAction: if (enabled) screen.logsState.reconnectNow()
                onClicked: screen.logsState.reconnectNow()
                contentItem: Text {
                    text: reconnectButton.text
                    textFormat: Text.PlainText
                    color: reconnectButton.enabled ? TolmarTokens.accentInk : TolmarTokens.textFaint
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
                background: Item {}
            }
        }

        Flow {
            width: parent.width
            spacing: 8
            ShellSegmented {
                objectName: "logsSourceFilter"
                chrome: screen.chrome
                accessibleName: screen.tr("logsAll")
                value: screen.logsState.source
                options: [
                    { value: "all", label: screen.tr("logsAll") },
                    { value: "app", label: screen.tr("logsApp") },
                    { value: "core", label: screen.tr("logsCore") }
                ]
                onChanged: value => screen.logsState.setSource(value)
            }
            ShellSegmented {
                objectName: "logsLevelFilter"
                chrome: screen.chrome
                accessibleName: screen.tr("logLevelInfo")
                value: screen.logsState.level
                options: [
                    { value: "error", label: screen.tr("logLevelError") },
                    { value: "warn", label: screen.tr("logLevelWarn") },
                    { value: "info", label: screen.tr("logLevelInfo") }
                ]
                onChanged: value => screen.logsState.setLevel(value)
            }
        }
    }

    GlassCard {
        id: linesCard
        anchors.top: top.bottom
        anchors.topMargin: 12
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        padding: 8

        Item {
            id: actions
            width: parent.width
            height: screen.chrome.controlHeight
            Text {
                objectName: "logsCount"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: String(screen.logsState.count)
                textFormat: Text.PlainText
                color: TolmarTokens.textFaint
                font.pixelSize: 13
                LayoutMirroring.enabled: false
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                LogsActionButton {
                    objectName: "logsPauseButton"
                    chrome: screen.chrome
                    glyph: screen.logsState.frozen ? "\u25B6" : "\u23F8"
                    tooltip: screen.tr(screen.logsState.frozen ? "logsFollow" : "logsPause")
                    onTap: screen.logsState.togglePause()
                }
                LogsActionButton {
                    objectName: "logsCopyButton"
                    chrome: screen.chrome
                    glyph: "\u29C9"
                    tooltip: screen.tr("logsCopy")
                    enabled: screen.logsState.copyEnabled
                    onTap: screen.logsState.copy()
                }
                LogsActionButton {
                    objectName: "logsSaveButton"
                    chrome: screen.chrome
                    glyph: "\u2B07"
                    tooltip: screen.tr("logsSave")
                    enabled: screen.logsState.copyEnabled
                    onTap: screen.logsState.save()
                }
                LogsActionButton {
                    objectName: "logsClearButton"
                    chrome: screen.chrome
                    glyph: "\u2715"
                    tooltip: screen.tr("logsClear")
                    enabled: screen.logsState.clearEnabled
                    onTap: screen.logsState.clear()
                }
            }
        }
        Rectangle {
            id: hairline
            anchors.top: actions.bottom
            width: parent.width
            height: 1
            color: TolmarTokens.hairline
        }
        Item {
            anchors.top: hairline.bottom
            anchors.topMargin: 4
            width: parent.width
            height: linesCard.height - linesCard.topPadding - linesCard.bottomPadding - actions.height - 5

            Text {
                objectName: "logsEmpty"
                anchors.centerIn: parent
                width: parent.width - 32
                opacity: screen.logsState.empty ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: screen.fadeMs } }
                text: screen.tr("logsEmpty")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                color: TolmarTokens.textSecondary
                font.pixelSize: 14
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !screen.logsState.empty
            }
            LogLinesView {
                objectName: "logsLines"
                anchors.fill: parent
                opacity: screen.logsState.empty ? 0 : 1
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: screen.fadeMs } }
                lines: screen.logsState.lines
                onHeld: row => screen.logsState.copyLine(row)
            }
        }
    }
}
