import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Shell
import Harlix.Vpn.Blocks
import Harlix.Vpn.Connect
// The list's C++ types live below the module's folder and its delegates read their rows by id,
// which the linter follows into neither.
// qmllint disable deferred-property-id

// One server row of the desktop list: a button read by its remark, with the host, the protocol,
// the latency and the "Manage" button inside. Clicks and keys go to the list, which
// decides what they do.
AbstractButton {
    id: row

    required property DesktopList desk
    property int index: -1
    readonly property string key: block ? block.key : ""
    readonly property string title: block ? block.title : ""
    readonly property string section: block ? block.section : ""
    readonly property string uri: block ? block.uri : ""
    readonly property string host: block ? block.host : ""
    readonly property string proto: block ? block.proto : ""
    readonly property int ping: block ? block.ping : -1
    readonly property bool pinging: block ? block.pinging : false
    readonly property bool dns: block ? block.dns : false
    readonly property bool selected: block ? block.selected : false
    readonly property bool connected: block ? block.connected : false
    readonly property bool ticked: block ? block.ticked : false
    readonly property bool selecting: block ? block.selecting : false
    readonly property bool free: block ? block.free : false
    readonly property int drag: block ? block.drag : -1
    // The model's block this row shows (a delegate's model object) and its row.
    property var block: null
    property shellChrome chrome: Shell.pointerChrome
    property ListView view: null

    readonly property real s: row.chrome.scale
    readonly property bool showMenu: !row.desk.pointer || row.hovered || row.activeFocus

    objectName: "drow:" + key
    width: parent ? parent.width : implicitWidth
    focus: true
    implicitHeight: row.desk.pointer ? 50 : 58
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    padding: 0

    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.selected: row.selected || row.ticked
    Accessible.focusable: true
    Accessible.onPressAction: row.desk.clickRow(row.key, 0)

    onActiveFocusChanged: if (activeFocus) row.desk.list.focusRow(row.key)

    // While its grip is dragged the row follows the pointer over its neighbours.
    transform: Translate { y: gripDrag.active ? gripDrag.translation.y : 0 }
    Binding {
        target: row.parent
        property: "z"
        value: gripDrag.active ? 10 : 0
        when: row.parent !== null
    }

    // Let go, the line under the dragged row's middle is where it goes; the list turns the two
    // lines into the group's move, or refuses.
    function dropBy(dy: real) {
        const holder = row.parent
        if (!holder || !row.view) return
        const target = row.view.indexAt(10, holder.y + holder.height / 2 + dy)
        if (target >= 0 && target !== row.index) row.desk.dropRow(row.index, target)
    }

    // The list's keys first: the button would take Space and Return itself.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            row.openMenuFromButton()
            event.accepted = true
            return
        }
        event.accepted = row.desk.pressKey(event.key, event.modifiers, event.text)
    }

    function openMenuFromButton() {
        if (manage.width <= 0 || !manage.visible) {
            row.desk.openRowMenu(Qt.point(-1, -1), row.key)
            return
        }
        const p = manage.mapToItem(null, manage.width / 2, manage.height)
        row.desk.openRowMenu(p, row.key)
    }

    background: Rectangle {
        x: 10
        y: 1
        width: row.width - 20
        height: row.height - 2
        radius: 12
        color: row.ticked ? Qt.rgba(TolmarTokens.accent.r, TolmarTokens.accent.g, TolmarTokens.accent.b, TolmarTokens.dark ? 0.2 : 0.16)
            : row.selected ? TolmarTokens.selectedFill
            : row.hovered ? Qt.rgba(TolmarTokens.textPrimary.r, TolmarTokens.textPrimary.g, TolmarTokens.textPrimary.b, TolmarTokens.dark ? 0.05 : 0.04)
            : "transparent"
        border.width: 1.5
        border.color: row.activeFocus && row.desk.pointer ? TolmarTokens.accent : "transparent"
        Behavior on color { ColorAnimation { duration: 180 } }
    }

    contentItem: Item {
        // Pointer clicks carry their modifiers and their point; a press and hold is the touch
        // selection.
        MouseArea {
            id: pointerArea
            anchors.fill: parent
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: Qt.ArrowCursor
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton) {
                    if (row.desk.pointer) {
                        const p = pointerArea.mapToItem(null, mouse.x, mouse.y)
                        row.desk.openRowMenu(p, row.key)
                    }
                    return
                }
                row.forceActiveFocus(Qt.MouseFocusReason)
                row.desk.clickRow(row.key, mouse.modifiers)
            }
            onPressAndHold: mouse => {
                if (!row.desk.pointer && mouse.button === Qt.LeftButton) row.desk.longPressRow(row.key)
            }
        }

        // The reorder grip, over the lead, in groups whose order is the user's.
        Item {
            id: grip
            objectName: "rowGrip"
            x: 10
            z: 1
            width: 34
            height: parent.height
            visible: row.drag >= 0 && !row.selecting
            property real lastDy: 0
            Text {
                anchors.centerIn: parent
                visible: gripDrag.active || row.hovered || !row.desk.pointer
                text: "\u2261"
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: TolmarTokens.textFaint
                Accessible.ignored: true
            }
            DragHandler {
                id: gripDrag
                target: null
                xAxis.enabled: false
                // No new drag while a move is still being stored: its places count on the old order.
                enabled: grip.visible && !row.desk.reordering
                // The list under the row does not take the drag over once it has started.
                grabPermissions: PointerHandler.CanTakeOverFromAnything
                onTranslationChanged: if (active) grip.lastDy = translation.y
                onActiveChanged: {
                    if (active) {
                        grip.lastDy = 0
                        row.forceActiveFocus(Qt.MouseFocusReason)
                    } else {
                        row.dropBy(grip.lastDy)
                    }
                }
            }
        }

        Item {
            id: lead
            objectName: "rowLead"
            x: 10
            width: 34
            height: parent.height

            Rectangle {
                anchors.centerIn: parent
                visible: row.selecting
                width: 18
                height: 18
                radius: 9
                color: row.ticked ? TolmarTokens.accent : "transparent"
                border.width: row.ticked ? 0 : 1.5
                border.color: TolmarTokens.textFaint
            }
            Dot {
                anchors.centerIn: parent
                visible: !row.selecting && row.connected && !(grip.visible && row.hovered)
                size: 8
                color: TolmarTokens.pingGood
            }
        }

        Column {
            anchors.left: lead.right
            anchors.right: protoText.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            Text {
                objectName: "rowTitle"
                width: parent.width
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: TolmarTokens.textPrimary
                font.pixelSize: 14 * row.s
                font.weight: row.selected || row.connected ? Font.Bold : Font.Medium
                Accessible.ignored: true
            }
            Text {
                objectName: "rowHost"
                width: parent.width
                visible: !row.free && row.host !== ""
                text: row.dns ? row.desk.t("dnsOnly", row.desk.textsRevision) + " \u00B7 " + row.host : row.host
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: row.dns ? (TolmarTokens.dark ? "#FBBF24" : "#854D0E")
                    : row.selected ? TolmarTokens.textSecondary : TolmarTokens.textFaint
                font.pixelSize: 12 * row.s
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            id: protoText
            objectName: "rowProto"
            anchors.right: pingText.left
            anchors.verticalCenter: parent.verticalCenter
            width: row.proto !== "" ? 104 * row.s : 0
            visible: row.proto !== ""
            text: row.proto
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: TolmarTokens.textSecondary
            font.pixelSize: 12.5 * row.s
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: pingText
            objectName: "rowPing"
            anchors.right: manage.left
            anchors.verticalCenter: parent.verticalCenter
            width: 64 * row.s
            horizontalAlignment: Text.AlignRight
            text: row.pinging ? "\u2026" : row.ping >= 0 ? row.ping + " ms" : "\u2013"
            textFormat: Text.PlainText
            color: row.ping >= 0 ? TolmarTokens.pingGood : TolmarTokens.textFaint
            font.pixelSize: 12.5 * row.s
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ShellIconButton {
            id: manage
            objectName: "rowManage"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: row.desk.pointer ? 30 : 44
            chrome: row.chrome
            tooltip: row.desk.t("manage", row.desk.textsRevision)
            color: TolmarTokens.textSecondary
            focusPolicy: Qt.NoFocus
            opacity: row.showMenu ? 1 : 0
            enabled: row.showMenu
            Behavior on opacity { NumberAnimation { duration: 180 } }
            onTap: row.openMenuFromButton()
            Text {
                anchors.centerIn: parent
                text: "\u22EE"
                color: TolmarTokens.textSecondary
                font.pixelSize: 16
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
        }
    }
}
