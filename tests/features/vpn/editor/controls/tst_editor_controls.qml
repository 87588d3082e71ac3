import QtQuick
import QtTest
import Harlix.Vpn.Editor

// The form controls as a user drives them: the paste button, the row tap of a switch, the
// keyboard's done key, the pills' taps, and the section header's motion with and without
// animations.
Item {
    id: root
    width: 480
    height: 400

    // Puts text on the clipboard the way a user's copy does.
    TextEdit {
        id: clipboardWriter
        visible: false
        function put(text) {
            clipboardWriter.text = text
            clipboardWriter.selectAll()
            clipboardWriter.copy()
        }
    }

    Component {
        id: fieldComponent
        EditorField {
            width: 300
            label: "UUID"
            paste: true
        }
    }
    Component {
        id: switchComponent
        EditorSwitchRow {
            width: 300
            title: "Skip certificate check"
            subtitle: "Only for self signed servers. Less safe."
        }
    }
    Component {
        id: pillsComponent
        EditorPills {
            width: 300
            pills: [{ label: "None", value: "none", selected: false },
                    { label: "TLS", value: "tls", selected: true }]
        }
    }
    Component {
        id: headerComponent
        EditorSectionHeader {
            width: 300
            title: "Server"
            summary: "a.example:443"
        }
    }
    Component {
        id: spyComponent
        SignalSpy {}
    }

    TestCase {
        name: "EditorControls"
        when: windowShown

        function spyOn(target, signalName) {
            return createTemporaryObject(spyComponent, root, { target: target, signalName: signalName })
        }

        function cleanup() {
            motionSwitch.setReduced(false)
        }

        function test_pasteTrimsOnceAndCallsOnce() {
            const cases = [
                { tag: "spaces and a newline around a value", clip: "  \t b831381d-6324 \n", calls: 1,
                  value: "b831381d-6324" },
                { tag: "inner blanks stay", clip: " a b ", calls: 1, value: "a b" },
                { tag: "only blanks change nothing", clip: "   \n", calls: 0, value: "" },
            ]
            for (const c of cases) {
                const field = createTemporaryObject(fieldComponent, root, { text: "old" })
                const edited = spyOn(field, "edited")
                clipboardWriter.put(c.clip)
                const button = findChild(field, "fieldPaste")
                verify(button !== null, c.tag)
                mouseClick(button)
                compare(edited.count, c.calls, c.tag)
                if (c.calls > 0)
                    compare(edited.signalArguments[0][0], c.value, c.tag)
            }
        }

        function test_typingCallsWithTheNewText() {
            const field = createTemporaryObject(fieldComponent, root, { text: "" })
            const edited = spyOn(field, "edited")
            const line = findChild(field, "fieldLine")
            line.forceActiveFocus()
            keyClick(Qt.Key_A)
            keyClick(Qt.Key_B)
            compare(edited.count, 2)
            compare(edited.signalArguments[1][0], "ab")
        }

        function test_doneKeyOfAOneLineField() {
            const field = createTemporaryObject(fieldComponent, root, { paste: false })
            const done = spyOn(field, "done")
            findChild(field, "fieldLine").forceActiveFocus()
            keyClick(Qt.Key_Return)
            compare(done.count, 1)
        }

        function test_numberAndMultiLine() {
            const field = createTemporaryObject(fieldComponent, root,
                                                { number: true, multiline: true, text: "1" })
            const area = findChild(field, "fieldArea")
            verify(area.visible)
            verify(!findChild(field, "fieldLine").visible)
            verify((area.inputMethodHints & Qt.ImhDigitsOnly) !== 0, "the number keyboard")
            const pad = area.topPadding + area.bottomPadding
            verify(area.height >= 2 * field.lineHeight + pad - 0.5, "at least two lines")
            field.text = "1\n2\n3\n4\n5\n6\n7\n8"
            verify(area.height <= 4 * field.lineHeight + pad + 0.5, "at most four lines")
        }

        function test_errorIsTheFieldsDescription() {
            const field = createTemporaryObject(fieldComponent, root, { error: "UUID or password is required" })
            const line = findChild(field, "fieldLine")
            compare(line.Accessible.role, Accessible.EditableText)
            compare(line.Accessible.name, "UUID")
            compare(line.Accessible.description, "UUID or password is required")
            verify(findChild(field, "fieldError").visible)
        }

        function test_switchRowTapToggles() {
            const cases = [
                { tag: "tap on the title", target: "switchTitle", from: false },
                { tag: "tap on the switch", target: "switchToggle", from: false },
                { tag: "tap on the title of an on row", target: "switchTitle", from: true },
            ]
            for (const c of cases) {
                const row = createTemporaryObject(switchComponent, root, { checked: c.from })
                const toggled = spyOn(row, "toggled")
                mouseClick(findChild(row, c.target))
                compare(toggled.count, 1, c.tag)
                compare(toggled.signalArguments[0][0], !c.from, c.tag)
                compare(row.Accessible.role, Accessible.CheckBox, c.tag)
                compare(findChild(row, "switchToggle").checked, c.from, c.tag + ": the owner decides")
            }
        }

        function test_pillsAreRadioButtonsAndTheSelectedOneTaps() {
            const row = createTemporaryObject(pillsComponent, root)
            const picked = spyOn(row, "picked")
            const tls = findChild(row, "pill_tls")
            compare(tls.Accessible.role, Accessible.RadioButton)
            compare(tls.Accessible.checked, true)
            compare(findChild(row, "pill_none").Accessible.checked, false)
            mouseClick(tls)
            mouseClick(findChild(row, "pill_none"))
            compare(picked.count, 2)
            compare(picked.signalArguments[0][0], "tls")
            compare(picked.signalArguments[1][0], "none")
        }

        function test_headerTapAsksAndTheOwnerDecides() {
            const header = createTemporaryObject(headerComponent, root, { open: true, danger: true })
            const toggled = spyOn(header, "toggled")
            mouseClick(header)
            compare(toggled.count, 1)
            compare(header.open, true)
            compare(header.Accessible.role, Accessible.Button)
        }

        function test_headerMotion() {
            const cases = [
                { tag: "normal durations ease over 180 ms", reduced: false },
                { tag: "no animations jump", reduced: true },
            ]
            for (const c of cases) {
                motionSwitch.setReduced(c.reduced)
                const header = createTemporaryObject(headerComponent, root, { open: false })
                compare(header.progress, 0, c.tag + ": built closed, no motion")
                const summary = findChild(header, "sectionSummary")
                header.open = true
                if (c.reduced) {
                    compare(header.progress, 1, c.tag)
                } else {
                    verify(header.progress < 1, c.tag + ": still on its way")
                    tryCompare(header, "progress", 1, 2000, c.tag)
                }
                compare(summary.opacity, 0, c.tag + ": the summary faded out")
                compare(findChild(header, "sectionChevron").rotation, 180, c.tag + ": the chevron points up")
            }
            const built = createTemporaryObject(headerComponent, root, { open: true })
            compare(built.progress, 1, "built open shows open at once")
        }
    }
}
