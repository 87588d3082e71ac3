import QtQuick
import QtQuick.Controls
import Harlix.Design

// The confirmation of a destructive action: title, body, "Cancel" and the confirm label in the
// danger tone. Dismissing it counts as "Cancel". Opens for each request of the host; a screen
// reader finds it as a dialog named by its title.
Dialog {
    id: dialog
    objectName: "confirmDialog"
    // The ActionDialogHost whose requests it shows.
    required property var host
    property int requestId: -1
    property string body: ""
    property string confirmLabel: ""
    // The app sets the engine's language; alone (tests, tools) the default locale.
    property string language: Qt.uiLanguage.length > 0 ? Qt.uiLanguage : Qt.locale().name

    modal: true
    anchors.centerIn: parent
    width: Math.min(360, parent ? parent.width - 24 : 360)
    padding: 16

    Connections {
        target: dialog.host
        function onConfirmRequested(id: int, title: string, body: string, confirmLabel: string) {
            dialog.requestId = id
            dialog.title = title
            dialog.body = body
            dialog.confirmLabel = confirmLabel
            dialog.open()
        }
    }

    function answer(yes: bool) {
        const id = requestId
        requestId = -1
        close()
        if (id >= 0) host.answerConfirm(id, yes)
    }

    onRejected: answer(false)

    background: Rectangle {
        color: TolmarTokens.surface
        radius: 16
    }
    header: Text {
        // Popups lie outside the window's mirrored tree.
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        padding: 16
        bottomPadding: 4
        text: dialog.title
        textFormat: Text.PlainText
        font.pixelSize: 16
        font.weight: Font.DemiBold
        color: TolmarTokens.textPrimary
        wrapMode: Text.Wrap
    }
    contentItem: Text {
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        objectName: "confirmBody"
        text: dialog.body
        textFormat: Text.PlainText
        font.pixelSize: 13
        lineHeight: 1.5
        color: TolmarTokens.textSecondary
        wrapMode: Text.Wrap
    }
    footer: Row {
        LayoutMirroring.enabled: Surfaces.rightToLeft
        LayoutMirroring.childrenInherit: true
        layoutDirection: Qt.RightToLeft
        padding: 8
        spacing: 8
        Button {
            objectName: "confirmAccept"
            flat: true
            text: dialog.confirmLabel
            palette.buttonText: TolmarTokens.dangerTone
            Accessible.name: text
            Accessible.description: "danger"
            Accessible.onPressAction: dialog.answer(true)
            onClicked: dialog.answer(true)
        }
        Button {
            objectName: "confirmCancel"
            flat: true
            text: Surfaces.tr("cancel", dialog.language)
            Accessible.name: text
            Accessible.onPressAction: dialog.answer(false)
            onClicked: dialog.answer(false)
        }
    }
}
