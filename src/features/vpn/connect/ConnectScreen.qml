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
    // The desktop form's list (null in portrait) and the box the shown form keeps for the selection bar.
    readonly property DesktopList desk: screen.desktop && form.item ? (form.item as ConnectDesktopForm).desk : null
    readonly property Item barSlot: !form.item ? null
        : screen.desktop ? (form.item as ConnectDesktopForm).barSlot : (form.item as ConnectPortraitForm).barSlot
    // The portrait page toolbar's box that holds the selection bar now (null for none), and the
    // page the host's actions put it in.
    readonly property Item toolbarSlot: !screen.desktop && form.item ? (form.item as ConnectPortraitForm).toolbarSlot : null
    property string barToolbarKey: ""
    // What the host lays over both forms: the actions' dialogs and the selection bar's wiring.
    default property alias layers: layers.data

    // The row and group actions the host's action layer opens.
    signal rowSheetRequested(string groupId, string uri, bool free, bool imported)
    signal rowMenuRequested(point at, string groupId, string uri, bool free, bool imported)
    signal pingRequested(string groupId, string uri)
    signal subPillPressed(int index)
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
        // The portrait form draws the state's header, made when the state starts.
        sourceComponent: screen.desktop ? desktopForm : connectState.header ? portraitForm : null
    }

    Item {
        id: layers
        objectName: "connectScreenLayers"
        anchors.fill: parent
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
            screenState: connectState
            barToolbarKey: screen.barToolbarKey
            onRowSheetRequested: (groupId, uri, free, imported) => screen.rowSheetRequested(groupId, uri, free, imported)
            onRowMenuRequested: (at, groupId, uri, free, imported) => screen.rowMenuRequested(at, groupId, uri, free, imported)
            onPingRequested: (groupId, uri) => screen.pingRequested(groupId, uri)
            onHeaderMenuRequested: (at, groupId) => screen.headerMenuRequested(at, groupId)
            onSubPillPressed: index => screen.subPillPressed(index)
            onAddRequested: connectState.addFromEmpty()
        }
        // qmllint enable unqualified
    }
}
