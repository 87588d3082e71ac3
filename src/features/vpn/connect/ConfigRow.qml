import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Blocks
import Harlix.Vpn.Connect

// One line of a page's card: a server row (badge, name, masked host, latency, menu), an
// information entry's row (the same with the "info" badge for the latency), the automatic choice,
// an information note or a section's header. What it marks, says and offers comes from the
// page's rows model; gestures go out as signals.
Item {
    id: row
    required property string kind
    required property string key
    required property string title
    required property string uri
    required property int latency
    required property bool pinging
    required property bool active
    required property bool checked
    required property bool selected
    required property string section
    required property int count
    required property bool collapsed
    required property string lineText
    required property string actionText
    required property string group
    // The row's place among the movable rows of its list; -1: no handle.
    required property int drag
    // A sideways pull measures the row, where the page leaves such drags to its rows.
    required property bool swipe
    // The line has a menu: a row's actions, or an import group's on its header.
    required property bool menu
    // A multi-selection runs here: the row's tick mark is open.
    required property bool mark
    // A screen reader is offered the swipe's ping, whether or not the row can be pulled.
    required property bool readerPing
    // The group's reorder count where the row slides to its new place when it rises; 0 elsewhere.
    required property int flip
    // Where its list's rows stood before a re-sort, shared by the list's rows; none: a row given
    // another row's place jumps.
    property FlipPlaces flipPlaces: null
    property bool imported: false
    // False where the pager takes sideways drags.
    property bool pageSwipe: false
    signal tapped()
    signal longPressed()
    // In window coordinates.
    signal menuRequested(point at)
    signal pingTapped()
    // Pulled past the trigger and let go.
    signal pingPulled()
    signal actionTapped()
    // Let go after a drag by the handle, this many rows down (negative: up).
    signal moveRequested(int steps)

    readonly property bool server: kind === "server"
    readonly property bool infoRow: kind === "infoRow"
    // A configuration of the list, measured or not.
    readonly property bool entry: server || infoRow
    readonly property bool heading: kind === "group" || kind === "header"
    readonly property rowBadges badges: RowBadgeRules.of(uri, latency >= 0 ? latency : null, pinging, null)

    // Where the line's menu opens: under its button, in window coordinates.
    function menuPoint(): point {
        return menuButton.mapToItem(null, menuButton.width / 2, menuButton.height)
    }

    objectName: "row:" + key
    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: kind === "info" ? Math.max(36, note.implicitHeight + 12) : 52
    activeFocusOnTab: true
    // The dragged row follows the finger over its neighbours.
    z: handleDrag.active ? 2 : 0
    opacity: handleDrag.active ? 0.95 : 1
    transform: Translate { y: handleDrag.active ? handleDrag.translation.y : 0 }

    // A header is a button that folds its section, checked while open (Qt 6.4 has no expanded
    // state to give); a server or the automatic row a list item
    // that reports itself selected.
    Accessible.role: heading ? Accessible.Button : Accessible.ListItem
    Accessible.name: title
    Accessible.description: entry ? badges.label + (badges.host !== "" ? ", " + badges.host : "")
        + (server && badges.pingText !== "" ? ", " + badges.pingText : "")
        + (infoRow ? ", " + ((infoBadge.item as InfoBadge)?.label ?? "") : "")
        : kind === "auto" ? lineText : ""
    Accessible.selected: selected
    Accessible.checkable: heading
    Accessible.checked: heading && !collapsed
    Accessible.focusable: true
    Accessible.onPressAction: row.tapped()
    Keys.onReturnPressed: row.tapped()
    Keys.onSpacePressed: row.tapped()

    Rectangle {
        // The card under the rows: one surface from the group's first line to its last.
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        color: TolmarTokens.glassFill
    }

    // Only a row that swipes lies in the swipe area: elsewhere its presses go to the row and the
    // list as they would without one, and no ping mark is there to read.
    readonly property bool swipes: swipe && pageSwipe
    // What a re-sort slides: the row's face, not the card surface under it.
    FlipBox {
        id: flipBox
        objectName: "rowFlip"
        anchors.fill: parent
        key: row.key
        epoch: row.flip
        places: row.flipPlaces

        SwipePingRow {
            id: swipeRow
            objectName: "rowSwipe"
            anchors.fill: parent
            visible: row.swipes
            swipeEnabled: row.swipes
            pinging: row.pinging
            onPing: if (row.swipes) row.pingPulled()
            Item {
                id: swipeSlot
                anchors.fill: parent
            }
        }
        // Where the row cannot be pulled a reader still meets the mark's ping, at the mark's
        // place; nothing is drawn.
        Item {
            objectName: "readerPing"
            visible: row.readerPing && !row.swipes
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 14
            width: 22
            height: 22
            Accessible.role: Accessible.Button
            Accessible.name: swipeRow.pingText
            Accessible.onPressAction: if (row.readerPing) row.pingPulled()
        }
    }

    Item {
        id: body
        parent: row.swipes ? swipeSlot : flipBox
        anchors.fill: parent

        Rectangle {
            id: face
            anchors.fill: parent
            anchors.leftMargin: 18
            anchors.rightMargin: 18
            anchors.topMargin: 2
            anchors.bottomMargin: 2
            radius: 12
            color: row.checked ? Qt.rgba(TolmarTokens.accentInk.r, TolmarTokens.accentInk.g, TolmarTokens.accentInk.b, 0.18)
                : row.active && row.entry ? TolmarTokens.selectedFill : "transparent"
            Behavior on color {
                ColorAnimation {
                    duration: Motion.d(Motion.media, 180)
                    easing.type: Easing.OutCubic
                }
            }
        }

        TapHandler {
            acceptedButtons: Qt.LeftButton
            // A tap on the latency measures again, unless the row is being measured.
            onTapped: (point) => {
                const inSlot = slot.visible && slot.contains(slot.mapFromItem(body, point.position))
                if (inSlot && !row.pinging)
                    row.pingTapped()
                else
                    row.tapped()
            }
            onLongPressed: row.longPressed()
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => {
                if (row.menu)
                    row.menuRequested(body.mapToItem(null, point.position))
            }
        }

        // The parts only some lines show are made only on those: every row made is kept by a
        // page, and each of its objects costs every collection of the script heap.
        Loader {
            id: note
            active: row.kind === "info"
            visible: active
            anchors.left: face.left
            anchors.right: face.right
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            // The made parts read the row by its ids, which the linter does not follow there.
            // qmllint disable unqualified
            sourceComponent: Row {
                id: noteRow
                spacing: 8
                Text {
                    id: noteMark
                    text: "\u24D8"
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: TolmarTokens.textFaint
                    Accessible.ignored: true
                }
                Text {
                    width: noteRow.width - noteMark.width - noteRow.spacing
                    text: row.title
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: TolmarTokens.textSecondary
                    Accessible.ignored: true
                }
            }
            // qmllint enable unqualified
        }

        // The tick mark and its gap, folded to nothing outside a multi-selection: the line's
        // content slides over as it opens. A moving handle and the mark never show together.
        property real markOpen: row.mark ? 28 : 0
        Behavior on markOpen {
            NumberAnimation {
                duration: Motion.d(Motion.media, 180)
                easing.type: Easing.OutCubic
            }
        }
        Loader {
            active: body.markOpen > 0
            anchors.left: face.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            // qmllint disable unqualified
            sourceComponent: Item {
                objectName: "selectionMark"
                width: body.markOpen
                height: 20
                clip: true
                Accessible.ignored: true
                Rectangle {
                    anchors.left: parent.left
                    width: 20
                    height: 20
                    radius: 10
                    color: row.checked ? TolmarTokens.accentInk : "transparent"
                    border.width: row.checked ? 0 : 1.5
                    border.color: TolmarTokens.textFaint
                    Text {
                        anchors.centerIn: parent
                        visible: row.checked
                        text: "\u2713"
                        textFormat: Text.PlainText
                        font.pixelSize: 13
                        font.bold: true
                        color: TolmarTokens.onAccent
                    }
                }
            }
            // qmllint enable unqualified
        }

        Row {
            id: content
            visible: row.kind !== "info"
            anchors.left: face.left
            anchors.right: face.right
            anchors.leftMargin: 10 + body.markOpen
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Text {
                id: handle
                objectName: "dragHandle"
                visible: row.entry && row.drag >= 0
                anchors.verticalCenter: parent.verticalCenter
                text: "\u2261"
                textFormat: Text.PlainText
                font.pixelSize: 18
                color: TolmarTokens.textFaint
                Accessible.ignored: true
                DragHandler {
                    id: handleDrag
                    target: null
                    xAxis.enabled: false
                    grabPermissions: PointerHandler.CanTakeOverFromAnything
                    onActiveChanged: if (!active) row.moveRequested(Math.round(translation.y / row.height))
                }
            }
            // An import group's header leads with an open folder, the ungrouped rows' with a
            // crossed-out one: the app's fonts draw folders only in colour, so the cross is a stroke.
            Loader {
                id: folder
                active: row.heading && row.imported
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                // qmllint disable unqualified
                sourceComponent: Item {
                    objectName: "folderMark"
                    width: 18
                    height: 18
                    Accessible.ignored: true
                    Text {
                        anchors.centerIn: parent
                        text: row.group !== "" ? "\uD83D\uDCC2" : "\uD83D\uDCC1"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        opacity: row.group !== "" ? 1 : 0.7
                    }
                    Rectangle {
                        objectName: "folderCross"
                        visible: row.group === ""
                        anchors.centerIn: parent
                        width: 22
                        height: 2
                        radius: 1
                        rotation: row.LayoutMirroring.enabled ? 45 : -45
                        color: TolmarTokens.accentInk
                    }
                }
                // qmllint enable unqualified
            }
            ConfigTypeBadge {
                id: badge
                visible: row.entry
                badges: row.badges
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
            Column {
                width: content.width - (handle.visible ? handle.width + 8 : 0) - (folder.visible ? folder.width + 8 : 0)
                    - (badge.visible ? badge.width + 8 : 0)
                    - (slot.visible ? slot.width + 8 : 0) - (infoBadge.visible ? infoBadge.width + 8 : 0)
                    - (menuButton.visible ? menuButton.width + 8 : 0) - (countText.visible ? countText.width + 8 : 0)
                    - (chevron.visible ? chevron.width + 8 : 0) - (better.visible ? better.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                // Set, not left to the text: a name in Latin letters otherwise keeps to the left
                // of a right-to-left line, away from its badge.
                Text {
                    objectName: "rowTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: row.heading ? 13 : 14
                    font.bold: row.heading || row.active
                    color: row.heading ? TolmarTokens.textSecondary : TolmarTokens.textPrimary
                    Accessible.ignored: true
                }
                Text {
                    objectName: "rowHost"
                    width: parent.width
                    visible: text !== ""
                    text: row.entry ? row.badges.host : row.kind === "auto" ? row.lineText : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 12
                    color: row.active ? TolmarTokens.textSecondary : TolmarTokens.textFaint
                    // At the line's start in either direction, yet never laid out right to left,
                    // which would turn a host's parts around.
                    LayoutMirroring.enabled: false
                    horizontalAlignment: row.LayoutMirroring.enabled ? Text.AlignRight : Text.AlignLeft
                    Accessible.ignored: true
                }
            }
            Text {
                id: countText
                visible: row.heading
                anchors.verticalCenter: parent.verticalCenter
                text: String(row.count)
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: TolmarTokens.textFaint
                Accessible.ignored: true
            }
            Loader {
                id: better
                active: row.actionText !== ""
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                // qmllint disable unqualified
                sourceComponent: Button {
                    id: betterButton
                    objectName: "better:" + row.group
                    text: row.actionText
                    flat: true
                    contentItem: Text {
                        text: betterButton.text
                        textFormat: Text.PlainText
                        font.bold: true
                        color: TolmarTokens.accentInk
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Accessible.onPressAction: row.actionTapped()
                    onClicked: row.actionTapped()
                }
                // qmllint enable unqualified
            }
            PingSlot {
                id: slot
                visible: row.server
                anchors.verticalCenter: parent.verticalCenter
                badges: row.badges
                placeholder: Component {
                    Text {
                        text: "\u21BB"
                        color: TolmarTokens.dangerTone
                        opacity: 0.85
                        font.pixelSize: 16
                    }
                }
            }
            Loader {
                id: infoBadge
                active: row.infoRow
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: InfoBadge {
                    Accessible.ignored: true
                }
            }
            RowMenuButton {
                id: menuButton
                visible: row.menu
                anchors.verticalCenter: parent.verticalCenter
                onTap: row.menuRequested(row.menuPoint())
            }
            Text {
                id: chevron
                visible: row.heading
                anchors.verticalCenter: parent.verticalCenter
                text: row.collapsed ? "\u25BE" : "\u25B4"
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: TolmarTokens.textFaint
                Accessible.ignored: true
            }
        }
    }
}
