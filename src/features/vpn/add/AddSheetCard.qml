import QtQuick
import Harlix.Design
import Harlix.Vpn.Add

// The add sheet's bottom-sheet body: the design's sheet card around the add sheet, whose state is
// handed in once the sheet is open.
TolmarSheetCard {
    id: card
    objectName: "addSheetCard"

    property AddSheetState sheet: null
    signal closeRequested()

    Loader {
        width: parent.width
        active: card.sheet !== null
        // The design's sheet takes no focus of its own: without it the field took no typing and
        // Escape did not close the sheet until something in it was clicked.
        onLoaded: (item as Item).forceActiveFocus()
        sourceComponent: AddSheetBody {
            // qmllint disable unqualified
            sheet: card.sheet
            onCloseRequested: card.closeRequested()
            // qmllint enable unqualified
        }
    }
}
