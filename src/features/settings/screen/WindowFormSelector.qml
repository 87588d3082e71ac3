import QtQuick
import QtQuick.Controls
import Harlix.Design
// qmllint disable deferred-property-id

// The window's shape: portrait like a phone or wide landscape. The model stores the choice and
// then reshapes the window; a tap on the selected option does nothing.
Column {
    id: selector
    objectName: "windowFormSelector"

    required property string heading
    required property var options
    signal picked(string form)

    spacing: 8
    Accessible.role: Accessible.Grouping
    Accessible.name: heading

    Text {
        objectName: "windowFormTitle"
        x: 6
        width: parent.width - 12
        text: selector.heading
        textFormat: Text.PlainText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: TolmarTokens.textSecondary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    GlassCard {
        width: parent.width
        height: choices.implicitHeight + 16
        padding: 8

        Column {
            id: choices
            width: parent.width
            spacing: 4

            Repeater {
                model: selector.options
                onItemAdded: (index, item) => item.chosen.connect(selector.picked)
                delegate: RadioButton {
                    id: option
                    required property var modelData
                    signal chosen(string form)
                    objectName: "formOption_" + modelData.form
                    width: parent ? parent.width : 0
                    padding: 12
                    focusPolicy: Qt.StrongFocus
                    // A radio button only so that a screen reader is told so (Qt 6.4's controls put their own
                    // role over the one set here); the model decides what is checked.
                    indicator: null
                    spacing: 0
                    autoExclusive: false
                    checked: modelData.selected
                    Accessible.role: Accessible.RadioButton
                    Accessible.name: modelData.title
                    Accessible.description: modelData.subtitle
                    Accessible.checkable: true
                    Accessible.checked: modelData.selected
                    Accessible.onPressAction: if (!modelData.selected) chosen(modelData.form)
                    onClicked: if (!modelData.selected) chosen(modelData.form)

                    background: Rectangle {
                        radius: 12
                        color: option.hovered && !option.modelData.selected ? TolmarTokens.selectedFill : "transparent"
                        border.width: option.visualFocus ? 2 : 0
                        border.color: TolmarTokens.accent2
                    }
                    contentItem: Row {
                        spacing: 12
                        Text {
                            id: formGlyph
                            text: option.modelData.form === "portrait" ? "\u{1F4F1}" : "\u{1F5A5}"
                            textFormat: Text.PlainText
                            font.pixelSize: 22
                            color: option.modelData.selected ? TolmarTokens.accent : TolmarTokens.textFaint
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Column {
                            width: option.availableWidth - formGlyph.width - mark.width - 24
                            spacing: 2
                            Text {
                                width: parent.width
                                text: option.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: 14
                                font.bold: true
                                color: option.modelData.selected ? TolmarTokens.textPrimary : TolmarTokens.textSecondary
                                wrapMode: Text.Wrap
                            }
                            Text {
                                width: parent.width
                                text: option.modelData.subtitle
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: TolmarTokens.textSecondary
                                wrapMode: Text.Wrap
                            }
                        }
                        Rectangle {
                            id: mark
                            width: 22
                            height: 22
                            radius: 11
                            anchors.verticalCenter: parent.verticalCenter
                            color: "transparent"
                            border.width: 2
                            border.color: option.modelData.selected ? TolmarTokens.accent : TolmarTokens.textFaint
                            Behavior on border.color { ColorAnimation { duration: Motion.d(Motion.media, 180) } }
                            Rectangle {
                                anchors.centerIn: parent
                                width: 12
                                height: 12
                                radius: 6
                                color: TolmarTokens.accent
                                opacity: option.modelData.selected ? 1 : 0
                                Behavior on opacity { NumberAnimation { duration: Motion.d(Motion.media, 180) } }
                            }
                        }
                    }
                }
            }
        }
    }
}
