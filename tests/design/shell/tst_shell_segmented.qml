import QtQuick
import QtTest
import Harlix.Design
import Harlix.Shell

// The segmented control: which segment is on the thumb, what a tap and the keys report, and
// the looks of hover and focus.
Item {
    id: root
    width: 400
    height: 200

    Component {
        id: segmentedComponent
        ShellSegmented {
            x: 20
            y: 20
            value: 2
            options: [{ value: 1, label: "One" }, { value: 2, label: "Two" }, { value: 3, label: "Three" }]
            property var asked: []
            onChanged: (value) => asked.push(value)
        }
    }
    Item {
        id: elsewhere
        x: 380
        y: 180
        width: 10
        height: 10
    }

    TestCase {
        name: "ShellSegmented"
        when: windowShown

        function make(props) {
            const control = createTemporaryObject(segmentedComponent, root, props || {})
            verify(control !== null)
            return control
        }
        function segment(control, i) { return findChild(control, "shellSegment" + i) }
        function look(control, i) { return findChild(segment(control, i), "shellSegmentLook") }
        function near(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01
                && Math.abs(a.b - b.b) < 0.01 && Math.abs(a.a - b.a) < 0.01
        }
        function selectedOnes(control) {
            const on = []
            for (let i = 0; i < control.options.length; ++i)
                if (segment(control, i).selected)
                    on.push(i)
            return on
        }

        function init() {
            mouseMove(root, 395, 5)
            elsewhere.forceActiveFocus()
        }

        function test_theValuesSegmentIsOnTheThumb() {
            const control = make()
            compare(selectedOnes(control), [1])
            verify(near(look(control, 1).background, Shell.thumbColor))
            compare(look(control, 0).background.a, 0)
            compare(findChild(segment(control, 1), "shellSegmentLabel").font.bold, true)
            // Drawn, also by the software renderer (a shader effect once left it blank there).
            waitForRendering(control)
            const at = segment(control, 1).mapToItem(root, 4, segment(control, 1).height / 2)
            verify(near(grabImage(root).pixel(at.x, at.y), Shell.thumbColor))
            control.value = 3
            compare(selectedOnes(control), [2])
        }

        function test_aValueMatchingNoOptionSelectsNone() {
            const control = make({ value: 7 })
            compare(selectedOnes(control), [])
            compare(control.selectedIndex, -1)
        }

        function test_tappingReportsTheValueAlsoWhenSelected() {
            const control = make()
            mouseClick(segment(control, 1))
            mouseClick(segment(control, 1))
            mouseClick(segment(control, 2))
            compare(control.asked, [2, 2, 3])
            // The owner moves the value; the control does not move it by itself.
            compare(control.value, 2)
        }

        function test_keysOnAFocusedSegmentReport_data() {
            return [
                { tag: "Select", key: Qt.Key_Select },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space },
            ]
        }
        function test_keysOnAFocusedSegmentReport(data) {
            const control = make()
            segment(control, 0).forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            compare(control.asked, [1])
        }

        function test_valuesOfAnyTypeCompare() {
            const kinds = ShellInput.ShellInput
            verify(kinds.touch !== undefined)
            const control = make({
                value: Shell.touchChrome.input,
                options: [{ value: kinds.pointer, label: "Mouse" }, { value: kinds.touch, label: "Touch" },
                          { value: kinds.remote, label: "Remote" }]
            })
            compare(selectedOnes(control), [1])
            mouseClick(segment(control, 2))
            compare(control.asked, [kinds.remote])
            control.value = "1"  // a text is not the member with that index
            compare(selectedOnes(control), [])
        }

        function test_hoverLightsTheLabel() {
            const control = make()
            verify(near(look(control, 0).labelColor, TolmarTokens.textSecondary))
            mouseMove(segment(control, 0), 5, 5)
            compare(segment(control, 0).hovered, true)
            verify(near(look(control, 0).labelColor, TolmarTokens.textPrimary))
        }

        function test_focusBorderOnlyWhileFocusIsShown() {
            const control = make()
            segment(control, 2).forceActiveFocus(Qt.MouseFocusReason)
            compare(segment(control, 2).activeFocus, true)
            compare(look(control, 2).borderColor.a, 0)
            elsewhere.forceActiveFocus()
            segment(control, 2).forceActiveFocus(Qt.TabFocusReason)
            verify(near(look(control, 2).borderColor, TolmarTokens.accent2))
            const background = findChild(segment(control, 2), "shellSegmentBackground")
            compare(background.border.width, 1.5)
        }

        function test_heightFollowsChromeAndDensity_data() {
            return [
                { tag: "pointer", chrome: Shell.pointerChrome, dense: false, height: 30, radius: 6, border: 1.5 },
                { tag: "pointer dense", chrome: Shell.pointerChrome, dense: true, height: 28, radius: 6, border: 1.5 },
                { tag: "touch", chrome: Shell.touchChrome, dense: false, height: 38, radius: 6, border: 1.5 },
                { tag: "remote", chrome: Shell.remoteChrome, dense: false, height: 46, radius: 10, border: 3 },
            ]
        }
        function test_heightFollowsChromeAndDensity(data) {
            const control = make({ chrome: data.chrome, dense: data.dense })
            compare(control.height, data.height)
            compare(segment(control, 0).height, data.height - 4)
            const background = findChild(segment(control, 0), "shellSegmentBackground")
            compare(background.radius, data.radius)
            compare(background.border.width, data.border)
        }

        function test_segmentsTakeTheirWidthUpToAnEqualShare() {
            const control = make({
                options: [{ value: 1, label: "A" }, { value: 2, label: "A much longer label than the rest" }]
            })
            const shortOne = segment(control, 0)
            const longOne = segment(control, 1)
            compare(shortOne.width, shortOne.implicitWidth)
            compare(longOne.width, longOne.implicitWidth)
            compare(control.implicitWidth, shortOne.width + longOne.width + 4)

            control.availableWidth = 204
            compare(shortOne.width, shortOne.implicitWidth)
            compare(longOne.width, 100)
            compare(findChild(longOne, "shellSegmentLabel").truncated, true)
            // The row lays its segments out before the next frame.
            tryCompare(findChild(control, "shellSegmentedTrack"), "width", shortOne.width + 100 + 4)
            compare(control.implicitWidth, shortOne.width + 100 + 4)
        }

        function test_namedForScreenReaders() {
            const control = make()
            compare(segment(control, 2).Accessible.role, Accessible.Button)
            compare(segment(control, 2).Accessible.name, "Three")
            compare(segment(control, 1).Accessible.checked, true)
            compare(segment(control, 2).Accessible.checked, false)
            segment(control, 2).Accessible.pressAction()
            compare(control.asked, [3])
        }
    }
}
