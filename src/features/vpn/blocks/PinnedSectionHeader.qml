import QtQuick
import QtQuick.Layouts
import Harlix.Design
import Harlix.Shell
import Harlix.Vpn.Blocks

// The pinned, collapsible section header of the desktop list: title, count, the trailing menu
// button when given and a chevron; the whole header is one tap target. The bottom border shows
// once content scrolls under it.
Rectangle {
    id: header

    property shellChrome chrome: Shell.pointerChrome
    property string title
    property int count: 0
    property bool collapsed: false
    property color background: TolmarTokens.background
    property bool overlapsContent: false
    property Component trailing

    signal tap()

    readonly property groupHeaderLook look: GroupHeaderRules.look(null, false, 0, chrome)
    readonly property real s: look.s
    readonly property real side: look.side

    implicitHeight: GroupHeaderRules.pinnedExtent(chrome)
    height: implicitHeight
    color: background

    Accessible.role: Accessible.Button
    Accessible.name: title + " " + count
    Accessible.onPressAction: header.tap()

    Rectangle {
        objectName: "pinnedBorder"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: header.overlapsContent ? TolmarTokens.hairline : "transparent"
    }

    MouseArea {
        // Opaque: a tap anywhere on the header folds or unfolds the section.
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: header.tap()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: header.side + GroupHeaderRules.pinnedIndent(header.chrome)
        anchors.rightMargin: header.side
        spacing: 0
        Text {
            objectName: "pinnedTitle"
            text: header.title
            textFormat: Text.PlainText
            color: TolmarTokens.textSecondary
            font.pointSize: 12.5 * 0.75 * header.s
            font.weight: Font.Bold
            font.letterSpacing: 0.3
            elide: Text.ElideRight
            Layout.maximumWidth: implicitWidth
            Layout.fillWidth: true
            Accessible.ignored: true
        }
        Item { Layout.preferredWidth: 7 * header.s }
        Text {
            objectName: "pinnedCount"
            text: header.count
            textFormat: Text.PlainText
            color: TolmarTokens.textFaint
            font.pointSize: 12 * 0.75 * header.s
            font.weight: Font.DemiBold
            Accessible.ignored: true
        }
        Item { Layout.fillWidth: true }
        Loader {
            objectName: "pinnedTrailing"
            active: header.trailing !== null
            sourceComponent: header.trailing
        }
        Item {
            id: chevron
            objectName: "pinnedChevron"
            Layout.preferredWidth: 18 * header.s
            Layout.preferredHeight: 18 * header.s
            rotation: GroupHeaderRules.pinnedChevron(header.collapsed)
            Behavior on rotation {
                NumberAnimation { duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic }
            }
            // qmllint disable unqualified
            Repeater {
                model: 2
                Rectangle {
                    required property int index
                    width: chevron.width * 0.42
                    height: 2 * header.s
                    radius: height / 2
                    color: TolmarTokens.textFaint
                    x: chevron.width / 2 - (index === 0 ? width - height / 2 : height / 2)
                    y: chevron.height * 0.5
                    transformOrigin: index === 0 ? Item.Right : Item.Left
                    rotation: index === 0 ? 45 : -45
                }
            }
            // qmllint enable unqualified
        }
        Item { Layout.preferredWidth: GroupHeaderRules.pinnedEndGap(header.chrome) * header.s }
    }
}
