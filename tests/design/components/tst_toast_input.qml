import QtQuick
import QtTest
import Harlix.Design

// A toast without an action lets taps reach the screen beneath; one with an action takes them.
Item {
    id: root
    width: 400
    height: 300

    MouseArea {
        id: beneath
        anchors.fill: parent
        property int taps: 0
        onClicked: taps++
    }

    Component {
        id: toastComponent
        ToastView {
            message: "<b>Saved</b>"
            duration: 60000
            animationDuration: 0
        }
    }

    TestCase {
        name: "ToastInput"
        when: windowShown

        function bubbleOf(toast) {
            const bubble = findChild(toast, "toastBubble")
            verify(bubble !== null)
            return bubble
        }

        function test_withoutAnActionTapsPassThrough() {
            beneath.taps = 0
            const toast = createTemporaryObject(toastComponent, root)
            toast.begin()
            const bubble = bubbleOf(toast)
            tryCompare(bubble, "opacity", 1)
            mouseClick(bubble)
            compare(beneath.taps, 1)
        }

        function test_theActionTakesItsTapAndRuns() {
            beneath.taps = 0
            let ran = 0
            const toast = createTemporaryObject(toastComponent, root, {
                actionLabel: "Undo", onAction: function() { ran++ }
            })
            toast.begin()
            const action = findChild(toast, "toastAction")
            verify(action !== null)
            tryCompare(action, "visible", true)
            mouseClick(action)
            compare(ran, 1)
            compare(beneath.taps, 0)
            verify(toast.leaving)
        }

        function test_outsideTextIsShownAsItIs() {
            const toast = createTemporaryObject(toastComponent, root)
            const text = findChild(toast, "toastMessage")
            compare(text.textFormat, Text.PlainText)
            compare(text.text, "<b>Saved</b>")
        }
    }
}
