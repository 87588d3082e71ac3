import QtQuick
import Harlix.Design

// The "info" pill that rows of information entries show where other rows show their latency.
Rectangle {
    id: badge
    objectName: "infoBadge"
    // The app sets the engine's language; alone (tests, tools) the default locale.
    property string locale: Qt.uiLanguage.length > 0 ? Qt.uiLanguage : Qt.locale().name
    readonly property string label: Surfaces.tr("infoBadge", locale)

    implicitWidth: caption.implicitWidth + 14
    implicitHeight: caption.implicitHeight + 4
    radius: 8
    color: Qt.rgba(TolmarTokens.textFaint.r, TolmarTokens.textFaint.g, TolmarTokens.textFaint.b, 0.14)

    Accessible.role: Accessible.StaticText
    Accessible.name: label

    Text {
        id: caption
        objectName: "infoBadgeText"
        anchors.centerIn: parent
        text: badge.label
        textFormat: Text.PlainText
        color: TolmarTokens.textFaint
        font.pixelSize: 12
        font.bold: true
        Accessible.ignored: true
    }
}
