import QtQuick
import QtQuick.Controls
import Harlix.Design
import Harlix.Vpn.ProxyMode
import Harlix.Onboarding

// The first-run wizard: the skip bar, one page per step (changed only by the buttons), the dots
// and the button row. Everything it shows and does comes from its OnboardingState.
Item {
    id: wizard
    objectName: "onboardingWizard"

    // The state may be handed in (a test, a tool); else one on the app's container.
    property OnboardingState wizardState: OnboardingState {}
    // Onboarding is stored as done; once.
    signal done()

    readonly property int slideMs: Motion.d(Motion.media, 280)
    readonly property int fadeMs: Motion.d(Motion.media, 180)
    function tr(key: string): string {
        return Surfaces.tr(key, wizard.wizardState.locale)
    }

    LayoutMirroring.enabled: wizardState.rightToLeft
    LayoutMirroring.childrenInherit: true
    Accessible.role: Accessible.Pane
    Accessible.name: tr("onbWelcomeTitle")

    Connections {
        target: wizard.wizardState
        function onDone() { wizard.done() }
    }

    Item {
        id: column
        width: Math.min(parent.width, 560)
        height: parent.height
        anchors.horizontalCenter: parent.horizontalCenter

        Item {
            id: bar
            width: parent.width
            height: 48
            AbstractButton {
                id: skip
                objectName: "onbSkipButton"
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                padding: 10
                opacity: wizard.wizardState.skipShown ? 1 : 0
                enabled: wizard.wizardState.skipShown
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: wizard.fadeMs; easing.type: Easing.OutCubic } }
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.ignored: !wizard.wizardState.skipShown
                Accessible.onPressAction: if (enabled) wizard.wizardState.tap("onbSkip")
                text: wizard.tr("onbSkip")
                onClicked: wizard.wizardState.tap("onbSkip")
                contentItem: Text {
                    text: skip.text
                    textFormat: Text.PlainText
                    color: TolmarTokens.textSecondary
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                }
                background: Rectangle {
                    radius: 12
                    color: "transparent"
                    border.width: skip.visualFocus ? 2 : 0
                    border.color: TolmarTokens.accent2
                }
            }
        }

        Item {
            id: pagesArea
            objectName: "onbPages"
            anchors.top: bar.bottom
            anchors.bottom: dots.top
            anchors.bottomMargin: 12
            width: parent.width
            clip: true

            // Laid out left to right in every language; each page mirrors its own content.
            Row {
                id: strip
                objectName: "onbStrip"
                LayoutMirroring.enabled: false
                LayoutMirroring.childrenInherit: true
                height: parent.height
                x: -wizard.wizardState.index * pagesArea.width
                Behavior on x { NumberAnimation { duration: wizard.slideMs; easing.type: Easing.InOutCubic } }

                Repeater {
                    model: wizard.wizardState.steps
                    // qmllint disable unqualified
                    delegate: Loader {
                        id: page
                        required property string modelData
                        required property int index
                        readonly property bool current: index === wizard.wizardState.index
                        objectName: "onbPage_" + modelData
                        width: pagesArea.width
                        height: pagesArea.height
                        enabled: current
                        Accessible.ignored: !current
                        LayoutMirroring.enabled: wizard.wizardState.rightToLeft
                        LayoutMirroring.childrenInherit: true
                        sourceComponent: modelData === "welcome" ? welcomePage
                                       : modelData === "language" ? languagePage
                                       : modelData === "theme" ? themePage
                                       : modelData === "notifications" ? notificationsPage
                                       : modelData === "mode" ? modePage : readyPage
                    }
                    // qmllint enable unqualified
                }
            }
        }

        Row {
            id: dots
            objectName: "onbDots"
            anchors.bottom: buttonRow.top
            anchors.bottomMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Accessible.ignored: true
            Repeater {
                model: wizard.wizardState.steps.length
                // qmllint disable unqualified
                delegate: Rectangle {
                    required property int index
                    readonly property bool current: index === wizard.wizardState.index
                    width: current ? 18 : 6
                    height: 6
                    radius: 3
                    color: current ? TolmarTokens.accent : Surfaces.withAlpha(TolmarTokens.textFaint, 0.5)
                    Behavior on width { NumberAnimation { duration: wizard.slideMs; easing.type: Easing.InOutCubic } }
                    Behavior on color { ColorAnimation { duration: wizard.slideMs; easing.type: Easing.InOutCubic } }
                }
                // qmllint enable unqualified
            }
        }

        Item {
            id: buttonRow
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            height: 52

            AbstractButton {
                id: secondary
                objectName: "onbSecondaryButton"
                readonly property string key: wizard.wizardState.secondaryKey
                anchors.left: parent.left
                width: 104
                height: parent.height
                visible: key.length > 0
                text: key.length > 0 ? wizard.tr(key) : ""
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: wizard.wizardState.tap(key)
                onClicked: wizard.wizardState.tap(key)
                contentItem: Text {
                    text: secondary.text
                    textFormat: Text.PlainText
                    color: TolmarTokens.textSecondary
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    fontSizeMode: Text.HorizontalFit
                    minimumPixelSize: 10
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Rectangle {
                    radius: 14
                    color: "transparent"
                    border.width: secondary.visualFocus ? 2 : 0
                    border.color: TolmarTokens.accent2
                }
            }

            GlassButton {
                id: primary
                objectName: "onbPrimaryButton"
                readonly property string key: wizard.wizardState.primaryKey
                anchors.left: parent.left
                anchors.leftMargin: 104 + 8
                anchors.right: parent.right
                // Without a secondary button the primary keeps the middle.
                anchors.rightMargin: secondary.visible ? 0 : 112
                height: parent.height
                primary: true
                text: wizard.tr(key)
                onClicked: wizard.wizardState.tap(key)
            }
        }
    }

    // Qt 6.4's linter knows no bound component scope, so it cannot see the wizard's id in the pages.
    // qmllint disable unqualified
    Component {
        id: welcomePage
        Flickable {
            contentHeight: Math.max(height, welcomeColumn.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: welcomeColumn
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                BrandLockup { size: 88; width: parent.width; alignment: Qt.AlignHCenter }
                OnboardingText { width: parent.width; text: wizard.tr("onbWelcomeTitle"); heading: true; centred: true }
                OnboardingText { width: parent.width; text: wizard.tr("onbWelcomeBody"); centred: true }
            }
        }
    }

    Component {
        id: languagePage
        OnboardingFrame {
            title: wizard.tr("onbLanguageTitle")
            subtitle: wizard.tr("onbLanguageHint")
            GlassCard {
                width: parent.width
                height: languageRows.implicitHeight + 12
                padding: 6
                Column {
                    id: languageRows
                    width: parent.width
                    Repeater {
                        model: wizard.wizardState.languages
                        delegate: OnboardingLanguageRow {
                            required property var modelData
                            width: parent ? parent.width : 0
                            value: modelData.value
                            label: modelData.label
                            selected: modelData.selected
                            fadeMs: wizard.fadeMs
                            onPicked: value => wizard.wizardState.pickLanguage(value)
                        }
                    }
                }
            }
        }
    }

    Component {
        id: themePage
        OnboardingFrame {
            title: wizard.tr("onbThemeTitle")
            Grid {
                id: lookGrid
                width: parent.width
                columns: 2
                spacing: 12
                Repeater {
                    model: wizard.wizardState.looks
                    delegate: OnboardingLookCard {
                        required property var modelData
                        width: (lookGrid.width - lookGrid.spacing) / 2
                        look: modelData.look
                        label: modelData.label
                        backColor: modelData.background
                        cardColor: modelData.card
                        inkColor: modelData.text
                        accentA: modelData.accentA
                        accentB: modelData.accentB
                        selected: modelData.selected
                        fadeMs: wizard.fadeMs
                        onPicked: look => wizard.wizardState.pickLook(look)
                    }
                }
            }
            GlassCard {
                width: parent.width
                height: picker.implicitHeight
                AccentPicker {
                    id: picker
                    objectName: "onbAccentPicker"
                    width: parent.width
                    value: wizard.wizardState.accent
                    localeName: wizard.wizardState.locale
                    onChanged: accent => wizard.wizardState.pickAccent(accent)
                }
            }
        }
    }

    Component {
        id: notificationsPage
        OnboardingTextPage {
            glyph: "\u{1F514}"
            title: wizard.tr("onbNotifTitle")
            body: wizard.tr("onbNotifBody")
        }
    }

    Component {
        id: modePage
        OnboardingFrame {
            title: wizard.tr("onbModeTitle")
            ProxyModeSelector {
                width: parent.width
                model: ProxyModeSelectorModel {
                    locale: wizard.wizardState.locale
                    mode: wizard.wizardState.mode
                    onModePicked: mode => wizard.wizardState.pickMode(mode)
                }
                onToast: text => TolmarToast.show(wizard, text, {})
            }
        }
    }

    Component {
        id: readyPage
        OnboardingTextPage {
            glyph: "\u2714"
            title: wizard.tr("onbReadyTitle")
            body: wizard.tr("onbReadyBody")
        }
    }
    // qmllint enable unqualified
}
