import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Actions

// A pop-up menu at a point: one item per entry of its model (named by its label, danger in its
// description, danger entries in red). Opened by openAt or by the host's menu requests, which it
// answers with the chosen index or, when it closes without a choice, a dismissal.
Menu {
    id: menu
    objectName: "pointerMenu"

    // An ActionDialogHost whose menu requests it shows; may stay null for a menu of one's own.
    property var host: null
    readonly property PointerMenuModel entries: PointerMenuModel {}
    property int requestId: -1

    // Also for a menu opened without a host.
    signal chosen(string key, int index)

    // `x`, `y` in window coordinates.
    function openAt(x: real, y: real) {
        const p = menu.parent ? menu.parent.mapFromItem(null, x, y) : Qt.point(x, y)
        menu.popup(p.x, p.y)
    }
    function pick(index: int) {
        const id = menu.requestId
        menu.requestId = -1
        menu.chosen(menu.entries.keyAt(index), index)
        if (id >= 0 && menu.host) menu.host.answerMenu(id, index)
    }
    function dismissPending() {
        const id = menu.requestId
        if (id < 0) return
        menu.requestId = -1
        if (menu.host) menu.host.answerMenu(id, -1)
    }

    Connections {
        target: menu.host
        enabled: menu.host !== null
        function onMenuRequested(id: int, at: point, entries: var) {
            menu.dismissPending()
            menu.entries.setList(entries)
            menu.requestId = id
            menu.openAt(at.x, at.y)
        }
        function onClosed(id: int) {
            if (id === menu.requestId) {
                menu.requestId = -1
                menu.close()
            }
        }
    }

    // A choice's trigger may come after the close: the dismissal waits a turn.
    onClosed: dismissLater.restart()
    Timer {
        id: dismissLater
        interval: 0
        onTriggered: menu.dismissPending()
    }

    modal: false
    padding: 4
    background: Rectangle {
        implicitWidth: 200
        radius: 10
        border.width: 1
        border.color: TolmarTokens.hairline
        color: TolmarTokens.dark ? Qt.tint(TolmarTokens.surface, Qt.rgba(1, 1, 1, 0.06)) : "white"
    }

    Instantiator {
        model: menu.entries
        // qmllint disable
        delegate: MenuItem {
            id: item
            required property string key
            required property string label
            required property bool danger
            required property int index
            objectName: "menu_" + key
            text: label
            height: 36
            font.pixelSize: 13
            // A delegate going with a model reset still evaluates once without its menu.
            readonly property color ink: danger && menu ? menu.entries.dangerColor : TolmarTokens.textPrimary
            palette.windowText: ink
            palette.text: ink
            Accessible.role: Accessible.Button
            Accessible.name: label
            Accessible.description: danger ? "danger" : ""
            Accessible.onPressAction: item.triggered()
            onTriggered: menu.pick(item.index)
        }
        onObjectAdded: (index, object) => menu.insertItem(index, object)
        onObjectRemoved: (index, object) => menu.removeItem(object)
    }
}
