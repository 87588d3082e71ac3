import QtQuick
import Harlix.Design
import Harlix.Vpn.Blocks

// The poor-line hint under the connect control: a one-bar signal mark and the level's text in the
// warning tone while the trusted level is bad and no tunnel is up; an empty full-width box
// otherwise. Read out as an alert named by its text.
Item {
    id: note
    objectName: "lineNote"

    property real noteScale: 1
    // The schedule, made by the host, which binds its inputs to the connection, the sweep and the
    // speed test: LineNote { schedule: LineNoteState { status: ... } }.
    property LineNoteState schedule
    readonly property string text: schedule ? schedule.text : ""
    readonly property bool showing: text !== ""

    implicitWidth: row.implicitWidth + 32
    implicitHeight: showing ? row.implicitHeight + 6 * noteScale : 0
    height: implicitHeight
    clip: true
    Behavior on implicitHeight {
        NumberAnimation { duration: Motion.d(Motion.media, 280); easing.type: Easing.InOutCubic }
    }

    Accessible.role: Accessible.AlertMessage
    Accessible.name: note.text
    Accessible.ignored: !showing

    Row {
        id: row
        objectName: "lineNoteRow"
        visible: note.showing
        anchors.top: parent.top
        anchors.topMargin: 6 * note.noteScale
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(implicitWidth, Math.max(0, note.width - 32))
        spacing: 6 * note.noteScale

        Item {
            // One bar of four lit: the signal is there, but weak.
            id: mark
            objectName: "lineNoteMark"
            width: 16 * note.noteScale
            height: 16 * note.noteScale
            anchors.verticalCenter: parent.verticalCenter
            Accessible.ignored: true
            // qmllint disable unqualified
            Repeater {
                model: 4
                Rectangle {
                    required property int index
                    width: mark.width / 5
                    height: mark.height * (index + 1) / 4
                    x: index * mark.width / 4 + mark.width / 40
                    y: mark.height - height
                    radius: width / 3
                    color: index === 0 ? TolmarTokens.warningTone
                                       : Qt.rgba(TolmarTokens.warningTone.r, TolmarTokens.warningTone.g,
                                                 TolmarTokens.warningTone.b, 0.25)
                }
            }
            // qmllint enable unqualified
        }
        Text {
            id: label
            objectName: "lineNoteText"
            width: Math.min(implicitWidth, Math.max(0, note.width - 32 - mark.width - row.spacing))
            text: note.text
            textFormat: Text.PlainText
            color: TolmarTokens.warningTone
            font.pointSize: 12.5 * 0.75 * note.noteScale  // logical pixels as points at 96 dpi
            lineHeight: 1.35
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            Accessible.ignored: true
        }
    }
}
