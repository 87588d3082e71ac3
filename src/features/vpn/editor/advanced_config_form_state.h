#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

#include "core/l10n/strings.h"
#include "vpn_core/config_builder/manual_config.h"

namespace harlix {

class OpenVpnCredentialStore;

// The protocol form as rows: the kind pills, then either the proxy kinds' sections (a header row
// followed by its body rows, each naming its section) and the kept-as-is card, or nothing more
// while a sub-form (WireGuard, DNS, OpenVPN) stands in their place. The form owns the record it
// edits and the current sub-form model; every value, flag and message on screen is decided here.
class AdvancedConfigFormState : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor sheet and the add sheet")
    Q_PROPERTY(QString formError READ formError NOTIFY formErrorChanged)
    Q_PROPERTY(QObject* subForm READ subForm NOTIFY subFormChanged)
    Q_PROPERTY(QString kind READ kindName NOTIFY kindChanged)

public:
    // A kind's name on its pill and the sheet's badge.
    static QString kindLabel(config_builder::ProtoKind kind);

    enum Role {
        kindRole = Qt::UserRole + 1,  // row kind: pills, section, field, switch, caption, note, kept
        nameRole,                     // field or switch name, pill group, section key
        sectionRole,                  // the section a body row belongs to; empty for the kind pills
        labelRole,                    // field label, switch title, section title, caption text
        hintRole,                     // field hint, switch subtitle, kept-as-is subtitle, section description
        textRole,                     // field text
        errorRole,                    // the field's shown message; empty when none is shown
        numberRole,
        multilineRole,
        monoRole,
        pasteRole,
        spanRole,   // share of its line, in tenths (10: a line of its own; fields side by side add up to 10)
        pillsRole,  // pills: [{label, value, selected}]
        checkedRole,  // switch value
        summaryRole,  // section summary (shown while closed)
        openRole,     // section: effectively open; body rows: their section is open
        dangerRole,   // section error flag
        iconRole,     // section icon name
        chipsRole,    // kept-as-is: ["key=value", ...]
    };
    enum class RowKind { pills, section, field, switchRow, caption, note, kept };

    struct Pill {
        QString label{};
        QString value{};  // what a pick takes: the member name or the stored value ("5", "4a")
        bool selected = false;
    };

    struct Row {
        RowKind kind = RowKind::field;
        QString name{};
        QString section{};
        QString label{};
        QString hint{};
        QString text{};
        QString error{};
        bool number = false;
        bool multiline = false;
        bool mono = false;
        bool paste = false;
        int span = 10;
        std::vector<Pill> pills{};
        bool checked = false;
        QString summary{};
        bool open = true;
        bool danger = false;
        QString icon{};
        QStringList chips{};
    };

    // What a Save from the form needs: the link, or the first error's message and the section
    // that holds its field (empty when the field is not in a section, as in a sub-form).
    struct Flushed {
        std::optional<QString> link;
        QString errorKey;
        QString errorText;
        QString section;
    };

    // `sourceUri` is the link being edited (the OpenVPN sub-form's credentials lookup);
    // `store` may be null where no OpenVPN sub-form can appear.
    AdvancedConfigFormState(config_builder::ManualConfig config, QString sourceUri,
                            std::shared_ptr<OpenVpnCredentialStore> store, Strings strings,
                            QObject* parent = nullptr);
    ~AdvancedConfigFormState() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Row>& rows() const { return rows_; }
    // The row of a field, switch, pill group or section by name, of that kind when given (the
    // security and transport sections hold pill groups of their own name); null when it is not
    // built (hidden for the kind or its settings). A body row of a closed section is built but
    // not open.
    const Row* row(const QString& name, std::optional<RowKind> kind = std::nullopt) const;
    // Built and, for a body row, in an open section: what the user can reach.
    bool onScreen(const QString& name, std::optional<RowKind> kind = std::nullopt) const;

    // The host re-seeded its record: every control and the current sub-form take it at once;
    // touched names, show-all and the form error are cleared; section flags stay.
    void reloadFrom(const config_builder::ManualConfig& config);
    // Controls (or the sub-form's) into the record.
    void sync();
    // The record as of the last sync.
    const config_builder::ManualConfig& config() const { return config_; }
    config_builder::ManualConfig currentConfig();
    QString currentRemark();
    // Sync and write the link. A failure shows every field's message and the form error, and
    // the sections holding a message open themselves.
    Flushed flush();

    // The add sheet offers an OpenVPN pill whose tap asks for its own flow (pickOpenVpn).
    void setOffersOpenVpn(bool offers);

    QString formError() const { return formError_; }
    bool keptAsIs() const;
    bool showAllErrors() const { return showAllErrors_; }
    const QSet<QString>& touched() const { return touched_; }
    // The current sub-form model (OpenVpnConfigFormState, WireguardConfigFormState,
    // DnsConfigFormState), made fresh when the kind switches to it; null for the proxy kinds.
    QObject* subForm() const { return subForm_; }
    QString kindName() const { return config_builder::nameOf(config_.kind); }
    // The shown message for a field name (sub-forms ask this too): only once touched or after a
    // failed flush; empty otherwise.
    QString errorFor(const QString& name) const;
    // A text of the interface language, for the views' own words.
    Q_INVOKABLE QString text(const QString& key) const { return strings_.t(key); }

    // The user's actions. Each answers false, changing nothing, when its target is not on screen.
    Q_INVOKABLE bool setText(const QString& name, const QString& text);
    // Clipboard text into a field: trimmed once; an empty result changes nothing.
    Q_INVOKABLE bool paste(const QString& name, const QString& clipboard);
    // group: kind, security, transport, socks; value: a member name or stored value, or a pill label.
    Q_INVOKABLE bool pick(const QString& group, const QString& value);
    // allowInsecure, headerType.
    Q_INVOKABLE bool setSwitch(const QString& name, bool on);
    // server, security, transport, options.
    Q_INVOKABLE bool toggleSection(const QString& key);

Q_SIGNALS:
    // After every change the user made to the record (fields, pills, switches, kind, sub-form).
    void edited();
    // The add sheet's OpenVPN pill was tapped; the kind is unchanged.
    void pickOpenVpn();
    void formErrorChanged();
    void subFormChanged();
    void kindChanged();

private:
    struct Texts;
    void seed();
    void syncControls();
    void switchKind(config_builder::ProtoKind kind);
    void makeSubForm();
    void rebuild();
    void setFormError(const QString& text);
    void afterSubFormEdit();
    QString* controlFor(const QString& name);
    QString shownError(const config_builder::FieldErrors& errors, const QString& name) const;

    config_builder::ManualConfig config_;
    QString sourceUri_;
    std::shared_ptr<OpenVpnCredentialStore> store_;
    Strings strings_;
    std::unique_ptr<Texts> texts_;
    QSet<QString> touched_;
    bool showAllErrors_ = false;
    QString formError_;
    bool offersOpenVpn_ = false;
    bool serverOpen_ = true;
    bool securityOpen_ = false;
    bool transportOpen_ = false;
    bool optionsOpen_ = false;
    QPointer<QObject> subForm_;
    std::optional<config_builder::ProtoKind> subFormKind_;
    std::vector<Row> rows_;
};

}  // namespace harlix
