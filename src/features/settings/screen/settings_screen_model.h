#pragma once

#include "core/providers/core_version.h"
#include "features/settings/app_settings.h"
#include "features/settings/screen/reconnect_hint.h"
#include "features/settings/screen/settings_screen_parts.h"

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace harlix {

// One entry of the settings list: a row by its title key, or the accent picker ("accent"), the
// ping slider ("pingTimeout"), a selector ("proxyMode", "windowForm", no section) or the engine
// row ("coreVersions").
struct SettingsEntry {
    QString section;  // the section's title key
    QString row;      // the title key
    QString kind;     // "row", "switch", "accent", "slider", "selector", "cores"
    QString title;
    QString value;  // shown at the row's end; a selector's or the accent's member name
    QString subtitle;
    std::optional<bool> checked;  // switches only
    bool rtl = false;             // the value holds Persian letters
    bool shown = true;
};

struct SettingsTile {
    QString id;  // looks by label key, DNS presets by address, "dnsCustom", else the value
    QString title;
    QString subtitle;
    bool checked = false;
    // Theme looks: background, surface and dot colours (ARGB).
    std::vector<quint32> swatch;
};

struct SettingsSheet {
    QString kind;  // "theme", "language", "routing", "dns", "stack"
    QString title;
    QString help;
    std::vector<SettingsTile> tiles;
};

struct SettingsDialog {
    QString kind;  // "dnsCustom", "resolvers", "mtu", "restore"
    QString title;
    QString help;
    QString text;  // the field as typed
    QString placeholder;
    std::optional<QString> error;
    std::vector<std::pair<QString, QString>> buttons;  // (text key, label) in order
    bool multiline = false;
};

// The settings screen's state: the list's entries as the settings record, the versions and the
// connection leave them, the open picker sheet or dialog, and every edit, written through the
// settings controller. Views draw it and report taps; the tasks end when an edit's writes,
// waits and follow-ups are done. Sheets, dialogs and toasts are the views' to show.
class SettingsScreenModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The item the screen's offers (the update sheet) are shown over.
    Q_PROPERTY(QQuickItem* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QVariantList sections READ sectionsList NOTIFY entriesChanged)
    // The entries by row key, and the section titles by section key, for a list laid out once.
    Q_PROPERTY(QVariantMap rowMap READ rowMap NOTIFY entriesChanged)
    Q_PROPERTY(QVariantMap sectionTitles READ sectionTitles NOTIFY entriesChanged)
    Q_PROPERTY(QVariant sheet READ sheetValue NOTIFY sheetChanged)
    Q_PROPERTY(QVariant dialog READ dialogValue NOTIFY dialogChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY entriesChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY entriesChanged)
    Q_PROPERTY(int accentIndex READ accentIndex NOTIFY entriesChanged)
    Q_PROPERTY(QString connectionMode READ connectionMode NOTIFY entriesChanged)
    Q_PROPERTY(QString windowForm READ windowForm NOTIFY entriesChanged)
    Q_PROPERTY(QVariantList formOptions READ formOptions NOTIFY entriesChanged)
    Q_PROPERTY(QString formHeading READ formHeading NOTIFY entriesChanged)
    Q_PROPERTY(double pingSeconds READ pingSeconds NOTIFY entriesChanged)

public:
    explicit SettingsScreenModel(QObject* parent = nullptr);
    SettingsScreenModel(SettingsScreenParts parts, QObject* parent = nullptr);
    ~SettingsScreenModel() override;

    void classBegin() override {}
    void componentComplete() override;
    // The first build and the version look-ups; QML's model starts itself.
    void start();

    bool shown() const { return shown_; }
    // Steps after a wait stop when the screen is no longer shown; being shown again looks at the
    // rule sets anew.
    void setShown(bool shown);
    QQuickItem* host() const { return host_; }
    void setHost(QQuickItem* host);

    const std::vector<SettingsEntry>& entries() const { return entries_; }
    const std::optional<SettingsSheet>& sheet() const { return sheet_; }
    const std::optional<SettingsDialog>& dialog() const { return dialog_; }
    const SettingsEntry* entry(const QString& row) const;

    // Each ends when what the step started is done (sheet opened, waits, writes, the hint).
    QCoro::Task<void> tapRow(QString row);
    QCoro::Task<void> switchRow(QString row, bool value);
    QCoro::Task<void> chooseAccent(QString name);
    // The slider: a drag shows its second and stores at its end; a change without one stores.
    void dragSeconds(double seconds);
    QCoro::Task<void> endDrag();
    QCoro::Task<void> slideSeconds(double seconds);
    QCoro::Task<void> chooseForm(WindowForm form);
    void typeText(const QString& text);
    QCoro::Task<void> pickTile(QString id);
    void dismiss();
    QCoro::Task<void> pressButton(QString key);
    // Runs the last toast's action (the hint's reconnect).
    QCoro::Task<void> runToastAction();

    // For QML.
    Q_INVOKABLE void tap(const QString& row) { tapRow(row); }
    Q_INVOKABLE void toggle(const QString& row, bool value) { switchRow(row, value); }
    Q_INVOKABLE void setAccentIndex(int index);
    Q_INVOKABLE void drag(double seconds) { dragSeconds(seconds); }
    Q_INVOKABLE void release() { endDrag(); }
    Q_INVOKABLE void slide(double seconds) { slideSeconds(seconds); }
    Q_INVOKABLE void pickForm(const QString& form);
    Q_INVOKABLE void pickMode(const QString& mode);
    Q_INVOKABLE void type(const QString& text) { typeText(text); }
    Q_INVOKABLE void pick(const QString& id) { pickTile(id); }
    Q_INVOKABLE void close() { dismiss(); }
    Q_INVOKABLE void press(const QString& key) { pressButton(key); }
    Q_INVOKABLE void toastAction() { runToastAction(); }

    Q_INVOKABLE QString textOf(const QString& key) const { return _strings().t(key); }

    QVariantList sectionsList() const;
    QVariantMap rowMap() const;
    QVariantMap sectionTitles() const;
    QVariant sheetValue() const;
    QVariant dialogValue() const;
    bool rightToLeft() const;
    QString localeName() const;
    int accentIndex() const;
    QString connectionMode() const;
    QString windowForm() const;
    QVariantList formOptions() const;
    QString formHeading() const;
    double pingSeconds() const;

Q_SIGNALS:
    void shownChanged();
    void hostChanged();
    void entriesChanged();
    void sheetChanged();
    void dialogChanged();
    // icon: "", "error", "check", "sync", "copy" or "restart"; actionKey empty without an action.
    void toastRequested(const QString& key, const QString& text, const QString& actionKey,
                        const QString& icon, int durationMs);
    void logsRequested();
    void policyRequested(const QString& title, const QString& text);
    void ruleSetsKicked();
    void reconnectStarted();
    void windowFormApplied(const QString& form);
    void textCopied(const QString& text);

private:
    AppSettings _settings() const;
    Strings _strings() const;
    // Builds the entries; `mayKick` when the rule sets may be asked for (not after their refresh).
    void _rebuild(bool mayKick);
    QCoro::Task<void> _refreshRuleSets();
    QCoro::Task<void> _loadVersions();
    void _toast(const QString& key, const QString& text, const QString& icon, int durationMs = 1700,
                const QString& actionKey = QString());
    void _hint(SettingsEdit edit, bool changed);
    void _openSheet(SettingsSheet sheet, QString origin);
    void _closeSheet();
    void _openDialog(SettingsDialog dialog);
    void _closeDialog();
    bool _stillShown() const { return shown_; }

    QCoro::Task<void> _pickLook(QString id);
    QCoro::Task<void> _pickDns(QString id);
    QCoro::Task<void> _saveCustomDns();
    QCoro::Task<void> _answerResolvers(QString answer);
    QCoro::Task<void> _saveMtu();
    QCoro::Task<void> _restore(QString text);
    QCoro::Task<void> _exportBackup();
    QCoro::Task<void> _checkUpdate();

    void _openTheme();
    void _openLanguage();
    void _openRouting();
    void _openDns();
    void _openStack();
    void _openCustomDns();
    void _openResolvers();
    void _openMtu();
    void _openRestore();

    SettingsScreenParts parts_;
    bool started_ = false;
    bool shown_ = true;
    QPointer<QQuickItem> host_;
    std::vector<SettingsEntry> entries_;
    std::optional<SettingsSheet> sheet_;
    QString sheetOrigin_;  // the value the open sheet was opened with
    std::optional<SettingsDialog> dialog_;
    int dialogMtu_ = 0;
    std::optional<double> dragged_;
    bool refreshing_ = false;
    bool coresExpanded_ = false;
    std::optional<QString> appVersion_;
    QList<CoreVersion> cores_;
    std::function<QCoro::Task<void>()> toastAction_;
    QMetaObject::Connection settingsSub_;
};

}  // namespace harlix
