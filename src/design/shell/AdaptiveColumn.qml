import QtQuick
import Harlix.Shell

// Limits its child to a readable width: up to 560 wide it fills the column; wider, it is
// 560 wide at the top centre, with the column's full height.
Item {
    id: column

    default property Item child

    onChildChanged: {
        if (!child)
            return
        child.parent = holder
        child.anchors.fill = holder
    }

    Item {
        id: holder
        objectName: "adaptiveColumnHolder"
        width: Shell.columnWidth(column.width)
        height: column.height
        x: (column.width - width) / 2
    }
}
