import QtQuick
import QtTest
import Harlix.Design

// Tapping a swatch asks for that accent; the ring follows the value the owner sets.
Item {
    width: 320
    height: 120

    AccentPicker {
        id: picker
        value: 0
        localeName: "en"
        onChanged: function(accent) { asked.push(accent) }
        property var asked: []
    }

    TestCase {
        name: "AccentPickerInput"
        when: windowShown

        function test_aTapAsksAndTheValueMovesTheRing() {
            const third = findChild(picker, "swatch2")
            verify(third !== null)
            mouseClick(third)
            compare(picker.asked, [2])
            compare(findChild(picker, "swatch0").selected, true)
            picker.value = 2
            compare(third.selected, true)
            compare(findChild(picker, "swatch0").selected, false)
        }
    }
}
