import QtQuick
import QtTest
import Harlix.Shell

// The column leaves a child alone up to 560 wide and centres it at 560 beyond.
Item {
    id: root
    width: 1200
    height: 800

    AdaptiveColumn {
        id: column
        height: 700
        Rectangle { id: child; objectName: "columnChild" }
    }

    TestCase {
        name: "AdaptiveColumn"
        when: windowShown

        function test_widths_data() {
            return [
                { tag: "360", width: 360, childWidth: 360, childX: 0 },
                { tag: "560", width: 560, childWidth: 560, childX: 0 },
                { tag: "561", width: 561, childWidth: 560, childX: 0.5 },
                { tag: "1100", width: 1100, childWidth: 560, childX: 270 },
            ]
        }
        function test_widths(data) {
            column.width = data.width
            compare(child.width, data.childWidth)
            compare(child.height, 700)
            const atColumn = child.mapToItem(column, 0, 0)
            compare(atColumn.x, data.childX)
            compare(atColumn.y, 0)
        }
    }
}
