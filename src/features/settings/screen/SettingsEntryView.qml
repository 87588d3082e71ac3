import QtQuick
import Harlix.Design
// qmllint disable unqualified

// One row of a section by its key, a plain row or a switch row as the model says, with the line
// to the next row; a row the model hides folds away.
Item {
    id: view

    required property var screenItem
    required property string rowKey
    property bool last: false
    readonly property var entry: screenItem.entry(rowKey)
    readonly property bool shown: entry.shown === true

    width: parent ? parent.width : 0
    height: shown ? content.implicitHeight : 0
    clip: height < content.implicitHeight
    visible: height > 0
    Behavior on height {
        NumberAnimation { duration: Motion.d(Motion.media, 280); easing.type: Easing.InOutCubic }
    }

    Column {
        id: content
        width: parent.width

        Loader {
            width: parent.width
            sourceComponent: view.entry.kind === "switch" ? switchRow : plainRow
        }
        Rectangle {
            visible: !view.last
            x: view.LayoutMirroring.enabled ? 0 : 52
            width: parent.width - 52
            height: 1
            color: TolmarTokens.textFaint
            opacity: 0.12
        }
    }

    Component {
        id: plainRow
        SettingsRow {
            rowKey: view.rowKey
            title: view.entry.title
            value: view.entry.value
            valueRtl: view.entry.rtl
            glyphText: view.screenItem.iconOf(view.rowKey)
            onTappedRow: key => view.screenItem.model.tap(key)
        }
    }
    Component {
        id: switchRow
        SettingsSwitchRow {
            rowKey: view.rowKey
            title: view.entry.title
            subtitle: view.entry.subtitle
            value: view.entry.checked
            glyphText: view.screenItem.iconOf(view.rowKey)
            onSwitched: (key, value) => view.screenItem.model.toggle(key, value)
        }
    }
}
