import QtQuick
import Harlix.Design

// One section: its title over a card that holds its rows in a column.
Column {
    id: section

    required property string title
    required property string sectionKey
    default property alias rows: body.data

    objectName: "settingsSection_" + sectionKey
    // A column sizes itself to its children, which size themselves to it: the width comes from
    // the list, else every row is laid out at no width at all.
    width: parent ? parent.width : 0
    spacing: 8
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Text {
        x: 6
        width: parent.width - 12
        text: section.title
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: TolmarTokens.textSecondary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    GlassCard {
        width: parent.width
        height: body.implicitHeight
        radius: 18

        Column {
            id: body
            width: parent.width
        }
    }
}
