import QtQuick
import QtTest
import Harlix.Design
import Harlix.Shell

// The icon button's looks for hover, focus and the active states, and every way to press it.
Item {
    id: root
    width: 300
    height: 200

    Component {
        id: buttonComponent
        ShellIconButton {
            x: 40
            y: 40
            tooltip: "Settings"
            property int taps: 0
            onTap: taps += 1
        }
    }
    Item {
        id: elsewhere
        objectName: "elsewhere"
        x: 200
        y: 150
        width: 20
        height: 20
        focus: true
    }

    TestCase {
        name: "ShellIconButton"
        when: windowShown

        function make(props) {
            const button = createTemporaryObject(buttonComponent, root, props || {})
            verify(button !== null)
            return button
        }
        function near(a, b) {
            return Math.abs(a.r - b.r) < 0.01 && Math.abs(a.g - b.g) < 0.01
                && Math.abs(a.b - b.b) < 0.01 && Math.abs(a.a - b.a) < 0.01
        }
        function primaryAt(alpha) {
            const p = TolmarTokens.textPrimary
            return Qt.rgba(p.r, p.g, p.b, alpha)
        }
        function settlesAt(read, expected) {
            tryVerify(function() { return near(read(), expected) }, 2000, read() + " should settle at " + expected)
        }
        function background(button) { return findChild(button, "shellIconButtonBackground") }
        function look(button) { return findChild(button, "shellIconButtonLook") }
        function icon(button) { return findChild(button, "shellIconButtonIcon") }
        function leave() { mouseMove(root, 5, 5) }

        function init() {
            leave()
            elsewhere.forceActiveFocus()
        }

        function test_sizesFollowTheChrome_data() {
            return [
                { tag: "pointer", chrome: Shell.pointerChrome, side: 30, icon: 18, border: 2, radius: 8 },
                { tag: "touch", chrome: Shell.touchChrome, side: 38, icon: 22, border: 2, radius: 8 },
                { tag: "remote", chrome: Shell.remoteChrome, side: 46, icon: 26.4, border: 3, radius: 12 },
            ]
        }
        function test_sizesFollowTheChrome(data) {
            const button = make({ chrome: data.chrome })
            compare(button.width, data.side)
            compare(button.height, data.side)
            fuzzyCompare(icon(button).width, data.icon, 0.001)
            compare(background(button).border.width, data.border)
            compare(background(button).radius, data.radius)
        }

        function test_hoverShowsTheFaintBackground() {
            const button = make()
            compare(background(button).color.a, 0)
            mouseMove(button, 10, 10)
            compare(button.hovered, true)
            settlesAt(() => background(button).color, primaryAt(0.07))
            leave()
            compare(button.hovered, false)
            tryVerify(function() { return background(button).color.a < 0.001 })
        }

        function test_activeWithoutFillShowsTheAccentAndOnlyHovers() {
            const button = make({ active: true })
            settlesAt(() => icon(button).color, TolmarTokens.accent2)
            compare(background(button).color.a, 0)
            mouseMove(button, 10, 10)
            settlesAt(() => background(button).color, primaryAt(0.07))
        }

        function test_activeWithFillKeepsItsBackgroundWhileHovered() {
            const button = make({ active: true, fillActive: true })
            settlesAt(() => background(button).color, primaryAt(0.10))
            mouseMove(button, 10, 10)
            compare(button.hovered, true)
            verify(near(look(button).background, primaryAt(0.10)))
        }

        function test_inactiveIconIsSecondaryAndAGivenColourWins() {
            const plain = make()
            verify(near(icon(plain).color, TolmarTokens.textSecondary))
            const coloured = make({ active: true, color: "#ff0000" })
            verify(near(icon(coloured).color, Qt.rgba(1, 0, 0, 1)))
        }

        function test_focusBorderOnlyWhileFocusIsShown() {
            const button = make()
            button.forceActiveFocus(Qt.MouseFocusReason)
            compare(button.activeFocus, true)
            compare(look(button).borderColor.a, 0)
            elsewhere.forceActiveFocus()
            button.forceActiveFocus(Qt.TabFocusReason)
            settlesAt(() => background(button).border.color, TolmarTokens.accent2)
            elsewhere.forceActiveFocus(Qt.TabFocusReason)
            tryVerify(function() { return background(button).border.color.a < 0.001 })
        }

        function test_aRemotesArrowsShowFocusLikeTab() {
            const first = make({ chrome: Shell.remoteChrome })
            const second = make({ chrome: Shell.remoteChrome, x: 100 })
            first.KeyNavigation.right = second
            first.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Right)
            compare(second.activeFocus, true)
            verify(near(look(second).borderColor, TolmarTokens.accent2))
            compare(look(first).borderColor.a, 0)
            compare(background(second).border.width, 3)
        }

        function test_everyActivationCallsOnTap_data() {
            return [
                { tag: "Select", key: Qt.Key_Select },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
                { tag: "Space", key: Qt.Key_Space },
            ]
        }
        function test_everyActivationCallsOnTap(data) {
            const button = make()
            button.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            compare(button.taps, 1)
        }

        function test_aClickAnywhereInTheSquareCallsOnTap() {
            const button = make()
            mouseClick(button, 1, 1)
            mouseClick(button, button.width - 1, button.height - 1)
            compare(button.taps, 2)
        }

        function test_unfocusedKeysDoNothing() {
            const button = make()
            keyClick(Qt.Key_Select)
            compare(button.taps, 0)
        }

        function test_restingPointerShowsTheTooltip() {
            const button = make()
            const tip = findChild(button, "shellIconButtonTooltip")
            mouseMove(button, 10, 10)
            tryCompare(tip, "opened", true, 3000)
            compare(tip.text, "Settings")
            leave()
            tryCompare(tip, "opened", false, 3000)
        }

        function test_iconViewReplacesTheIcon() {
            const button = make({ iconView: spinner })
            verify(!icon(button).visible)
            const view = findChild(button, "shellIconButtonView")
            compare(view.status, Loader.Ready)
            compare(view.item.objectName, "spinnerStandIn")
        }

        function test_namedForScreenReaders() {
            const button = make()
            compare(button.Accessible.role, Accessible.Button)
            compare(button.Accessible.name, "Settings")
            // A screen reader's press action goes through the same tap.
            button.Accessible.pressAction()
            compare(button.taps, 1)
        }
    }

    Component {
        id: spinner
        Rectangle { objectName: "spinnerStandIn"; width: 10; height: 10 }
    }
}
