import QtQuick
import Harlix.Design

// A title or a body line of the wizard's pages.
Text {
    property bool heading: false
    property bool centred: false
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    color: heading ? TolmarTokens.textPrimary : TolmarTokens.textSecondary
    font.family: "Vazirmatn"
    font.pixelSize: heading ? 22 : 14
    font.weight: heading ? Font.Bold : Font.Normal
    horizontalAlignment: centred ? Text.AlignHCenter : Text.AlignLeft
    Accessible.role: heading ? Accessible.Heading : Accessible.StaticText
    Accessible.name: text
}
