import QtQuick
import QtTest
import Harlix.Vpn.Connect
import ConnectFormsTest

// Both forms of the connect screen, made as the app makes them: a click selects a row and the
// choice is stored, activating connects through the gate, and a remark written as markup is shown
// as the text it is. The screens are made in the root item: a TestCase itself is never visible.
Item {
    id: root
    width: 800
    height: 700

    TestCase {
        id: test
        name: "ConnectForms"
        when: windowShown

        Component {
            id: screenOf
            ConnectScreen {
                width: 800
                height: 700
            }
        }

        // The shown row (a desktop row or a portrait one) drawing that remark.
        function rowTitled(item, title) {
            if (!item || !item.visible)
                return null
            if (item.title === title && item.width > 0 && (item.objectName.startsWith("drow:") || item.entry !== undefined))
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = rowTitled(item.children[i], title)
                if (found)
                    return found
            }
            return null
        }

        function textsOf(item, text, out) {
            if (!item)
                return out
            if (item.text === text && item.textFormat !== undefined)
                out.push(item)
            for (let i = 0; i < item.children.length; ++i)
                textsOf(item.children[i], text, out)
            return out
        }

        function made(desktop, keptA) {
            Fixture.fresh(keptA)
            const screen = createTemporaryObject(screenOf, root, {desktop: desktop})
            verify(screen)
            tryVerify(() => rowTitled(screen, "A") && rowTitled(screen, "B"), 5000, "both rows shown")
            return screen
        }

        function init_data() {
            return [{tag: "desktop", desktop: true}, {tag: "portrait", desktop: false}]
        }

        function test_a_click_selects_the_row_and_stores_it(data) {
            const screen = made(data.desktop, false)
            mouseClick(rowTitled(screen, "B"))
            tryVerify(() => Fixture.storedKey() === Fixture.link("B"), 5000, "B stored")
            compare(screen.screenState.selectedKey, Fixture.link("B"))
            compare(Fixture.gateCalls(), [])
        }

        function test_activation_connects_through_the_gate_data() {
            return [{tag: "desktop double click", desktop: true}, {tag: "portrait orb", desktop: false}]
        }

        function test_activation_connects_through_the_gate(data) {
            const screen = made(data.desktop, true)
            tryCompare(screen.screenState, "selectedKey", Fixture.link("A"))
            if (data.desktop) {
                mouseDoubleClickSequence(rowTitled(screen, "B"))
                tryVerify(() => Fixture.gateCalls().length > 0, 5000, "a gate call")
                compare(Fixture.gateCalls(), ["connectWithAds B"])
            } else {
                const orb = findChild(screen, "orb")
                verify(orb)
                mouseClick(orb)
                tryVerify(() => Fixture.gateCalls().length > 0, 5000, "a gate call")
                compare(Fixture.gateCalls(), ["connectWithAds A"])
            }
        }

        function test_a_remark_in_markup_is_shown_as_it_stands(data) {
            const screen = made(data.desktop, false)
            tryVerify(() => rowTitled(screen, Fixture.markup()), 5000, "the markup row")
            const texts = textsOf(rowTitled(screen, Fixture.markup()), Fixture.markup(), [])
            verify(texts.length > 0, "the remark drawn")
            for (const t of texts)
                compare(t.textFormat, Text.PlainText)
        }
    }
}
