import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.ProxyMode
import Harlix.Settings
// qmllint disable unqualified

// The settings: one scrolling list of sections over one SettingsScreenModel, the portrait
// dashboard's settings page and the landscape shell's settings pane. Sheets, dialogs, toasts and
// the logs page are shown here for the model.
Item {
    id: screen
    objectName: "settingsScreen"

    // The landscape shell's chrome; none on the dashboard.
    property var chrome: null
    property SettingsScreenModel model: SettingsScreenModel {
        shown: screen.visible
        host: screen
    }
    readonly property var rows: model.rowMap
    readonly property var titles: model.sectionTitles
    // The shown sheet while the model has one open.
    property var openSheet: null
    property string policyTitle: ""
    property string policyText: ""
    // The logs page, for a host without a StackView to push it on.
    signal logsRequested()

    Accessible.role: Accessible.Pane
    Accessible.name: titles.sectionDisplay !== undefined ? model.textOf("tabSettings") : ""
    LayoutMirroring.enabled: model.rightToLeft
    LayoutMirroring.childrenInherit: true

    function entry(key) {
        const e = rows[key]
        return e !== undefined ? e : ({ title: "", value: "", subtitle: "", checked: false, rtl: false, shown: false })
    }

    function iconOf(key) {
        const icons = {
            theme: "\u{1F313}", simpleTheme: "\u{1F3A8}", language: "\u{1F310}", autoUpdateSubs: "\u21BB",
            autoRemoveEndedSubs: "\u{1F5D1}", groupByProtocol: "\u25A6", autoPing: "\u26A1", pingTimeout: "\u23F1",
            routingMode: "\u21C4", tunnelDns: "\u{1F5C4}", dnsTunnelResolvers: "\u{1F50D}", navLogs: "\u{1F9FE}",
            killSwitchToggle: "\u{1F6E1}", muxToggle: "\u2B58", fragmentToggle: "\u2237", tunStack: "\u2630",
            mtuTitle: "\u{1F4CF}", fakednsToggle: "\u26A1", ipv6Toggle: "\u{1F310}", backupTitle: "\u{1F4E4}",
            restoreTitle: "\u{1F4E5}", privacyPolicy: "\u{1F512}", version: "\u2139", coreVersions: "\u{1F5A5}"
        }
        return icons[key] !== undefined ? icons[key] : "\u2699"
    }

    function pushLogs() {
        const stack = screen.StackView.view
        if (!stack) {
            screen.logsRequested()
            return
        }
        const page = Qt.createComponent("qrc:/qt/qml/Harlix/Logs/LogsPage.qml")
        stack.push(page.status === Component.Ready ? page : logsPlaceholder)
    }

    function syncSheet() {
        if (model.sheet && !openSheet) {
            const shown = TolmarSheets.show(sheetBody, screen)
            if (!shown) {
                model.close()
                return
            }
            openSheet = shown
            // Only a sheet the user closed tells the model; one the model closed may end after the
            // model has opened its next sheet or dialog.
            shown.finished.connect(() => {
                if (!screen || screen.openSheet !== shown) return
                screen.openSheet = null
                screen.model.close()
            })
        } else if (!model.sheet && openSheet) {
            const closing = openSheet
            openSheet = null
            closing.close()
        }
    }

    Connections {
        target: screen.model
        function onSheetChanged() { screen.syncSheet() }
        function onDialogChanged() {
            if (screen.model.dialog && !dialog.opened) dialog.open()
            else if (!screen.model.dialog && dialog.opened) dialog.close()
        }
        function onToastRequested(key, text, actionKey, icon, durationMs) {
            const options = { duration: durationMs, icon: icon === "error" ? "\u26A0" : "" }
            if (actionKey.length > 0) {
                options.actionLabel = screen.model.textOf(actionKey)
                options.onAction = () => screen.model.toastAction()
            }
            TolmarToast.show(screen, text, options)
        }
        function onLogsRequested() { screen.pushLogs() }
        function onPolicyRequested(title, text) {
            screen.policyTitle = title
            screen.policyText = text
            TolmarSheets.show(policyBody, screen, true)
        }
    }

    Flickable {
        id: list
        objectName: "settingsList"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 16 + 88
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: column
            x: 16
            y: 16
            width: list.width - 32
            spacing: 16

            SettingsSection {
                title: screen.titles.sectionDisplay !== undefined ? screen.titles.sectionDisplay : ""
                sectionKey: "sectionDisplay"
                SettingsEntryView { screenItem: screen; rowKey: "theme" }
                SettingsEntryView { screenItem: screen; rowKey: "simpleTheme" }
                AccentPicker {
                    objectName: "settingsAccent"
                    width: parent.width
                    value: screen.model.accentIndex
                    localeName: screen.model.localeName
                    onChanged: accent => screen.model.setAccentIndex(accent)
                }
                SettingsEntryView { screenItem: screen; rowKey: "language"; last: true }
            }
            SettingsSection {
                title: screen.titles.sectionConfigs !== undefined ? screen.titles.sectionConfigs : ""
                sectionKey: "sectionConfigs"
                SettingsEntryView { screenItem: screen; rowKey: "autoUpdateSubs" }
                SettingsEntryView { screenItem: screen; rowKey: "autoRemoveEndedSubs" }
                SettingsEntryView { screenItem: screen; rowKey: "groupByProtocol" }
                SettingsEntryView { screenItem: screen; rowKey: "autoPing" }
                PingTimeoutRow { screenItem: screen }
            }
            ProxyModeSelector {
                id: modeSelector
                width: parent.width
                model: ProxyModeSelectorModel {
                    locale: screen.model.localeName
                    mode: screen.model.connectionMode
                    onModePicked: mode => screen.model.pickMode(mode)
                }
                onToast: text => TolmarToast.show(screen, text)
            }
            WindowFormSelector {
                width: parent.width
                heading: screen.model.formHeading
                options: screen.model.formOptions
                onPicked: form => screen.model.pickForm(form)
            }
            SettingsSection {
                title: screen.titles.sectionConnection !== undefined ? screen.titles.sectionConnection : ""
                sectionKey: "sectionConnection"
                SettingsEntryView { screenItem: screen; rowKey: "routingMode" }
                SettingsEntryView { screenItem: screen; rowKey: "tunnelDns" }
                SettingsEntryView { screenItem: screen; rowKey: "dnsTunnelResolvers"; last: true }
            }
            SettingsSection {
                title: screen.titles.navLogs !== undefined ? screen.titles.navLogs : ""
                sectionKey: "navLogs"
                SettingsEntryView { screenItem: screen; rowKey: "navLogs"; last: true }
            }
            SettingsSection {
                title: screen.titles.sectionNetwork !== undefined ? screen.titles.sectionNetwork : ""
                sectionKey: "sectionNetwork"
                SettingsEntryView { screenItem: screen; rowKey: "killSwitchToggle" }
                SettingsEntryView { screenItem: screen; rowKey: "muxToggle" }
                SettingsEntryView { screenItem: screen; rowKey: "fragmentToggle"; last: true }
            }
            SettingsSection {
                title: screen.titles.sectionAdvanced !== undefined ? screen.titles.sectionAdvanced : ""
                sectionKey: "sectionAdvanced"
                SettingsEntryView { screenItem: screen; rowKey: "tunStack" }
                SettingsEntryView { screenItem: screen; rowKey: "mtuTitle" }
                SettingsEntryView { screenItem: screen; rowKey: "fakednsToggle" }
                SettingsEntryView { screenItem: screen; rowKey: "ipv6Toggle"; last: true }
            }
            SettingsSection {
                title: screen.titles.sectionData !== undefined ? screen.titles.sectionData : ""
                sectionKey: "sectionData"
                SettingsEntryView { screenItem: screen; rowKey: "backupTitle" }
                SettingsEntryView { screenItem: screen; rowKey: "restoreTitle"; last: true }
            }
            SettingsSection {
                title: screen.titles.sectionAbout !== undefined ? screen.titles.sectionAbout : ""
                sectionKey: "sectionAbout"
                SettingsEntryView { screenItem: screen; rowKey: "privacyPolicy" }
                SettingsEntryView { screenItem: screen; rowKey: "version"; last: !screen.entry("coreVersions").shown }
                CoresRow { screenItem: screen }
            }
        }
    }

    Component {
        id: sheetBody
        SettingsSheetBody {
            sheet: screen.model.sheet
            onPicked: tileId => screen.model.pick(tileId)
        }
    }

    Component {
        id: policyBody
        PolicySheetBody {
            title: screen.policyTitle
            text: screen.policyText
        }
    }

    Component {
        id: logsPlaceholder
        Item {
            objectName: "logsPage"
            Accessible.role: Accessible.Pane
            Accessible.name: screen.model.textOf("navLogs")
        }
    }

    SettingsDialogView {
        id: dialog
        screenModel: screen.model
    }
}
