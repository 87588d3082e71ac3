import QtQuick
import Harlix.Vpn.Actions
import Harlix.Vpn.Connect

// The connect screen's actions over either form: the screen's requests go to the router, the
// selection bar sits in the form's box for it, and the dialogs lie over the whole screen. Put it
// inside the ConnectScreen it serves.
Item {
    id: host
    objectName: "connectScreenActions"

    required property ConnectScreen screen
    // False when the shell shows Send to TV itself (it listens to actions.sendToTvRequested).
    property bool sendToTvHere: true
    readonly property alias actions: acts
    readonly property alias router: router

    anchors.fill: parent

    ScreenActions {
        id: acts
        screen: host.screen.screenState
    }

    ActionRouter {
        id: router
        actions: acts
        desk: host.screen.desk
    }

    Connections {
        target: host.screen
        function onRowSheetRequested(groupId: string, uri: string, free: bool, imported: bool) {
            router.rowSheet(groupId, uri, free, imported)
        }
        function onRowMenuRequested(at: point, groupId: string, uri: string, free: bool, imported: bool) {
            router.rowMenu(at, groupId, uri, free, imported)
        }
        function onPingRequested(groupId: string, uri: string) {
            router.ping(groupId, uri)
        }
        function onSubPillPressed(index: int) {
            router.subPill(index)
        }
        function onHeaderMenuRequested(at: point, groupId: string) {
            router.headerMenu(at, groupId)
        }
    }

    Binding {
        target: host.screen
        property: "barToolbarKey"
        value: router.toolbarKey
    }

    SelectionBar {
        id: bar
        // In the form's sticky box while it shows the bar, else in the shown page's toolbar.
        parent: !router.barSticky && router.toolbarKey !== "" && host.screen.toolbarSlot ? host.screen.toolbarSlot
            : host.screen.barSlot ? host.screen.barSlot : host
        // The portrait sticky box is as high as what it holds; the desktop's is laid out already.
        x: host.screen.desktop ? 0 : 16
        width: parent ? parent.width - 2 * x : 0
        height: host.screen.desktop && parent ? parent.height : 44
        visible: router.barShown
        countText: router.barText
        buttons: router.barButtons
        onPressed: key => router.barButton(key)
    }

    ActionDialogsLayer {
        anchors.fill: parent
        actions: acts
        sendToTvHere: host.sendToTvHere
    }
}
