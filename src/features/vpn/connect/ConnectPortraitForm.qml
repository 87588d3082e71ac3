import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks
import Harlix.Vpn.Connect
// The linter does not see the root's ids from delegates; the engine does.
// qmllint disable unqualified

// The connect screen in portrait: the pages under a folding header. Bottom to top: the pager of
// pages, the scrim, the section strip, the sticky bar's place and the hero. Every number comes
// from the header and the looks; gestures go out to the screen's state or as signals.
Item {
    id: form
    objectName: "connectPortraitForm"

    required property ConnectScreenState screenState
    readonly property PortraitHeader header: screenState.header
    readonly property alias pager: pager
    readonly property alias looks: looks
    // Announced only when it changes, unlike the header's layers, which change on every scroll.
    readonly property real foldRoom: header.distanceMax
    // What the host puts in the sticky selection bar's layer.
    default property alias barContent: barLayer.data
    readonly property Item barSlot: barLayer
    // The page whose toolbar holds the selection bar, as the host's actions place it, and that
    // toolbar's box for it once the page is made.
    property string barToolbarKey: ""
    property Item toolbarSlot: null

    signal rowSheetRequested(string groupId, string uri, bool free, bool imported)
    signal rowMenuRequested(point at, string groupId, string uri, bool free, bool imported)
    signal pingRequested(string groupId, string uri)
    // An import group's menu, from its header; `at` in window coordinates.
    signal headerMenuRequested(point at, string groupId)
    signal subPillPressed(int index)
    signal addRequested()

    // Rebuilds asked for while a list moves wait for this item's frames.
    Binding {
        target: form.screenState
        property: "view"
        value: form
        when: form.screenState !== null
    }

    ConnectPortraitLooks {
        id: looks
        screen: form.screenState
    }

    function pageOf(key: string) {
        for (let i = 0; i < pager.count; ++i) {
            const page = pager.itemAtIndex(i)
            if (page && page.objectName === "pageRows:" + key)
                return page
        }
        return null
    }

    onWidthChanged: sized()
    onHeightChanged: sized()
    Component.onCompleted: sized()
    function sized() {
        if (form.header && width > 0 && height > 0)
            form.header.windowSized(width, height, 0)
    }

    Connections {
        target: form.header
        function onScrollTo(key: string, offset: real) {
            const page = form.pageOf(key)
            if (!page)
                return
            // The blank above the rows may have grown this turn: the list takes it in, and
            // moves its origin, before the offset is read against that origin.
            if (page.headerItem) // qmllint disable
                page.headerItem.forceLayout() // qmllint disable
            page.contentY = page.originY + offset // qmllint disable
        }
    }
    Connections {
        target: looks
        function onChanged() {
            // A move of the pager's own (a pill's) is the state's only once it lands: a rebuild
            // before then would snap it back.
            if (!pager.moving && !settled.running && pager.currentIndex !== looks.pageIndex)
                pager.currentIndex = looks.pageIndex
        }
    }

    ListView {
        id: pager
        objectName: "pager"
        anchors.fill: parent
        clip: true
        orientation: ListView.Horizontal
        layoutDirection: form.LayoutMirroring.enabled ? Qt.RightToLeft : Qt.LeftToRight
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: Motion.d(Motion.media, 280)
        boundsBehavior: Flickable.StopAtBounds
        currentIndex: 0
        model: looks.pages
        // Every page is made once and kept: the set is small, and a page made as it slid into
        // view cost a long frame. Those out of sight are made between frames while the pager
        // rests, since a list only fills its buffer once it has stopped.
        cacheBuffer: Math.max(0, form.looks.pages.length - 1) * Math.max(1, width)
        // The continuous page position, 0 at the first page in either reading direction: a
        // right-to-left list counts its content from the first page too.
        readonly property real position: width <= 0 || count === 0 ? 0 : (contentX - originX) / width
        onPositionChanged: form.screenState.setPagerValue(position)
        onMovementEnded: form.screenState.swipeTo(currentIndex)
        onCurrentIndexChanged: if (!moving) settled.restart()

        // A move made by a pill or by the state lands when its animation ends.
        Timer {
            id: settled
            interval: pager.highlightMoveDuration + 20
            onTriggered: if (!pager.moving) form.screenState.swipeTo(pager.currentIndex)
        }

        delegate: ListView {
            // qmllint disable unqualified
            id: page
            required property var modelData
            required property int index
            readonly property string key: modelData.key
            readonly property string pageId: modelData.id
            readonly property bool current: index === pager.currentIndex
            property bool dragEnded: false
            objectName: "pageRows:" + key
            width: pager.width
            height: pager.height
            clip: true
            boundsBehavior: Flickable.DragOverBounds
            flickableDirection: Flickable.VerticalFlick
            reuseItems: true
            // A re-sort keeps each delegate where it is and gives it another row: the rows note
            // here where they stood, and each slides from its own old place.
            readonly property FlipPlaces flipPlaces: FlipPlaces {}
            // A page out of sight takes its rows' new contents once it comes back into sight.
            PageRowsGate {
                id: rowsGate
                source: page.modelData.rows ? page.modelData.rows : null
                open: page.visible
            }
            model: rowsGate
            // Pages not in sight are not read, nor drawn: the kept ones would cost every frame.
            Accessible.ignored: !current
            visible: Math.abs(index - pager.position) < 1
            // Everything but the footer; kept by hand, since the footer's own height is in the content's.
            property real restHeight: 0
            // The room above the floating bar, and enough blank that even a short page folds the
            // header fully.
            footer: Item {
                width: page.width
                height: Math.max(88, page.height + form.foldRoom - page.restHeight)
            }

            function report() {
                form.header.report(key, contentY - originY, Math.max(0, contentHeight - height))
            }
            // The list's start moves up when what stands above the rows grows, and the view keeps
            // contentY: at rest the page then reads as scrolled by the growth.
            property real lastOriginY: originY
            onOriginYChanged: {
                const rise = lastOriginY - originY
                lastOriginY = originY
                if (!moving && rise > 0)
                    form.header.listStartRose(key, contentY - originY, rise, Math.max(0, contentHeight - height)) // qmllint disable
            }
            // The last offset seen: an update's delta is the finger's, negative upward.
            property real lastOffset: 0
            onContentYChanged: {
                const offset = contentY - originY
                if (moving)
                    form.header.scrollUpdate(key, offset, lastOffset - offset)
                else
                    report()
                lastOffset = offset
            }
            // Later: the footer's height follows it, and would change the content in its own turn.
            function measureRest() {
                restHeight = contentHeight - (footerItem ? footerItem.height : 0)
            }
            onContentHeightChanged: {
                Qt.callLater(page.measureRest) // qmllint disable
                report()
            }
            // The drag is a finger's (not a touchpad's scroll), whose own velocity it ends with.
            property bool fingerDrag: false
            onMovementStarted: {
                dragEnded = false
                fingerDrag = finger.active // qmllint disable
                form.header.scrollStart(key) // qmllint disable
                form.screenState.scrollStarted()
            }
            // The list times its moves as they are handled: a pause of a millisecond or two
            // between two of them (the script heap's collection) reads as a fling, so a finger's
            // drag ends with the finger's own velocity.
            onDragEnded: {
                dragEnded = true
                form.header.dragEndWith(key, fingerDrag, finger.point.velocity.y, verticalVelocity) // qmllint disable
            }
            onMovementEnded: {
                if (!dragEnded)
                    form.header.scrollEndNoDrag(key) // qmllint disable
                dragEnded = false
                form.screenState.scrollEnded()
            }
            Component.onCompleted: {
                const offset = form.header.offsetOf(key)
                if (offset > 0)
                    contentY = originY + offset
                report()
            }
            Component.onDestruction: form.header.detach(key) // qmllint disable

            header: Column {
                width: page.width // qmllint disable
                Item {
                    // The blank the header stands over.
                    width: page.width // qmllint disable
                    height: form.header.topReserve // qmllint disable
                }
                // The page's toolbar place for the selection bar: a subscription page opens
                // room for it; the imported page's own toolbar, just below, trades its control
                // for the bar instead.
                Item {
                    id: toolbarSlot
                    objectName: "toolbarSlot:" + page.key // qmllint disable
                    readonly property bool holds: form.barToolbarKey === page.key // qmllint disable
                    readonly property bool ownToolbar: page.pageId === "imported" // qmllint disable
                    width: page.width // qmllint disable
                    height: holds && !ownToolbar ? 44 : 0
                    clip: !ownToolbar
                    z: 1
                    Behavior on height {
                        NumberAnimation {
                            duration: Motion.d(Motion.media, 180)
                            easing.type: Easing.OutCubic
                        }
                    }
                    function claim() {
                        if (holds)
                            form.toolbarSlot = toolbarSlot // qmllint disable
                        else if (form.toolbarSlot === toolbarSlot) // qmllint disable
                            form.toolbarSlot = null // qmllint disable
                    }
                    onHoldsChanged: claim()
                    Component.onCompleted: claim()
                    Component.onDestruction: if (form.toolbarSlot === toolbarSlot) form.toolbarSlot = null // qmllint disable
                }
                Loader {
                    width: page.width // qmllint disable
                    active: page.pageId !== "free" && page.pageId !== "imported" // qmllint disable
                    sourceComponent: GroupCard {
                        looks: form.looks // qmllint disable
                        groupId: page.pageId // qmllint disable
                    }
                }
                Loader {
                    width: page.width // qmllint disable
                    active: page.pageId === "imported" // qmllint disable
                    sourceComponent: ImportedPage {
                        looks: form.looks // qmllint disable
                        rows: form.screenState.importedRows // qmllint disable
                        barHere: form.barToolbarKey === page.key // qmllint disable
                        onAddTapped: form.screenState.addFromEmpty() // qmllint disable
                        onPingTapped: form.screenState.pingImported() // qmllint disable
                        onCancelTapped: form.screenState.cancelPing() // qmllint disable
                    }
                }
            }

            delegate: ConfigRow {
                id: line
                flipPlaces: page.flipPlaces // qmllint disable
                imported: page.pageId === "imported" // qmllint disable
                pageSwipe: page.modelData.swipe === true // qmllint disable
                onTapped: {
                    if (line.entry) {
                        if (form.screenState.pressRow(line.group, line.uri, false) === "sheet") // qmllint disable
                            form.rowSheetRequested(line.group, line.uri, line.group === "free", line.imported)
                    } else if (line.kind === "auto") {
                        form.screenState.tapAuto(line.group)
                    } else if (line.heading) {
                        form.screenState.toggleCollapsed(line.section)
                    }
                }
                onLongPressed: {
                    if (line.heading && line.menu) {
                        form.screenState.hapticRequested("medium") // qmllint disable
                        form.headerMenuRequested(line.menuPoint(), line.group)
                    } else if (line.entry && form.screenState.pressRow(line.group, line.uri, true) === "sheet") { // qmllint disable
                        form.rowSheetRequested(line.group, line.uri, line.group === "free", line.imported)
                    }
                }
                onMenuRequested: at => {
                    if (line.heading)
                        form.headerMenuRequested(at, line.group)
                    else
                        form.rowMenuRequested(at, line.group, line.uri, line.group === "free", line.imported)
                }
                onPingTapped: form.pingRequested(line.group, line.uri) // qmllint disable
                onPingPulled: form.pingRequested(line.group, line.uri) // qmllint disable
                onActionTapped: form.screenState.connectBest(line.group) // qmllint disable
                onMoveRequested: steps => form.screenState.moveImported(line.key, steps) // qmllint disable
            }
        }
    }

    // Above the pages and passive: it sees every press without taking it from the rows or the
    // flick, which a handler under them would never get to.
    Item {
        anchors.fill: parent
        PointHandler {
            id: finger
            onActiveChanged: active ? form.screenState.pointerDown() : form.screenState.pointerUp()
        }
    }

    HeaderScrim {
        anchors.left: parent.left
        anchors.right: parent.right
        coverHeight: form.header.scrimHeight
        progress: form.header.cover
    }

    SectionStrip {
        id: strip
        anchors.left: parent.left
        anchors.right: parent.right
        y: form.header.stripY
        looks: form.looks
        value: pager.position
        moving: pager.moving || settled.running
        opacity: form.header.stripOpacity
        enabled: form.header.stripTakesPointers
        // Faded below half, it is neither pressed nor read.
        shown: form.header.stripOpacity >= 0.5
        Accessible.ignored: !shown
        onMoveTo: index => {
            form.screenState.hapticRequested("selection")
            pager.currentIndex = index
        }
        onPillAction: index => {
            form.screenState.hapticRequested("medium")
            form.subPillPressed(index)
        }
        onAddTapped: form.addRequested()
    }

    Item {
        id: barLayer
        objectName: "stickyBarLayer"
        anchors.left: parent.left
        anchors.right: parent.right
        y: form.header.barY - form.header.barSlide
        height: childrenRect.height
        visible: form.header.barVisible
        opacity: form.header.barOpacity
        enabled: visible
        Accessible.ignored: !visible
    }

    Item {
        id: heroClip
        anchors.left: parent.left
        anchors.right: parent.right
        y: form.header.heroY
        // Never over the strip or the list.
        height: Math.max(0, form.header.stripTop)
        clip: true
        HeroBlock {
            width: parent.width
            header: form.header
            looks: form.looks
            onOrbTapped: form.screenState.tapOrb()
        }
    }
}
