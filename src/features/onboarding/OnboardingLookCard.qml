import QtQuick
import QtQuick.Controls
import Harlix.Design

// A look of the theme page: a miniature in the look's colours over a strip of its accent pair,
// and its label; the selected one is ringed in the accent.
AbstractButton {
    id: lookCard
    required property string look
    required property string label
    required property color backColor
    required property color cardColor
    required property color inkColor
    required property color accentA
    required property color accentB
    required property bool selected
    property int fadeMs: 180
    signal picked(string look)

    objectName: "onbLook_" + look
    height: 96 + 8 + 20
    focusPolicy: Qt.StrongFocus
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: lookCard.picked(lookCard.look)
    onClicked: picked(look)

    contentItem: Column {
        spacing: 8
        Rectangle {
            width: parent.width
            height: 96
            radius: 14
            color: lookCard.backColor
            border.width: lookCard.selected ? 2.4 : 1
            border.color: lookCard.selected ? lookCard.accentA : TolmarTokens.hairline
            Behavior on border.width { NumberAnimation { duration: lookCard.fadeMs; easing.type: Easing.OutCubic } }
            Rectangle {
                x: 10; y: 10
                width: parent.width - 20
                height: 96 - 20 - 16 - 6
                radius: 8
                color: lookCard.cardColor
                Column {
                    x: 8; y: 10
                    width: parent.width - 16
                    spacing: 6
                    Rectangle { width: parent.width * 0.8; height: 6; radius: 3; color: lookCard.inkColor }
                    Rectangle { width: parent.width * 0.55; height: 6; radius: 3; color: lookCard.inkColor; opacity: 0.5 }
                }
            }
            Rectangle {
                x: 10
                y: 96 - 16 - 6
                width: parent.width - 20
                height: 16
                radius: 6
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: lookCard.accentA }
                    GradientStop { position: 1; color: lookCard.accentB }
                }
            }
        }
        Text {
            width: parent.width
            text: lookCard.label
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            color: lookCard.selected ? TolmarTokens.textPrimary : TolmarTokens.textSecondary
            font.family: "Vazirmatn"
            font.pixelSize: 13
            font.weight: lookCard.selected ? Font.Bold : Font.Medium
        }
    }
}
