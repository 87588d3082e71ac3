import QtQuick

// The backdrop of the sticky section strip: its content with 4 of padding left and right.
Item {
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width + 8
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
    }
}
