import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Add

// The add sheet's desktop face: a modal dialog a third down the window. Escape and a press outside
// dismiss it; it destroys itself once it has closed, however it closed.
Popup {
    id: dialog
    objectName: "addDialog"

    required property AddSheetState sheet

    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 0
    width: parent ? Math.min(body.implicitWidth, parent.width - 48) : body.implicitWidth
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round(Math.max(24, (parent.height - height) / 3)) : 0

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Motion.d(Motion.media, 160) }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: Motion.d(Motion.media, 120) }
    }

    background: GlassCard {
        radius: 18
    }

    // The body's id is read above; its creation need not be deferred.
    // qmllint disable deferred-property-id
    contentItem: AddSheetBody {
        id: body
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        sheet: dialog.sheet
        focus: true
        onCloseRequested: dialog.close()
    }
    // qmllint enable deferred-property-id

    onClosed: dialog.destroy()
}
