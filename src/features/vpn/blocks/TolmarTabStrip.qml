import QtQuick
import Qt5Compat.GraphicalEffects
import Harlix.Design
import Harlix.Vpn.Blocks
// The linter does not see the root's ids from delegates; the engine does.
// qmllint disable unqualified

// The pills over the portrait sub-pages with one capsule behind them that follows the pager's
// position. Its geometry is its TolmarTabStripState's; taps and long presses go out as signals.
// Its ends fade into whatever lies below (the page list, the header's scrim, the backdrop) through
// an alpha mask; Qt Quick's software renderer draws no shader effects, so there they stay sharp.
Item {
    id: strip
    objectName: "tabStrip"
    required property list<string> labels
    // Per pill a width or null, and the glyph kinds drawn before the label.
    property var leadWidths: []
    property var leadKinds: []
    // The pager's continuous position, its settled index and whether it still moves.
    property real value: 0
    property int index: 0
    property bool moving: false
    // Hidden from a screen reader while the strip is faded out.
    property bool shown: true
    readonly property alias geometry: geometry
    readonly property bool effects: strip.GraphicsInfo.api !== GraphicsInfo.Software
    signal moveTo(int index)
    signal reselect(int index)
    signal longPress(int index)

    implicitHeight: 42
    height: 42
    clip: true

    TolmarTabStripState {
        id: geometry
        labels: strip.labels // qmllint disable
        leadWidths: strip.leadWidths
        font: Qt.application.font // qmllint disable
        windowWidth: strip.Window.width > 0 ? strip.Window.width : strip.width
        rtl: strip.LayoutMirroring.enabled
        stripWidth: strip.width
        value: strip.value
        index: strip.index
        onShownIndexChanged: flick.follow()
        onLayoutChanged: flick.follow()
    }

    Flickable {
        id: flick
        objectName: "tabFlick"
        anchors.fill: parent
        visible: geometry.measured
        opacity: 0
        layer.enabled: strip.effects && geometry.fades
        // The effect is a component of its own, which the linter does not see into.
        // qmllint disable unqualified
        layer.effect: OpacityMask { maskSource: fadeMask }
        // qmllint enable unqualified
        contentWidth: geometry.content
        contentHeight: 42
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.DragAndOvershootBounds
        interactive: contentWidth > width

        function follow() {
            const target = geometry.scrollTarget(width)
            if (target < 0)
                return
            const d = Motion.d(Motion.media, 280)
            if (d === 0) {
                scroller.stop()
                contentX = target
            } else {
                scroller.to = target
                scroller.duration = d
                scroller.restart()
            }
        }
        onWidthChanged: follow()
        // Once, when first drawn.
        onVisibleChanged: if (visible && opacity === 0) fadeIn.start()
        Component.onCompleted: if (visible) fadeIn.start()

        NumberAnimation {
            id: scroller
            target: flick
            property: "contentX"
            easing.type: Easing.InOutCubic
        }
        NumberAnimation {
            id: fadeIn
            target: flick
            property: "opacity"
            from: 0
            to: 1
            duration: Motion.d(Motion.media, 180)
            easing.type: Easing.OutCubic
        }

        Rectangle {
            objectName: "tabCapsule"
            x: geometry.capsuleX
            y: 3
            width: geometry.capsuleWidth
            height: 36
            radius: 18
            color: TolmarTokens.selectedFill
        }

        Repeater {
            model: geometry.measured ? strip.labels : []
            delegate: Item {
                // qmllint disable unqualified
                id: pill
                required property int index
                required property string modelData
                // The calls read the geometry; the properties named tie the bindings to its changes.
                readonly property real t: geometry.value === geometry.value ? geometry.labelT(index) : 0
                readonly property bool selected: index === strip.index
                readonly property var kinds: strip.leadKinds[index] || []
                objectName: "pill:" + index
                x: geometry.measures > 0 && geometry.rtl === geometry.rtl ? geometry.pillX(index) : 0
                y: 3
                width: geometry.measures > 0 ? geometry.pillWidth(index) : 0
                height: 36
                activeFocusOnTab: strip.shown

                Accessible.role: Accessible.PageTab
                Accessible.name: modelData
                Accessible.selected: selected
                Accessible.focusable: true
                Accessible.onPressAction: pill.tap()
                Keys.onSpacePressed: pill.tap()
                Keys.onReturnPressed: pill.tap()

                function tap() {
                    if (geometry.reselects(index, strip.moving))
                        strip.reselect(index)
                    else
                        strip.moveTo(index)
                }

                Row {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, pill.width - 20)
                    spacing: 5
                    Row {
                        id: lead
                        visible: pill.kinds.length > 0
                        spacing: 2
                        anchors.verticalCenter: parent.verticalCenter
                        Repeater {
                            model: pill.kinds
                            delegate: ProtoGlyph {
                                required property int modelData
                                // The glyph enum lives in a namespace the linter's type data does not describe.
                                // qmllint disable
                                kind: modelData
                                // qmllint enable
                                size: 12
                                width: 12
                                height: 12
                                color: TolmarTokens.textSecondary
                            }
                        }
                    }
                    Text {
                        width: Math.min(implicitWidth, pill.width - 20 - (lead.visible ? lead.width + 5 : 0))
                        anchors.verticalCenter: parent.verticalCenter
                        text: pill.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        font.letterSpacing: 0.05
                        color: Qt.rgba(TolmarTokens.textSecondary.r + (TolmarTokens.textPrimary.r - TolmarTokens.textSecondary.r) * pill.t,
                                       TolmarTokens.textSecondary.g + (TolmarTokens.textPrimary.g - TolmarTokens.textSecondary.g) * pill.t,
                                       TolmarTokens.textSecondary.b + (TolmarTokens.textPrimary.b - TolmarTokens.textSecondary.b) * pill.t, 1)
                        Accessible.ignored: true
                    }
                }

                TapHandler {
                    onTapped: pill.tap()
                    onLongPressed: strip.longPress(pill.index) // qmllint disable
                }
            }
        }
    }

    // The fade's alpha, the same at both ends, so mirroring leaves it be.
    Rectangle {
        id: fadeMask
        anchors.fill: parent
        visible: false
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: geometry.fadeStops[0]; color: "transparent" }
            GradientStop { position: geometry.fadeStops[1]; color: "black" }
            GradientStop { position: geometry.fadeStops[2]; color: "black" }
            GradientStop { position: geometry.fadeStops[3]; color: "transparent" }
        }
    }
}
