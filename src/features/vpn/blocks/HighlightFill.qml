import QtQuick
import Harlix.Design

// The selection fill of a group's selected row, drawn by the row at rest and by its scope while
// it slides between rows.
Rectangle {
    radius: 12
    color: TolmarTokens.selectedFill
    Accessible.ignored: true
}
