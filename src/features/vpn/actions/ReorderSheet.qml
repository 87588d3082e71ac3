import QtQuick
import QtQuick.Controls
import Harlix.Design

// The reorder sheet: the store's order as lines with a grip to drag and "Move up" and "Move
// down" (disabled at the ends); every move is stored at once, so closing needs no save. Opens for
// each request of the host.
Dialog {
    id: sheet
    objectName: "reorderSheet"
    // The ActionDialogHost whose requests it shows.
    required property var host
    property int requestId: -1
    property var model: null
    property string language: Qt.uiLanguage.length > 0 ? Qt.uiLanguage : Qt.locale().name

    modal: true
    anchors.centerIn: parent
    width: Math.min(420, parent ? parent.width - 24 : 420)
    height: Math.min(implicitHeight, parent ? parent.height * 0.8 : implicitHeight)
    padding: 12

    Connections {
        target: sheet.host
        function onSortRequested(id: int, model: var) {
            sheet.requestId = id
            sheet.model = model
            sheet.title = model.title
            sheet.open()
        }
    }
    onClosed: {
        const id = requestId
        requestId = -1
        model = null
        if (id >= 0) host.closeSort(id)
    }

    background: Rectangle {
        color: TolmarTokens.surface
        radius: 16
    }
    header: Text {
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        padding: 12
        bottomPadding: 8
        horizontalAlignment: Text.AlignHCenter
        text: sheet.title
        textFormat: Text.PlainText
        font.pixelSize: 15
        font.weight: Font.Bold
        color: TolmarTokens.textPrimary
    }
    ListView {
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        objectName: "reorderList"
        anchors.fill: parent
        clip: true
        implicitWidth: 396
        implicitHeight: count * 44  // the lines are 44 high
        model: sheet.model
        // qmllint disable unqualified
        delegate: Item {
            id: line
            required property int index
            required property string itemId
            required property string label
            required property bool canMoveUp
            required property bool canMoveDown
            // How far the grip has carried the line; on release it lands that many lines away.
            property real dragY: 0
            objectName: "sort_" + itemId
            width: ListView.view.width
            height: 44
            z: grip.active ? 2 : 0
            Accessible.role: Accessible.ListItem
            Accessible.name: label

            Rectangle {
                id: face
                width: parent.width
                height: parent.height
                y: line.dragY
                radius: 10
                color: grip.active ? TolmarTokens.surfaceLow : "transparent"
                Text {
                    id: handle
                    objectName: "grip_" + line.itemId
                    width: 28
                    height: parent.height
                    anchors.left: parent.left
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: "\u2261"
                    font.pixelSize: 18
                    color: TolmarTokens.textFaint
                    Accessible.ignored: true
                    MouseArea {
                        id: grip
                        readonly property bool active: pressed
                        property real startY: 0
                        anchors.fill: parent
                        // The list must not take the drag over for a flick.
                        preventStealing: true
                        function listY(mouse) {
                            return mapToItem(line.ListView.view, mouse.x, mouse.y).y
                        }
                        onPressed: mouse => startY = listY(mouse)
                        onPositionChanged: mouse => line.dragY = listY(mouse) - startY
                        onCanceled: line.dragY = 0
                        onReleased: {
                            const from = line.index
                            const last = line.ListView.view.count - 1
                            const to = Math.max(0, Math.min(last, from + Math.round(line.dragY / line.height)))
                            line.dragY = 0
                            if (to !== from) sheet.model.drop(from, to)
                        }
                    }
                }
                Text {
                    anchors.left: handle.right
                    anchors.right: buttons.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.label
                    textFormat: Text.PlainText
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                    color: TolmarTokens.textPrimary
                }
                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    Button {
                        objectName: "moveUp_" + line.itemId
                        flat: true
                        text: "\u2191"
                        enabled: line.canMoveUp
                        Accessible.name: Surfaces.tr("moveUp", sheet.language)
                        Accessible.onPressAction: sheet.model.moveUp(line.index)
                        onClicked: sheet.model.moveUp(line.index)
                    }
                    Button {
                        objectName: "moveDown_" + line.itemId
                        flat: true
                        text: "\u2193"
                        enabled: line.canMoveDown
                        Accessible.name: Surfaces.tr("moveDown", sheet.language)
                        Accessible.onPressAction: sheet.model.moveDown(line.index)
                        onClicked: sheet.model.moveDown(line.index)
                    }
                }
            }
        }
    }
}
