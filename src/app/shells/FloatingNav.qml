import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks
import Harlix.App.Shells
// Delegates and inline components here read the outer items by id.
// qmllint disable unqualified

// The portrait tab bar: a pill of tab slots with a selector that follows a finger and springs to
// rest. Each item is a button for the screen reader, checked when it is the current tab.
Item {
    id: nav
    objectName: "floatingNav"
    // {tab, label, icon} in bar order.
    required property var tabs
    required property int index
    required property bool rtl
    signal chose(int position)

    readonly property alias model: selector
    implicitHeight: 64

    FloatingNavModel {
        id: selector
        count: nav.tabs.length
        index: nav.index
        rtl: nav.rtl
        screenWidth: nav.width
        reduceMotion: Motion.d(Motion.media, 280) === 0
        onChosen: position => nav.chose(position)
    }

    Rectangle {
        id: pill
        objectName: "navPill"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        width: selector.barW + 8
        height: 56
        radius: 28
        color: TolmarTokens.active === TolmarTokens.Dark ? TolmarTokens.elevated : "white"
        border.width: 1
        border.color: TolmarTokens.hairline

        Item {
            id: slots
            x: 4
            y: 4
            width: selector.barW
            height: 48

            Rectangle {
                objectName: "navCapsule"
                x: selector.capsuleX
                width: selector.slotW
                height: 48
                radius: 24
                color: TolmarTokens.selectedFill
            }

            Row {
                LayoutMirroring.enabled: nav.rtl
                anchors.fill: parent
                Repeater {
                    // By count: a new list of the same tabs keeps the items (and their focus).
                    model: nav.tabs.length
                    delegate: Item {
                        id: item
                        required property int index
                        readonly property var modelData: nav.tabs[item.index]
                        readonly property real emphasis: Math.max(0, Math.min(1, 1 - Math.abs(selector.pos - item.index)))
                        objectName: "navItem_" + modelData.tab
                        width: selector.slotW
                        height: 48
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        Accessible.checkable: true
                        Accessible.checked: item.index === nav.index
                        Accessible.onPressAction: nav.chose(item.index)

                        Column {
                            anchors.centerIn: parent
                            spacing: 2
                            // The power symbol is drawn: the fonts here have no glyph for it.
                            PowerOrbIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                visible: item.modelData.icon === "power"
                                width: 22
                                height: visible ? 25 : 0
                                kind: "power"
                                color: Qt.tint(TolmarTokens.textSecondary,
                                               Surfaces.withAlpha(TolmarTokens.textPrimary, item.emphasis))
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                visible: item.modelData.icon !== "power"
                                text: item.modelData.icon === "settings" ? "\u2699" : "\u23F1"
                                textFormat: Text.PlainText
                                font.pixelSize: 21
                                color: Qt.tint(TolmarTokens.textSecondary,
                                               Surfaces.withAlpha(TolmarTokens.textPrimary, item.emphasis))
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: Math.min(implicitWidth, selector.slotW - 16)
                                text: item.modelData.label
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                font.weight: Font.DemiBold
                                fontSizeMode: Text.HorizontalFit
                                minimumPixelSize: 8
                                elide: Text.ElideNone
                                color: Qt.tint(TolmarTokens.textSecondary,
                                               Surfaces.withAlpha(TolmarTokens.textPrimary, item.emphasis))
                            }
                        }
                    }
                }
            }

            // The bar's own gestures: a tap chooses, a horizontal drag moves the selector.
            MouseArea {
                id: touch
                anchors.fill: parent
                property real pressX: 0
                property bool moved: false
                onPressed: mouse => { touch.pressX = mouse.x; touch.moved = false }
                onPositionChanged: mouse => {
                    if (!touch.moved && Math.abs(mouse.x - touch.pressX) < 6) return
                    touch.moved = true
                    selector.dragTo(mouse.x)
                }
                onReleased: mouse => {
                    if (touch.moved) selector.release()
                    else selector.tapAt(mouse.x)
                }
                onCanceled: selector.release()
            }
        }
    }
}
