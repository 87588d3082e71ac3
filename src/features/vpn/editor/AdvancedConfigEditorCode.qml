import QtQuick
import QtQuick.Controls
import Harlix.Design

// A monospace, left-to-right text area of the editor sheet that grows from minLines to maxLines
// and scrolls beyond. Edits reach `edited` at most once per turn of the event loop, so a burst of
// keys costs one re-read of a long text; while not `live` (its tab hidden) the area skips the
// model's changes, so a long text is not laid out again for a page nobody sees.
ScrollView {
    id: code

    // The model's text; the area takes it whenever it changes while live.
    property string source
    property bool live: true
    property alias readOnly: area.readOnly
    property string label
    property string hint
    property string error
    property int minLines: 4
    property int maxLines: 10
    signal edited(string text)

    readonly property real lineHeight: metrics.height
    property bool taking: false
    implicitHeight: Math.min(Math.max(area.contentHeight, lineHeight * minLines), lineHeight * maxLines)
                    + area.topPadding + area.bottomPadding
    clip: true
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    // A user edit still waiting for the end of its burst goes to the model now (before an
    // action that reads the model).
    function commit() {
        if (!coalesce.running) return
        coalesce.stop()
        code.edited(area.text)
    }
    function take() {
        if (area.text === code.source) return
        code.taking = true
        area.text = code.source
        code.taking = false
    }

    onSourceChanged: if (live && !coalesce.running) take()
    onLiveChanged: if (live) take()
    Component.onCompleted: take()

    Timer {
        id: coalesce
        interval: 0
        onTriggered: code.edited(area.text)
    }

    FontMetrics {
        id: metrics
        font: area.font
    }

    TextArea {
        id: area
        objectName: code.objectName + "Area"
        font.family: "monospace"
        font.pixelSize: 12
        color: TolmarTokens.textPrimary
        placeholderText: code.hint
        placeholderTextColor: TolmarTokens.textFaint
        wrapMode: TextEdit.WrapAnywhere
        textFormat: TextEdit.PlainText
        selectByMouse: true
        horizontalAlignment: TextEdit.AlignLeft
        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
        background: Rectangle {
            radius: 10
            color: TolmarTokens.surfaceLow
            border.width: 1
            border.color: code.error !== "" ? TolmarTokens.dangerTone : TolmarTokens.hairline
        }
        onTextChanged: if (!code.taking && !readOnly) coalesce.restart()
        Accessible.role: Accessible.EditableText
        Accessible.name: code.label
        Accessible.description: code.error
        Accessible.editable: !readOnly
        Accessible.readOnly: readOnly
    }
}
