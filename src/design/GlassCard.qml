import QtQuick
import Qt5Compat.GraphicalEffects
import Harlix.Design

// The glass panel most cards, sheets and row groups are drawn on: its backdrop blurred behind a
// translucent fill, its content clipped to its rounded shape. Under a reducing GlassConfig (the
// whole running app) its fill is blended onto the page background and nothing is blurred.
Item {
    id: card

    default property alias content: body.data
    property real padding: 0
    property real leftPadding: padding
    property real rightPadding: padding
    property real topPadding: padding
    property real bottomPadding: padding
    property real radius: 18
    property real blur: 18
    property color fill: TolmarTokens.glassFill
    property bool tappable: false
    // What lies behind the card, which the blur samples: the backdrop named by the nearest
    // GlassConfig above, unless the card is given its own. Without one nothing is blurred.
    property Item backdrop: Surfaces.backdropOf(card, card.Window.window, card.parent)
    signal tapped()

    // Looked up again when the card is placed or enters a window: a page is built before the
    // navigator puts it below the root's glass settings.
    readonly property bool reduce: Surfaces.reduceOf(card, card.Window.window, card.parent)
    readonly property color base: Surfaces.cardBase(card.fill, card.reduce, TolmarTokens.revision)
    // Qt Quick's software renderer draws no shader effects: there the card is drawn unclipped
    // and unblurred rather than not at all.
    readonly property bool effects: card.GraphicsInfo.api !== GraphicsInfo.Software
    readonly property bool blurs: card.effects && !card.reduce && card.blur > 0 && card.backdrop !== null

    implicitWidth: body.childrenRect.width + leftPadding + rightPadding
    implicitHeight: body.childrenRect.height + topPadding + bottomPadding

    // Where the card lies on its backdrop. Read again before every frame while the card blurs,
    // so that it follows moves of the items above it too.
    property rect backdropRect
    function placeOnBackdrop() {
        if (!card.blurs)
            return
        card.backdropRect = card.mapToItem(card.backdrop, 0, 0, card.width, card.height)
    }
    onBlursChanged: placeOnBackdrop()
    onWidthChanged: placeOnBackdrop()
    onHeightChanged: placeOnBackdrop()
    Component.onCompleted: placeOnBackdrop()
    Connections {
        target: card.blurs ? card.Window.window : null
        function onAfterAnimating() { card.placeOnBackdrop() }
    }

    Item {
        id: glass
        objectName: "glassCardGlass"
        anchors.fill: parent
        layer.enabled: card.effects && card.radius > 0
        // The effect is a component of its own, which the linter does not see into.
        // qmllint disable unqualified
        layer.effect: OpacityMask { maskSource: shape }
        // qmllint enable unqualified

        // Made only while the card blurs: a shader effect, even hidden, brings the GPU's
        // libraries up, which costs a start without blur a tenth of a second and 50 MB.
        Loader {
            id: blurLayer
            anchors.fill: parent
            active: card.blurs
            sourceComponent: glassBlur
        }
        Component {
            id: glassBlur
            GlassBlur {}
        }
        Binding { target: blurLayer.item; property: "backdrop"; value: card.backdrop; when: blurLayer.item !== null }
        Binding { target: blurLayer.item; property: "blur"; value: card.blur; when: blurLayer.item !== null }
        Binding { target: blurLayer.item; property: "sourceRect"; value: card.backdropRect; when: blurLayer.item !== null }

        Rectangle {
            id: face
            objectName: "glassCardFace"
            anchors.fill: parent
            radius: card.radius
            border.width: 0.6
            border.color: TolmarTokens.hairline
            gradient: Gradient {
                GradientStop { position: 0.0; color: Surfaces.cardSheenTop(card.base, TolmarTokens.revision) }
                GradientStop { position: 1.0; color: card.base }
            }
        }

        Rectangle {
            objectName: "glassCardInk"
            anchors.fill: parent
            radius: card.radius
            visible: tap.pressed
            color: Surfaces.withAlpha(TolmarTokens.accent, 0.12)
        }

        Item {
            id: body
            anchors.fill: parent
            anchors.leftMargin: card.leftPadding
            anchors.rightMargin: card.rightPadding
            anchors.topMargin: card.topPadding
            anchors.bottomMargin: card.bottomPadding
        }
    }

    // The rounded shape the card is clipped to.
    Rectangle {
        id: shape
        anchors.fill: parent
        radius: card.radius
        antialiasing: true
        visible: false
    }

    TapHandler {
        id: tap
        enabled: card.tappable
        onTapped: card.tapped()
    }
}
