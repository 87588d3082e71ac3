import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Connect
import Harlix.Vpn.Actions
import Harlix.Settings
import Harlix.Speed
import Harlix.App.Shells
// Delegates and inline components here read the outer items by id.
// qmllint disable unqualified

// The home of the open app: three portrait pages over the floating bar, or the landscape shell
// for a wide window. Hidden pages keep their state but take no input and are not read out.
Item {
    id: view
    objectName: "dashboardView"

    readonly property alias dashboardState: dashboard
    property real pageFade: 1

    DashboardScreenState {
        id: dashboard
        size: Qt.size(view.width, view.height)
        presenter: presenter
        screen: view
        onPageSwitched: fade.restart()
    }

    SheetPresenter {
        id: presenter
        context: view
    }

    NumberAnimation {
        id: fade
        target: view
        property: "pageFade"
        from: 0
        to: 1
        duration: Motion.d(Motion.media, 280)
    }

    // The notices, the link intake and the heartbeat begin after the first frame.
    Connections {
        target: view.Window.window
        enabled: view.Window.window !== null
        function onFrameSwapped() {
            dashboard.firstFrameShown()
        }
    }

    // The back request once nothing inside took the key: Escape or the Back key.
    focus: true
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape || event.key === Qt.Key_Back) {
            if (dashboard.portrait) {
                dashboard.back()
                event.accepted = true
            }
        }
    }
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        enabled: dashboard.portrait
        onClicked: dashboard.back()
    }

    Loader {
        id: landscape
        anchors.fill: parent
        active: dashboard.landscapeShell
        sourceComponent: LandscapeShell {
            tv: dashboard.tv
        }
    }

    Loader {
        id: portrait
        anchors.fill: parent
        active: dashboard.portraitShell
        sourceComponent: Item {
            id: pages
            objectName: "portraitPages"

            LayoutMirroring.enabled: dashboard.rtl
            LayoutMirroring.childrenInherit: true

            Repeater {
                model: 3
                delegate: Item {
                    id: page
                    required property int index
                    readonly property var look: dashboard.pageLook(page.index, view.pageFade, dashboard.rtl)
                    objectName: "page_" + page.index
                    width: pages.width
                    height: pages.height
                    x: page.look.offsetX
                    opacity: page.look.opacity
                    visible: page.look.painted
                    enabled: page.look.active
                    Accessible.ignored: !page.look.active

                    // A page is made when first shown, then kept.
                    Loader {
                        anchors.fill: parent
                        active: dashboard.pagesMade[page.index]
                        sourceComponent: page.index === 0 ? connectPage : page.index === 1 ? settingsPage : speedPage
                    }
                }
            }

            Component {
                id: connectPage
                ConnectScreen {
                    id: connectScreen
                    desktop: false
                    ConnectScreenActions {
                        screen: connectScreen
                    }
                }
            }
            Component {
                id: settingsPage
                // The settings' Logs row pushes the logs page here; its back button and the
                // dashboard's back request pop it.
                StackView {
                    id: settingsStack
                    initialItem: SettingsScreen {}
                    Binding {
                        target: dashboard
                        property: "settingsDepth"
                        value: settingsStack.depth
                    }
                    Component.onDestruction: dashboard.settingsDepth = 1
                    Connections {
                        target: settingsStack.currentItem
                        ignoreUnknownSignals: true
                        function onBackRequested() { settingsStack.pop() }
                    }
                    Connections {
                        target: dashboard
                        function onSettingsPopRequested() { settingsStack.pop() }
                    }
                }
            }
            Component {
                id: speedPage
                SpeedScreen {
                    navPadding: true
                    showTitle: true
                }
            }

            FloatingNav {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                tabs: dashboard.barItems
                index: dashboard.barIndex
                rtl: dashboard.rtl
                onChose: position => dashboard.choose(position)
            }
        }
    }
}
