import QtQuick
import Harlix.Design

// A route of TolmarStackView: its content fades through over its own backdrop while
// `transition` runs from 0 to 1 (and back for a pop).
Item {
    id: page

    default property alias content: body.data
    property real transition: 1

    PageBackdrop {
        objectName: "pageBackdrop"
        anchors.fill: parent
        visible: page.transition < 1
        opacity: TolmarPageTransitions.backdrop(page.transition)
    }
    Item {
        id: body
        objectName: "pageBody"
        anchors.fill: parent
        opacity: TolmarPageTransitions.content(page.transition)
        scale: TolmarPageTransitions.scale(page.transition)
    }
}
