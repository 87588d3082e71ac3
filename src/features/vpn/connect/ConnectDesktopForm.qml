import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Shell
import Harlix.Vpn.Blocks
import Harlix.Vpn.Connect

// The connect screen in the desktop window: the toolbar, the selection bar's slot and the shown
// tab's blocks in one list, with a copy of the pinned section header over it and the file drop
// overlay. Every decision is the DesktopList's; this only lays out and forwards input.
Item {
    id: form
    objectName: "connectDesktopForm"

    required property ConnectScreenState screenState
    property shellChrome chrome: Shell.pointerChrome
    readonly property DesktopList desk: listHost
    readonly property DesktopTabBody shownBody: listHost.tabName === "free" ? freeBody
        : listHost.tabName === "imported" ? importedBody : subsBody

    // Asked of whoever shows the row actions (the screen's host): the row menu at a window point
    // (negative: the sheet), a group's menu, and the add menu's store entries.
    signal rowMenuRequested(point at, string groupId, string uri, bool free, bool imported)
    signal headerMenuRequested(point at, string groupId)
    signal addMenuRunRequested(int n)
    signal deleteRequested(string groupId, string uri)

    // Where the host's selection bar goes: inset at the sides, one control height high.
    readonly property Item barSlot: barBox

    readonly property real sideGap: Math.max(0, (width - (listHost.pointer ? 980 : 1020)) / 2)

    // Rebuilds asked for while a list moves wait for this item's frames.
    Binding {
        target: form.screenState
        property: "view"
        value: form
        when: form.screenState !== null
    }

    DesktopList {
        id: listHost
        screen: form.screenState
        chrome: form.chrome
        onRowMenuRequested: (at, groupId, uri, free, imported) => form.rowMenuRequested(at, groupId, uri, free, imported)
        onHeaderMenuRequested: (at, groupId) => form.headerMenuRequested(at, groupId)
        onAddMenuRunRequested: n => form.addMenuRunRequested(n)
        onDeleteRequested: (groupId, uri) => form.deleteRequested(groupId, uri)
    }

    // The state moves the keyboard focus; the view follows it and brings the row into view.
    Connections {
        target: listHost.list
        function onFocusChanged() {
            if (listHost.list.searchFocused) {
                if (!search.activeFocus) search.forceActiveFocus()
                return
            }
            const body = form.shownBody
            const at = listHost.model.indexOf(listHost.list.focusKey)
            if (at < 0) return
            body.currentIndex = at
            body.positionViewAtIndex(at, ListView.Contain)
            if (body.currentItem) body.currentItem.forceActiveFocus(Qt.TabFocusReason)
        }
    }

    Shortcut {
        sequences: ["Ctrl+F", "Meta+F"]
        onActivated: search.forceActiveFocus()
    }
    Shortcut {
        sequences: ["Ctrl+R", "Meta+R"]
        onActivated: listHost.refresh()
    }
    // A text field takes its own Ctrl+V first.
    Shortcut {
        sequence: "Ctrl+V"
        onActivated: listHost.smartPaste()
    }
    Shortcut {
        sequence: "Ctrl+Tab"
        onActivated: listHost.cycleSubFilter(1)
    }
    Shortcut {
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Backtab"]
        onActivated: listHost.cycleSubFilter(-1)
    }

    Row {
        id: toolbar
        objectName: "desktopToolbar"
        x: form.sideGap + 14
        y: 10
        width: form.width - 2 * x
        height: form.chrome.controlHeight
        spacing: 6

        ShellSegmented {
            id: tabs
            objectName: "desktopTabs"
            chrome: form.chrome
            availableWidth: toolbar.width * 0.45
            value: listHost.tabIndex
            options: listHost.tabOptions
            accessibleName: listHost.tabName
            onChanged: value => listHost.goTab(value)
        }
        Item { width: 4; height: 1 }
        SearchField {
            id: search
            desk: listHost
            chrome: form.chrome
            width: Math.max(0, Math.min(300, toolbar.width - tabs.width - 10 - sort.width - refresh.width
                - (add.visible ? add.width + 6 : 0) - 3 * toolbar.spacing))
        }
        ShellIconButton {
            id: sort
            objectName: "sortToggle"
            chrome: form.chrome
            tooltip: listHost.sortTooltip
            active: listHost.list.sortByPing
            fillActive: true
            onTap: listHost.toggleSort()
        }
        ShellIconButton {
            id: refresh
            objectName: "refreshButton"
            chrome: form.chrome
            tooltip: listHost.refreshTooltip
            iconView: listHost.refreshBusy ? spinner : null
            onTap: listHost.refresh()
        }
        AddButton {
            id: add
            objectName: "addButton"
            visible: listHost.addShown
            chrome: form.chrome
            compact: listHost.addCompact(toolbar.width)
            label: listHost.t("add", listHost.textsRevision)
            moreLabel: listHost.t("shellMoreAdd", listHost.textsRevision)
            onTap: listHost.openAddSheet()
            onMenu: at => addMenu.openWith(at)
        }
    }

    // The linter follows no id into a Component: the spinner is made inside the refresh button.
    // qmllint disable unqualified
    Component {
        id: spinner
        Spinner { chrome: form.chrome }
    }
    // qmllint enable unqualified

    Item {
        id: selectionSlot
        objectName: "selectionSlot"
        anchors.top: toolbar.bottom
        anchors.topMargin: 10
        width: form.width
        height: listHost.selectionBar ? form.chrome.controlHeight + 6 : 0
        clip: true
        Behavior on height { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Item {
            id: barBox
            objectName: "selectionBarBox"
            x: form.sideGap + listHost.barInset
            width: form.width - 2 * x
            height: form.chrome.controlHeight
        }
    }

    Rectangle {
        id: rule
        anchors.top: selectionSlot.bottom
        width: form.width
        height: 1
        color: TolmarTokens.hairline
    }

    // One body per tab, only the current one shown: the others keep their delegates and their
    // scroll offsets.
    Item {
        id: bodies
        anchors.top: rule.bottom
        anchors.bottom: form.bottom
        anchors.topMargin: 6
        x: form.sideGap
        width: form.width - 2 * form.sideGap
        onHeightChanged: listHost.setPageRows(Math.floor(height / 50))
        DesktopTabBody {
            id: freeBody
            anchors.fill: parent
            name: "free"
            desk: listHost
            chrome: form.chrome
            tabModel: listHost.list.freeModel
            shown: listHost.tabName === "free"
        }
        DesktopTabBody {
            id: subsBody
            anchors.fill: parent
            name: "subs"
            desk: listHost
            chrome: form.chrome
            tabModel: listHost.list.subsModel
            shown: listHost.tabName === "subs"
        }
        DesktopTabBody {
            id: importedBody
            anchors.fill: parent
            name: "imported"
            desk: listHost
            chrome: form.chrome
            tabModel: listHost.list.importedModel
            shown: listHost.tabName === "imported"
        }
    }

    // The copy of the pinned header over the list's top; the real one scrolls away under it.
    PinnedSectionHeader {
        id: pinnedCopy
        objectName: "pinnedCopy"
        readonly property var block: form.shownBody.pinned
        x: bodies.x
        y: bodies.y
        width: bodies.width
        visible: block.key !== undefined && form.shownBody.scrolled
        chrome: form.chrome
        title: block.title !== undefined ? block.title : ""
        count: block.count !== undefined ? block.count : 0
        collapsed: block.collapsed === true
        background: Shell.paneColor
        overlapsContent: true
        Accessible.ignored: true
        onTap: listHost.toggleCollapsed(block.key)
    }

    Menu {
        id: addMenu
        objectName: "addMenu"
        property int chosen: -1
        function openWith(at: point) {
            addMenuEntries.model = listHost.addMenu()
            const p = form.mapFromItem(null, at.x, at.y)
            addMenu.popup(form, p.x, p.y)
        }
        // The chosen entry runs once the pop-up has closed.
        onClosed: {
            const n = addMenu.chosen
            addMenu.chosen = -1
            listHost.pickAdd(n)
        }
        Instantiator {
            id: addMenuEntries
            model: []
            // The entries are made inside the menu, where the linter follows no id.
            // qmllint disable unqualified
            delegate: MenuItem {
                required property var modelData
                objectName: "addMenu_" + modelData.key
                text: modelData.label
                height: 36
                font.pixelSize: 13
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.onPressAction: triggered()
                onTriggered: addMenu.chosen = modelData.n
            }
            // qmllint enable unqualified
            onObjectAdded: (index, object) => addMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => addMenu.removeItem(object)
        }
    }

    DropArea {
        id: drop
        objectName: "dropArea"
        anchors.fill: parent
        enabled: listHost.pointer
        onEntered: drag => { listHost.dragEntered(); drag.accept(Qt.CopyAction) }
        onExited: listHost.dragLeft()
        onDropped: dropped => {
            listHost.dropped(dropped.urls, dropped.hasText ? dropped.text : "")
            dropped.accept(Qt.CopyAction)
        }
    }

    Rectangle {
        id: overlay
        objectName: "dropOverlay"
        anchors.fill: parent
        anchors.margins: 10
        radius: 12
        color: Qt.rgba(Shell.paneColor.r, Shell.paneColor.g, Shell.paneColor.b, 0.88)
        border.width: 2
        border.color: TolmarTokens.accent
        opacity: listHost.list.dropHover ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        Column {
            anchors.centerIn: parent
            spacing: 8
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "\u2B07"
                font.pixelSize: 32
                color: TolmarTokens.accent
                textFormat: Text.PlainText
                Accessible.ignored: true
            }
            Text {
                objectName: "dropText"
                text: listHost.t("shellDropHere", listHost.textsRevision)
                font.pixelSize: 15
                font.bold: true
                color: TolmarTokens.textPrimary
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
