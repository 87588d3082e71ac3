import QtQuick
import QtQuick.Layouts
import Harlix.Design
import Harlix.Shell
import Harlix.Vpn.Blocks

// The header of a group block in the desktop list: chevron (when collapsible), title, count and
// ended text; on a wide line also the meta text and the usage bar; then the actions. The bar
// shows the share left, coloured by the share used.
Item {
    id: header

    property shellChrome chrome: Shell.pointerChrome
    property string title
    property int count: 0
    property bool collapsed: false
    // Set when the group can be folded: the chevron shows and the title group runs tap().
    property bool collapsible: false
    property bool hasUsage: false
    property real usedFraction: 0
    property string meta
    property string endedText  // empty: the group has not ended
    // Set when the header answers a secondary tap (contextMenu) and a long press (longPress).
    property bool hasMenu: false
    default property alias actions: actionRow.data

    signal tap()
    signal contextMenu(point globalPosition)
    signal longPress()

    readonly property bool rightToLeft: LayoutMirroring.enabled
    readonly property groupHeaderLook look: GroupHeaderRules.look(hasUsage ? usedFraction : null, endedText !== "",
                                                                  width, chrome, TolmarTokens.revision)
    readonly property real s: look.s

    implicitWidth: line.implicitWidth + line.anchors.leftMargin + line.anchors.rightMargin
    implicitHeight: line.implicitHeight + (10 + 6) * s

    Accessible.role: Accessible.Grouping
    Accessible.name: title

    RowLayout {
        id: line
        anchors.fill: parent
        // Mirrored with the anchors in right-to-left text: the start is the larger side.
        anchors.leftMargin: 8 + header.look.side
        anchors.rightMargin: header.look.side
        anchors.topMargin: 10 * header.s
        anchors.bottomMargin: 6 * header.s
        spacing: 0

        Item {
            id: titleGroup
            objectName: "groupTitleGroup"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            implicitWidth: titleRow.implicitWidth
            implicitHeight: titleRow.implicitHeight

            Accessible.role: header.collapsible ? Accessible.Button : Accessible.StaticText
            Accessible.name: header.title + " " + header.count
            Accessible.onPressAction: if (header.collapsible) header.tap()

            RowLayout {
                id: titleRow
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width)
                spacing: 0

                Item {
                    id: chevron
                    objectName: "groupChevron"
                    visible: header.collapsible
                    Layout.preferredWidth: 20 * header.s
                    Layout.preferredHeight: 20 * header.s
                    rotation: GroupHeaderRules.groupChevron(header.collapsed, header.rightToLeft)
                    Behavior on rotation {
                        NumberAnimation { duration: Motion.d(Motion.media, 180); easing.type: Easing.OutCubic }
                    }
                    Accessible.ignored: true
                    // An expand-more mark: a "v" pointing down at no turn.
                    // qmllint disable unqualified
                    Repeater {
                        model: 2
                        Rectangle {
                            required property int index
                            width: chevron.width * 0.42
                            height: 2 * header.s
                            radius: height / 2
                            color: TolmarTokens.textSecondary
                            x: chevron.width / 2 - (index === 0 ? width - height / 2 : height / 2)
                            y: chevron.height * 0.5
                            transformOrigin: index === 0 ? Item.Right : Item.Left
                            rotation: index === 0 ? 45 : -45
                        }
                    }
                    // qmllint enable unqualified
                }
                Item { visible: header.collapsible; Layout.preferredWidth: 6 * header.s }
                Text {
                    objectName: "groupTitle"
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    text: header.title
                    textFormat: Text.PlainText
                    color: TolmarTokens.textPrimary
                    font.weight: Font.Bold
                    font.pointSize: 15 * 0.75 * header.s
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
                Item { Layout.preferredWidth: 8 * header.s }
                Text {
                    objectName: "groupCount"
                    text: header.count
                    textFormat: Text.PlainText
                    color: TolmarTokens.textFaint
                    font.weight: Font.DemiBold
                    font.pointSize: 12.5 * 0.75 * header.s
                    Accessible.ignored: true
                }
                Item { visible: header.endedText !== ""; Layout.preferredWidth: 10 * header.s }
                Text {
                    objectName: "groupEnded"
                    visible: header.endedText !== ""
                    text: header.endedText
                    textFormat: Text.PlainText
                    color: TolmarTokens.pingBad
                    font.weight: Font.Bold
                    font.pointSize: 12 * 0.75 * header.s
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            MouseArea {
                anchors.fill: titleRow
                enabled: header.collapsible
                cursorShape: header.collapsible ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: header.tap()
            }
        }
        Item { Layout.preferredWidth: 16 * header.s }
        Text {
            objectName: "groupMeta"
            visible: header.look.wide && header.meta !== ""
            text: header.meta
            textFormat: Text.PlainText
            color: TolmarTokens.textSecondary
            font.pointSize: 12.5 * 0.75 * header.s
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { visible: header.look.wide && header.meta !== ""; Layout.preferredWidth: 10 * header.s }
        Rectangle {
            id: bar
            objectName: "groupUsageBar"
            visible: header.look.hasBar
            Layout.preferredWidth: 96 * header.s
            Layout.preferredHeight: 4 * header.s
            radius: 2
            color: Qt.rgba(TolmarTokens.textFaint.r, TolmarTokens.textFaint.g, TolmarTokens.textFaint.b, 0.2)
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            Accessible.role: Accessible.ProgressBar
            Accessible.name: Math.round(header.look.fill * 100) + "%"
            Rectangle {
                objectName: "groupUsageFill"
                anchors.left: parent.left
                height: parent.height
                width: parent.width * header.look.fill
                radius: 2
                color: header.look.toneColor
            }
        }
        Item { visible: header.look.hasBar; Layout.preferredWidth: 12 * header.s }
        Row {
            id: actionRow
            objectName: "groupActions"
            Layout.alignment: Qt.AlignVCenter
        }
    }

    // Listens beside the controls below it: the taps still reach them.
    TapHandler {
        enabled: header.hasMenu
        acceptedButtons: Qt.RightButton
        gesturePolicy: TapHandler.DragThreshold
        grabPermissions: PointerHandler.TakeOverForbidden
        onTapped: (eventPoint) => header.contextMenu(header.mapToGlobal(eventPoint.position))
    }
    TapHandler {
        enabled: header.hasMenu
        acceptedButtons: Qt.LeftButton
        gesturePolicy: TapHandler.DragThreshold
        grabPermissions: PointerHandler.TakeOverForbidden
        onLongPressed: header.longPress()
    }
}
