import QtQuick
import Harlix.Design

// The glass panel most cards, sheets and row groups are drawn on. Under a reducing GlassConfig
// (the whole running app) its fill is blended onto the page background and nothing is blurred.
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
    signal tapped()

    // Looked up again when the card is placed or enters a window: a page is built before the
    // navigator puts it below the root's glass settings.
    readonly property bool reduce: Surfaces.reduceOf(card, card.Window.window, card.parent)
    readonly property color base: Surfaces.cardBase(card.fill, card.reduce, TolmarTokens.revision)

    implicitWidth: body.childrenRect.width + leftPadding + rightPadding
    implicitHeight: body.childrenRect.height + topPadding + bottomPadding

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

    TapHandler {
        id: tap
        enabled: card.tappable
        onTapped: card.tapped()
    }
}
