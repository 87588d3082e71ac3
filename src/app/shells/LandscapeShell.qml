import QtQuick
import QtQml
import Harlix.Design
import Harlix.Shell
import Harlix.Vpn.Connect
import Harlix.Vpn.Actions
import Harlix.Settings
import Harlix.Logs
import Harlix.Speed
import Harlix.Tv
import Harlix.App.Column
import Harlix.App.Shells
// Delegates and inline components here read the outer items by id.
// qmllint disable unqualified

// The two-pane window: the control column on the start side, a hairline, and the right pane that
// shows one destination. Hidden panes keep their state but take no input and are not read out;
// the phone pairing pane exists only while shown.
Item {
    id: shell
    objectName: "landscapeShell"
    required property bool tv

    readonly property alias shellState: shellState
    readonly property shellChrome chrome: shellState.chrome
    property real paneFade: 1

    LayoutMirroring.enabled: shellState.rtl
    LayoutMirroring.childrenInherit: true

    // A remote's focus is drawn wherever it is, for the rest of the process.
    FocusShownAlways {
        item: shell
        remote: shell.tv
    }

    LandscapeShellState {
        id: shellState
        tv: shell.tv
        onDestSwitched: fade.restart()
    }

    NumberAnimation {
        id: fade
        target: shell
        property: "paneFade"
        from: 0
        to: 1
        duration: Motion.d(Motion.media, 200)
        easing.type: Easing.OutCubic
    }

    Instantiator {
        model: shellState.shortcuts
        delegate: Shortcut {
            required property string keySequence
            sequence: keySequence
            autoRepeat: true
            context: Qt.WindowShortcut
            onActivated: shellState.trigger(keySequence)
        }
    }

    Item {
        id: column
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: shellState.columnWidth(shell.width)

        ShellColumnHeader {
            id: columnHeader
            objectName: "columnHeader"
            width: parent.width
            chrome: shell.chrome
            remote: shell.tv
            buttons: shellState.headerButtons
            onGo: dest => shellState.toggle(dest)
        }
        ControlColumn {
            anchors.top: columnHeader.bottom
            anchors.bottom: parent.bottom
            width: parent.width
            chrome: shell.chrome
        }
    }

    Rectangle {
        id: line
        anchors.left: column.right
        width: 1
        height: parent.height
        color: TolmarTokens.hairline
    }

    Rectangle {
        id: right
        objectName: "rightPane"
        anchors.left: line.right
        anchors.right: parent.right
        height: parent.height
        color: Shell.paneColor

        Repeater {
            // The five panes' rows stay while their fields change, so that no pane is made anew.
            model: shellState.panes
            delegate: Item {
                id: slot
                required property int index
                required property string dest
                required property string title
                required property real maxWidth
                required property bool live
                readonly property bool shown: slot.index === shellState.destIndex
                objectName: "pane_" + slot.dest
                anchors.fill: parent
                visible: slot.shown
                enabled: slot.shown
                opacity: slot.shown ? shell.paneFade : 1
                Accessible.ignored: !slot.shown

                // A pane is made when first shown, then kept.
                Loader {
                    anchors.fill: parent
                    active: slot.live
                    sourceComponent: slot.index === 0 ? connectPane : framedPane
                }

                Component {
                    id: connectPane
                    ConnectScreen {
                        id: connectScreen
                        desktop: true
                        chrome: shell.chrome
                        ConnectScreenActions {
                            screen: connectScreen
                        }
                    }
                }
                Component {
                    id: tvPane
                    TvPairPanel {
                        onGoConnect: shellState.go("connect")
                    }
                }
                Component {
                    id: settingsPane
                    // The Logs row opens the logs pane beside it.
                    SettingsScreen {
                        chrome: shell.chrome
                        onLogsRequested: shellState.go("logs")
                    }
                }
                Component {
                    id: logsPane
                    LogsScreen {
                        chrome: shell.chrome
                        live: slot.shown
                    }
                }
                Component {
                    id: speedPane
                    SpeedScreen {
                        shown: slot.shown
                    }
                }
                Component {
                    id: framedPane
                    PaneWithHeader {
                        chrome: shell.chrome
                        remote: shell.tv
                        title: slot.title
                        maxWidth: slot.maxWidth
                        backLabel: shellState.text("shellBack", true)
                        onBack: shellState.go("connect")
                        Loader {
                            anchors.fill: parent
                            sourceComponent: slot.dest === "tv" ? tvPane
                                : slot.dest === "settings" ? settingsPane
                                : slot.dest === "logs" ? logsPane : speedPane
                        }
                    }
                }
            }
        }
    }
}
