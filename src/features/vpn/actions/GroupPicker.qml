import QtQuick
import QtQuick.Controls
import Harlix.Design

// The import-group picker: "Ungrouped", the groups in the store's order, "New group". A tap
// answers the line's value (the empty one for "Ungrouped"), a dismissal nothing. Opens for each
// request of the host.
Dialog {
    id: picker
    objectName: "groupPicker"
    // The ActionDialogHost whose requests it shows.
    required property var host
    property int requestId: -1
    // {value, label, icon}
    property var items: []

    modal: true
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 24 : 400)
    padding: 8

    Connections {
        target: picker.host
        function onPickRequested(id: int, title: string, items: var) {
            picker.requestId = id
            picker.title = title
            picker.items = items
            picker.open()
        }
    }

    function choose(value: var) {
        const id = requestId
        requestId = -1
        close()
        if (id >= 0) host.answerPick(id, value)
    }

    onRejected: choose(undefined)

    background: Rectangle {
        color: TolmarTokens.surface
        radius: 16
    }
    Column {
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        width: parent ? parent.width : 0
        Repeater {
            model: picker.items
            // qmllint disable unqualified
            // A flat button, not an item delegate: a delegate reads as a list item once the
            // accessibility bus comes up, whatever role it was given.
            delegate: Button {
                id: line
                required property var modelData
                required property int index
                objectName: "pick_" + index
                width: parent ? parent.width : 0
                flat: true
                text: modelData.label
                font.weight: Font.DemiBold
                palette.buttonText: TolmarTokens.textPrimary
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.onPressAction: picker.choose(line.modelData.value)
                onClicked: picker.choose(line.modelData.value)
            }
        }
    }
}
