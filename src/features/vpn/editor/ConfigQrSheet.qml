import QtQuick
import Harlix.Design
import Harlix.Vpn.Editor

// The QR sheet's body: the title, the name when there is one, the code and the copy button.
TolmarSheetCard {
    id: body
    objectName: "qrSheet"

    property ConfigQrSheetState sheetState: null

    Text {
        objectName: "qrTitle"
        width: parent.width
        topPadding: 4
        text: body.sheetState ? body.sheetState.titleText : ""
        color: TolmarTokens.textPrimary
        font.pixelSize: 18
        font.weight: Font.Bold
        horizontalAlignment: Text.AlignHCenter
    }
    Text {
        objectName: "qrRemark"
        width: parent.width
        visible: text !== ""
        topPadding: 4
        text: body.sheetState ? body.sheetState.remark : ""
        color: TolmarTokens.textSecondary
        font.pixelSize: 12
        elide: Text.ElideRight
        maximumLineCount: 1
        horizontalAlignment: Text.AlignHCenter
    }
    Item { width: 1; height: 14 }
    ConfigQrSquare {
        anchors.horizontalCenter: parent.horizontalCenter
        text: body.sheetState ? body.sheetState.uri : ""
        tooLongText: body.sheetState ? body.sheetState.tooLongText : ""
    }
    Item { width: 1; height: 14 }
    GlassButton {
        objectName: "copyUriButton"
        anchors.horizontalCenter: parent.horizontalCenter
        compact: true
        text: body.sheetState ? "\u2398  " + body.sheetState.copyText : ""
        Accessible.name: body.sheetState ? body.sheetState.copyText : ""
        onClicked: if (body.sheetState) body.sheetState.copy()
    }
}
