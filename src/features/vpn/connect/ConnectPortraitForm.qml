import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.Connect

// The connect screen in portrait: the orb over one page per page id (the free list, each
// subscription group, the imported list), moved between by the screen's state, never by a drag.
// It owns no state: taps, pointers and scrolling go out as signals.
Item {
    id: form
    objectName: "connectPortraitForm"

    // One entry per page, each {id, label, rows}; rows is the page's group row model, or null.
    property var pages: []
    property int currentPage: 0
    // What the orb shows until the screen's own orb takes its place.
    property string orbLabel: ""
    readonly property alias pager: pager

    signal orbTapped()
    signal pageTapped(string id)
    signal rowTapped(string groupId, string uri)
    signal rowActivated(string groupId, string uri)
    signal infoTapped(string groupId, string uri)
    signal autoTapped(string groupId)
    signal betterServerTapped(string groupId)
    signal sectionToggled(string key)
    signal pointerDown()
    signal pointerUp()
    signal scrollStarted()
    signal scrollEnded()

    function tap(kind: string, groupId: string, uri: string, section: string) {
        if (kind === "auto")
            form.autoTapped(groupId)
        else if (kind === "info")
            form.infoTapped(groupId, uri)
        else if (kind === "server")
            form.rowTapped(groupId, uri)
        else
            form.sectionToggled(section)
    }

    Column {
        id: head
        width: parent.width
        spacing: 8

        Button {
            id: orb
            objectName: "orb"
            anchors.horizontalCenter: parent.horizontalCenter
            text: form.orbLabel
            contentItem: Label {
                text: orb.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
            }
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: form.orbTapped()
            onClicked: form.orbTapped()
        }

        Row {
            id: strip
            objectName: "pageStrip"
            // The linter does not see the root's id from delegates; the engine does.
            // qmllint disable unqualified
            Repeater {
                model: form.pages
                TabButton {
                    id: pill
                    required property int index
                    required property var modelData
                    objectName: "page:" + modelData.id
                    text: modelData.label
                    checkable: false
                    checked: index === form.currentPage
                    contentItem: Label {
                        text: pill.text
                        textFormat: Text.PlainText
                        font.bold: pill.checked
                        horizontalAlignment: Text.AlignHCenter
                    }
                    Accessible.role: Accessible.PageTab
                    Accessible.name: text
                    Accessible.selected: checked
                    Accessible.onPressAction: form.pageTapped(modelData.id)
                    onClicked: form.pageTapped(modelData.id)
                }
            }
        }
    }

    Item {
        id: body
        anchors.top: head.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        ListView {
            id: pager
            objectName: "pager"
            anchors.fill: parent
            clip: true
            orientation: ListView.Horizontal
            interactive: false
            snapMode: ListView.SnapOneItem
            highlightRangeMode: ListView.StrictlyEnforceRange
            highlightMoveDuration: Motion.d(Motion.media, 280)
            currentIndex: form.currentPage
            model: form.pages
            delegate: ListView {
                id: page
                required property var modelData
                objectName: "pageRows:" + modelData.id
                width: pager.width
                height: pager.height
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: modelData.rows
                onMovementStarted: form.scrollStarted()
                onMovementEnded: form.scrollEnded()
                delegate: GroupRow {
                    onTapped: form.tap(kind, group, uri, section)
                    onActivated: kind === "server" ? form.rowActivated(group, uri) : form.tap(kind, group, uri, section)
                    onActionTapped: form.betterServerTapped(group)
                }
                // qmllint enable unqualified
            }
        }

        // Above the list and passive: it sees every press without taking it from the rows or the
        // flick, which a handler under them would never get to.
        Item {
            anchors.fill: parent
            PointHandler {
                onActiveChanged: active ? form.pointerDown() : form.pointerUp()
            }
        }
    }

    // One line of a group: its header, the automatic choice, an information line, a protocol
    // section's header or a server. The outer item is what a screen reader reads: a control would
    // put its own role over the one chosen here.
    component GroupRow: Item {
        id: row
        required property string kind
        required property string key
        required property string title
        required property string uri
        required property int latency
        required property bool pinging
        required property bool selected
        required property string section
        required property int count
        required property bool collapsed
        required property string lineText
        required property string actionText
        required property string flag
        required property string group
        signal tapped()
        signal activated()
        signal actionTapped()

        readonly property bool heading: kind === "group" || kind === "header"
        readonly property string detail: kind === "auto" ? lineText
            : kind === "server" ? (pinging ? "\u2026" : (latency >= 0 ? latency + " ms" : ""))
            : heading ? String(count) : ""

        objectName: "row:" + key
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitWidth: face.implicitWidth
        implicitHeight: Math.max(face.implicitBackgroundHeight, content.implicitHeight + face.topPadding + face.bottomPadding)
        activeFocusOnTab: true

        Accessible.role: kind === "server" || kind === "info" ? Accessible.ListItem : Accessible.Button
        Accessible.name: title
        Accessible.description: detail
        Accessible.selected: selected
        Accessible.focusable: true
        Accessible.onPressAction: row.tapped()
        Keys.onReturnPressed: row.activated()
        Keys.onEnterPressed: row.activated()

        ItemDelegate {
            id: face
            anchors.fill: parent
            highlighted: row.selected || row.activeFocus
            focusPolicy: Qt.NoFocus
            Accessible.ignored: true
            onClicked: row.tapped()
            onDoubleClicked: row.activated()
        }

        Row {
            id: content
            anchors.fill: face
            anchors.leftMargin: face.leftPadding
            anchors.rightMargin: face.rightPadding
            anchors.topMargin: face.topPadding
            anchors.bottomMargin: face.bottomPadding
            spacing: 8
            Column {
                width: parent.width - (better.visible ? better.width + 8 : 0) - (flagText.visible ? flagText.width + 8 : 0)
                Label {
                    width: parent.width
                    text: row.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.bold: row.heading || (row.kind === "auto" && row.selected)
                }
                Label {
                    width: parent.width
                    visible: text !== ""
                    text: row.detail
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    opacity: 0.7
                }
            }
            Label {
                id: flagText
                visible: row.flag !== ""
                text: row.flag
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
            Button {
                id: better
                objectName: "better:" + row.group
                visible: row.actionText !== ""
                text: row.actionText
                flat: true
                contentItem: Label {
                    text: better.text
                    textFormat: Text.PlainText
                    font.bold: true
                }
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: row.actionTapped()
                onClicked: row.actionTapped()
            }
        }
    }
}
