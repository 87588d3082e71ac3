import QtQuick

// A small remark under a line (the proxy-mode address row's), as plain text.
Text {
    property real padding: 0
    leftPadding: padding
    rightPadding: padding
    topPadding: padding
    bottomPadding: padding
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font.pointSize: 12.5 * 0.75  // 12.5 logical pixels: pixelSize takes whole pixels only
    lineHeight: 1.4
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
