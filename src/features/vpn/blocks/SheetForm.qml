import QtQuick
import QtQuick.Layouts
import Harlix.Design

// The body of a small edit sheet: handle, centred title, the fields, then Cancel and Save as two
// equal buttons.
ColumnLayout {
    id: form
    objectName: "sheetForm"
    property string title
    // The app sets the engine's language; alone (tests, tools) the default locale.
    property string locale: Qt.uiLanguage.length > 0 ? Qt.uiLanguage : Qt.locale().name
    default property alias fields: fieldColumn.data
    signal save()
    signal cancel()

    spacing: 0

    TolmarSheetHandle {
        Layout.alignment: Qt.AlignHCenter
        bottomMargin: 14
    }
    Text {
        objectName: "sheetFormTitle"
        Layout.fillWidth: true
        text: form.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        color: TolmarTokens.textPrimary
        font.pixelSize: 15
        font.weight: Font.Bold
        wrapMode: Text.WordWrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Item { Layout.preferredHeight: 14 }
    ColumnLayout {
        id: fieldColumn
        Layout.fillWidth: true
        spacing: 0
    }
    Item { Layout.preferredHeight: 16 }
    RowLayout {
        Layout.fillWidth: true
        spacing: 10
        GlassButton {
            objectName: "sheetFormCancel"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: Surfaces.tr("cancel", form.locale)
            onClicked: form.cancel()
        }
        GlassButton {
            objectName: "sheetFormSave"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            primary: true
            text: Surfaces.tr("save", form.locale)
            onClicked: form.save()
        }
    }
}
