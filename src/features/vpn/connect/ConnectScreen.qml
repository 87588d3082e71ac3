import QtQuick
import Harlix.Design
import Harlix.Shell
import Harlix.Vpn.Connect

// The connect screen: one state, drawn by the desktop form in the landscape shell and by the
// portrait form on the dashboard.
Item {
    id: screen
    objectName: "connectScreen"

    required property bool desktop
    // The landscape shell's chrome; none on the dashboard.
    property var chrome: null
    readonly property alias screenState: connectState

    // The desktop list's asks of whoever shows the row and group actions.
    signal rowMenuRequested(point at, string groupId, string uri, bool free, bool imported)
    signal headerMenuRequested(point at, string groupId)
    signal addMenuRunRequested(int n)
    signal deleteRequested(string groupId, string uri)

    ConnectScreenState {
        id: connectState
        desktop: screen.desktop
        onToastRequested: (key, text, durationMs, icon) => TolmarToast.show(screen, text, {
            duration: durationMs,
            icon: icon === "error" ? "\u26A0" : ""
        })
    }

    Loader {
        id: form
        anchors.fill: parent
        sourceComponent: screen.desktop ? desktopForm : portraitForm
    }

    Component {
        id: desktopForm
        // qmllint disable unqualified
        ConnectDesktopForm {
            screenState: connectState
            chrome: screen.chrome ? screen.chrome : Shell.pointerChrome
            onRowMenuRequested: (at, groupId, uri, free, imported) => screen.rowMenuRequested(at, groupId, uri, free, imported)
            onHeaderMenuRequested: (at, groupId) => screen.headerMenuRequested(at, groupId)
            onAddMenuRunRequested: n => screen.addMenuRunRequested(n)
            onDeleteRequested: (groupId, uri) => screen.deleteRequested(groupId, uri)
        }
        // qmllint enable unqualified
    }

    Component {
        id: portraitForm
        // qmllint disable unqualified
        ConnectPortraitForm {
            pages: connectState.pages
            orbLabel: connectState.orbLabel
            onOrbTapped: connectState.tapOrb()
            onRowTapped: (groupId, uri) => connectState.tapRow(groupId, uri)
            onRowActivated: (groupId, uri) => connectState.activateRow(groupId, uri)
            onInfoTapped: (groupId, uri) => connectState.tapRow(groupId, uri)
            onAutoTapped: groupId => connectState.tapAuto(groupId)
            onBetterServerTapped: groupId => connectState.connectBest(groupId)
            onSectionToggled: key => connectState.toggleCollapsed(key)
            onPointerDown: connectState.pointerDown()
            onPointerUp: connectState.pointerUp()
            onScrollStarted: connectState.scrollStarted()
            onScrollEnded: connectState.scrollEnded()
        }
        // qmllint enable unqualified
    }
}
