import QtQuick
import Harlix.Design

// The accent choice of the settings: a header and one swatch per accent, in the settings' order.
Item {
    id: picker

    property int value: 0
    property string localeName: Qt.uiLanguage.length > 0 ? Qt.uiLanguage : Qt.locale().name
    signal changed(int accent)

    readonly property var labelKeys: ["accentViolet", "accentBlue", "accentRose", "accentAmber", "accentCyan"]

    implicitWidth: 16 + 5 * 36 + 4 * 12 + 16
    implicitHeight: 12 + header.implicitHeight + 12 + 36 + 14

    Column {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.topMargin: 12
        anchors.rightMargin: 16
        anchors.bottomMargin: 14
        spacing: 12

        Row {
            id: header
            spacing: 12
            Text {
                text: "\u{1F3A8}"
                font.pixelSize: 20
                color: TolmarTokens.accent2
                Accessible.ignored: true
            }
            Text {
                objectName: "accentPickerTitle"
                text: Surfaces.tr("accentColor", picker.localeName)
                color: TolmarTokens.textPrimary
                font.family: "Vazirmatn"
                font.weight: Font.DemiBold
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Row {
            width: parent.width
            spacing: (width - 5 * 36) / 4
            Repeater {
                model: 5
                // Qt 6.4's linter knows no bound component scope, so it cannot see the picker's id here.
                // qmllint disable unqualified
                delegate: AccentSwatch {
                    required property int index
                    objectName: "swatch" + index
                    accent: index
                    selected: index === picker.value
                    label: Surfaces.tr(picker.labelKeys[index], picker.localeName)
                    onTapped: picker.changed(index)
                }
                // qmllint enable unqualified
            }
        }
    }
}
