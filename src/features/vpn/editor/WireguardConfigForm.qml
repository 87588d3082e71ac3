import QtQuick
import Harlix.Design
import Harlix.Vpn.Editor

// The WireGuard and AmneziaWG sub-form over its WireguardConfigFormState; the banner's chip
// pastes a whole profile from the clipboard, and the model's outcome becomes a toast.
SubFormRows {
    id: root
    objectName: "wireguardConfigForm"

    property WireguardConfigFormState formState: null

    form: formState
    onBannerAction: if (root.formState) root.formState.pasteConfFromClipboard()

    Connections {
        target: root.form
        function onToast(text: string, error: bool) {
            TolmarToast.show(root, text, error ? {icon: "\u26A0"} : {})
        }
    }
}
