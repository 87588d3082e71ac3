import QtQuick
import Harlix.Design

// The logo in a row as wide as itself, placed by `alignment` (Qt.AlignLeft, AlignHCenter, AlignRight)
// within the width it is given.
Item {
    id: lockup
    property real size: 88
    property int alignment: Qt.AlignLeft
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.Graphic
    Accessible.name: "Harlix"

    Row {
        id: row
        x: lockup.alignment === Qt.AlignHCenter ? (lockup.width - width) / 2
           : lockup.alignment === Qt.AlignRight ? lockup.width - width : 0
        BrandLogo { objectName: "brandLogo"; size: lockup.size }
    }
}
