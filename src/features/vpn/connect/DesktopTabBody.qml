import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Shell
import Harlix.Vpn.Blocks
import Harlix.Vpn.Connect

// One tab's blocks in one scrolling list: rows, headers, the subscription filter and static texts.
ListView {
    id: body

    required property DesktopList desk
    required property DesktopListModel tabModel
    required property string name
    required property bool shown
    property shellChrome chrome: Shell.pointerChrome

    objectName: "desktopRows:" + name
    visible: shown
    enabled: shown
    Accessible.ignored: !shown
    Accessible.role: Accessible.List
    Accessible.name: name
    clip: true
    reuseItems: true
    keyNavigationEnabled: false
    boundsBehavior: Flickable.StopAtBounds
    model: tabModel
    currentIndex: -1
    bottomMargin: desk.pointer ? 24 : 40

    // A drag, a flick or a wheel's glide: the list keeps its order until it stops.
    onMovementStarted: desk.scrollStarted(name)
    onMovementEnded: desk.scrollEnded(name)

    // Keys that reach the list itself (nothing inside took them).
    Keys.onPressed: event => { event.accepted = body.desk.pressKey(event.key, event.modifiers, event.text) }

    // Delegates made so far (not reused from the pool), for the frame benchmark.
    property int made: 0
    readonly property int firstVisible: shown && count > 0 ? Math.max(0, indexAt(10, contentY + 1)) : -1
    // The header over the top. A scroll step asks for one number; the block itself is read again
    // only when that number or the model changes.
    readonly property int pinnedRow: tabModel.revision >= 0 ? tabModel.pinnedAt(firstVisible) : -1
    readonly property var pinned: pinnedRow >= 0 && tabModel.revision >= 0 ? tabModel.get(pinnedRow) : ({})
    readonly property bool scrolled: contentY > 0

    // One loader per line, its block picked by kind; a pooled line keeps its block when reused.
    // The delegate and the blocks are made in contexts of their own, where the linter follows no
    // id; they read the list by id and their row from their loader.
    // qmllint disable unqualified
    delegate: Loader {
        id: slot
        required property var model
        required property string kind
        required property int index
        width: ListView.view ? ListView.view.width : 0
        sourceComponent: slot.kind === "row" ? rowBlock
            : slot.kind === "header" ? headerBlock
            : slot.kind === "chips" ? chipsBlock
            : slot.kind === "placeholder" ? placeholderBlock : textBlock
        onLoaded: body.made++
    }

    // A block's row and place, from the loader that holds it.
    function modelOf(holder) { return holder ? holder["model"] : null }
    function indexOf(holder) { return holder ? holder["index"] : -1 }

    Component {
        id: rowBlock
        DesktopRow {
            block: body.modelOf(parent)
            index: body.indexOf(parent)
            desk: body.desk
            chrome: body.chrome
            view: body
        }
    }
    Component {
        id: headerBlock
        HeaderBlock {
            block: body.modelOf(parent)
            index: body.indexOf(parent)
            desk: body.desk
            chrome: body.chrome
        }
    }
    Component {
        id: chipsBlock
        ChipsBlock {
            block: body.modelOf(parent)
            desk: body.desk
            chrome: body.chrome
        }
    }
    Component {
        id: placeholderBlock
        Item { width: 1; height: 1 }
    }
    Component {
        id: textBlock
        TextBlock {
            block: body.modelOf(parent)
            index: body.indexOf(parent)
            desk: body.desk
        }
    }
    // qmllint enable unqualified

    // A group or section header: a button read by its title that folds its section.
    component HeaderBlock: FocusScope {
        property var block: null
        id: head
        readonly property string key: block ? block.key : ""
        readonly property string title: block ? block.title : ""
        readonly property int count: block ? block.count : 0
        readonly property bool collapsible: block ? block.collapsible : false
        readonly property bool collapsed: block ? block.collapsed : false
        readonly property real meter: block ? block.meter : -1
        readonly property string meta: block ? block.meta : ""
        readonly property string ended: block ? block.ended : ""
        readonly property var actions: block ? block.actions : []
        readonly property bool busy: block ? block.busy : false
        property int index: -1
        required property DesktopList desk
        property shellChrome chrome: Shell.pointerChrome

        objectName: "dhead:" + key
        width: parent ? parent.width : 0
        focus: true
        height: 44

        AbstractButton {
            id: face
            objectName: "dheadButton:" + head.key
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: actionsRow.width + 10
            focus: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Button
            Accessible.name: head.title
            Accessible.description: String(head.count)
            Accessible.onPressAction: if (head.collapsible) head.desk.toggleCollapsed(head.key)
            onClicked: if (head.collapsible) head.desk.toggleCollapsed(head.key)
            onActiveFocusChanged: if (activeFocus) head.desk.list.focusRow(head.key)
            Keys.onPressed: event => { event.accepted = head.desk.pressKey(event.key, event.modifiers, event.text) }
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: (point, button) => {
                    if (head.desk.pointer) head.desk.openHeaderMenu(face.mapToItem(null, point.position.x, point.position.y), head.key)
                }
            }
            contentItem: Row {
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: head.title
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    font.bold: true
                    color: TolmarTokens.textSecondary
                    Accessible.ignored: true
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(head.count)
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: TolmarTokens.textFaint
                    Accessible.ignored: true
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: head.meta !== ""
                    text: head.meta
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: TolmarTokens.textFaint
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: head.ended !== ""
                    text: head.ended
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: TolmarTokens.dangerTone
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: head.collapsible
                    text: head.collapsed ? "\u25B8" : "\u25BE"
                    color: TolmarTokens.textFaint
                    textFormat: Text.PlainText
                    Accessible.ignored: true
                }
            }
        }
        Rectangle {
            objectName: "meter"
            visible: head.meter >= 0
            anchors.bottom: parent.bottom
            x: 20
            width: Math.max(0, face.width - 20) * Math.min(1, Math.max(0, head.meter))
            height: 2
            color: head.meter >= 0.9 ? TolmarTokens.dangerTone : TolmarTokens.accent
        }
        // The spinner is made inside the button and the buttons by the repeater, where the linter
        // follows no id.
        // qmllint disable unqualified
        Component {
            id: busy
            Spinner { chrome: head.chrome }
        }
        Row {
            id: actionsRow
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Repeater {
                model: head.actions
                ShellIconButton {
                    id: actionButton
                    required property string modelData
                    objectName: "headAction:" + actionButton.modelData
                    chrome: head.chrome
                    tooltip: actionButton.modelData === "groupMenu" ? head.desk.t("manage", head.desk.textsRevision) : head.desk.t(actionButton.modelData, head.desk.textsRevision)
                    iconView: actionButton.modelData === "cancel" ? busy : null
                    onTap: {
                        if (actionButton.modelData === "groupMenu")
                            head.desk.openHeaderMenu(actionButton.mapToItem(null, actionButton.width / 2, actionButton.height), head.key)
                        else
                            head.desk.headerAction(head.key, actionButton.modelData)
                    }
                }
            }
        }
        // qmllint enable unqualified
    }

    // The subscription filter over the groups.
    component ChipsBlock: Item {
        property var block: null
        id: chips
        readonly property var options: block ? block.options : []
        readonly property string value: block ? block.value : ""
        required property DesktopList desk
        property shellChrome chrome: Shell.pointerChrome
        width: parent ? parent.width : 0
        focus: true
        height: segmented.height + 10
        ShellSegmented {
            id: segmented
            objectName: "subChips"
            x: 10
            y: 2
            dense: true
            chrome: chips.chrome
            availableWidth: chips.width - 20
            options: chips.options
            value: chips.value
            accessibleName: chips.desk.t("allConfigs", chips.desk.textsRevision)
            onChanged: value => { chips.desk.list.subFilter = value }
        }
    }

    // A note, an information line, the no-match line or an empty tab: static text.
    component TextBlock: Item {
        property var block: null
        id: line
        readonly property string kind: block ? block.kind : ""
        readonly property string key: block ? block.key : ""
        readonly property string text: block ? block.text : ""
        property int index: -1
        required property DesktopList desk
        objectName: "dtext:" + key
        width: parent ? parent.width : 0
        focus: true
        height: label.implicitHeight + (kind === "noMatch" ? 96 : kind === "info" ? 12 : 12)
        Text {
            id: label
            objectName: "blockText"
            x: line.kind === "noMatch" ? 24 : 44
            y: line.kind === "noMatch" ? 48 : 4
            width: line.width - x - 20
            text: line.kind === "info" ? "\u24D8  " + line.text : line.text
            textFormat: Text.PlainText
            wrapMode: line.kind === "info" ? Text.NoWrap : Text.Wrap
            elide: line.kind === "info" ? Text.ElideRight : Text.ElideNone
            horizontalAlignment: line.kind === "noMatch" || line.kind === "empty" ? Text.AlignHCenter : Text.AlignLeft
            font.pixelSize: line.kind === "noMatch" ? 13.5 : 12.5
            color: TolmarTokens.textSecondary
            Accessible.role: Accessible.StaticText
            Accessible.name: line.text
        }
        TapHandler {
            acceptedButtons: Qt.RightButton
            enabled: line.kind === "info" && line.desk.pointer
            onTapped: (point, button) => line.desk.openRowMenu(line.mapToItem(null, point.position.x, point.position.y), line.key)
        }
    }
}
