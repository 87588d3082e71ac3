import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Logs

// The listed lines, oldest first and the newest at the bottom, left to right in every language;
// only the lines on screen are made. It opens on the newest lines and follows new ones while it
// is scrolled to its end. A long press (or a screen reader's press) on a line copies it.
Item {
    id: frame
    property LogLinesModel lines
    signal held(int row)

    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    ListView {
        id: list
        objectName: "logsLinesList"
        // Fewer lines than fit sit at the bottom.
        anchors.bottom: parent.bottom
        width: parent.width
        height: Math.min(frame.height, contentHeight)
        clip: true
        model: frame.lines
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        // Only the lines on screen are made: each publication brings a screenful of new lines,
        // and the default 320 px of lines above the view were made again with every one.
        cacheBuffer: 0
        ScrollBar.vertical: ScrollBar { objectName: "logsScrollBar" }
        property bool following: true
        readonly property string mono: LogFonts.fixedFamily

        onMovementEnded: following = atYEnd
        // Once per publication, after the view has laid out and measured lines: positioned at the
        // end before any line is measured, the view builds every line up to the last.
        function toEnd() { if (following) positionViewAtEnd() }
        // qmllint disable
        onCountChanged: if (following) Qt.callLater(toEnd)
        // qmllint enable
        Component.onCompleted: positionViewAtEnd()

        // qmllint disable unqualified
        // The line's own text is the delegate, its clock and tag a child in its left padding: two
        // items a line, the fewest that keep the prefix in its own colour.
        delegate: Text {
            id: line
            objectName: "logLineText"
            required property int index
            required property string prefix
            required property string level
            required property string format
            required property string body
            text: body
            width: ListView.view.width - 12
            leftPadding: prefixText.implicitWidth
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            font.family: list.mono
            font.pixelSize: 12  // 11.5 rounded: Qt sizes fonts in whole pixels
            lineHeight: 1.35
            color: line.level === "error" ? TolmarTokens.pingBad
                 : line.level === "warn" ? TolmarTokens.warningTone
                 : line.level === "debug" ? TolmarTokens.textSecondary : TolmarTokens.textPrimary
            Accessible.role: Accessible.StaticText
            Accessible.name: line.format
            Accessible.onPressAction: frame.held(line.index)

            Text {
                id: prefixText
                text: line.prefix
                textFormat: Text.PlainText
                font.family: list.mono
                font.pixelSize: 12
                lineHeight: 1.35
                color: TolmarTokens.textFaint
            }
            TapHandler {
                onLongPressed: frame.held(line.index)
            }
        }
        // qmllint enable unqualified
    }
}
