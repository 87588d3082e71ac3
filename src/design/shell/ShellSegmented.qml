import QtQuick
import Harlix.Shell

// A row of options on a track, the selected one on the thumb. `options` holds
// {value, label} pairs whose value is of any type, compared with `value`; tapping a segment
// calls onChanged with its value, also when it is already selected.
Item {
    id: control

    property shellChrome chrome: Shell.pointerChrome
    property var value
    property var options: []
    property bool dense: false
    // What a segment's width is capped against: an equal share of it each. No cap by default.
    property real availableWidth: Infinity
    property string accessibleName
    signal changed(var value)

    readonly property int selectedIndex: Shell.optionIndex(options, value)

    implicitWidth: segments.width + 4
    implicitHeight: chrome.segmentedHeight(dense)

    Accessible.role: Accessible.Grouping
    Accessible.name: accessibleName

    Rectangle {
        objectName: "shellSegmentedTrack"
        width: segments.width + 4
        height: control.height
        radius: control.chrome.cornerRadius
        color: Shell.trackColor
    }

    Row {
        id: segments
        x: 2
        y: 2
        height: control.height - 4

        Repeater {
            id: repeater
            model: control.options

            // Qt 6.4's linter knows no bound component scope, so it cannot see the ids here.
            // qmllint disable unqualified
            delegate: ShellSegment {
                required property var modelData
                required property int index

                objectName: "shellSegment" + index
                height: segments.height
                width: Shell.segmentWidth(implicitWidth, control.availableWidth - 4, repeater.count)
                chrome: control.chrome
                label: modelData.label
                selected: index === control.selectedIndex
                thumbColor: Shell.thumbColor
                dense: control.dense
                onTap: control.changed(modelData.value)
            }
            // qmllint enable unqualified
        }
    }
}
