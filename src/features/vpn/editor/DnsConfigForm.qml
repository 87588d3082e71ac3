import QtQuick
import Harlix.Vpn.Editor

// The DNS sub-form over its DnsConfigFormState.
SubFormRows {
    id: root
    objectName: "dnsConfigForm"

    property DnsConfigFormState formState: null

    form: formState
}
