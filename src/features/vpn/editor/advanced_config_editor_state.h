#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <memory>
#include <optional>

#include "core/l10n/strings.h"
#include "features/vpn/editor/advanced_config_form_state.h"
#include "vpn_core/config_builder/manual_config.h"

namespace harlix {

class OpenVpnCredentialStore;

// The editor sheet's state: one configuration seen as its link (with a name field), the protocol
// form and the JSON document, kept in step as the user moves between them. The sheet stores
// nothing: Save hands the link and its name back through `saved`.
class AdvancedConfigEditorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the editor sheet")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
    Q_PROPERTY(QString linkText READ linkText NOTIFY linkTextChanged)
    Q_PROPERTY(QString nameText READ nameText NOTIFY nameTextChanged)
    Q_PROPERTY(QString jsonText READ jsonText NOTIFY jsonTextChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY changed)
    Q_PROPERTY(bool hasConfig READ hasConfig NOTIFY changed)
    Q_PROPERTY(QString preview READ preview NOTIFY changed)
    Q_PROPERTY(QString previewLine READ previewLine NOTIFY changed)
    Q_PROPERTY(QString barText READ barText NOTIFY changed)
    Q_PROPERTY(QString status READ statusText NOTIFY changed)
    Q_PROPERTY(QString jsonError READ jsonErrorText NOTIFY changed)
    Q_PROPERTY(int jsonView READ jsonView NOTIFY changed)
    Q_PROPERTY(bool previewMode READ previewMode NOTIFY changed)
    Q_PROPERTY(QString engineText READ engineText NOTIFY changed)
    Q_PROPERTY(harlix::AdvancedConfigFormState* form READ form NOTIFY formChanged)

public:
    enum Tab { linkTab = 0, formTab = 1, jsonTab = 2 };
    Q_ENUM(Tab)

    struct Saved {
        QString link;
        QString remark;
    };

    // Opens on the entry's stored text and name. `store` is handed to the form (the OpenVPN
    // sub-form's credentials tile) and may be null.
    AdvancedConfigEditorState(QString uri, QString remark, QString title,
                              std::shared_ptr<OpenVpnCredentialStore> store, Strings strings,
                              QObject* parent = nullptr);
    ~AdvancedConfigEditorState() override;

    // The fragment of a link, decoded; a vmess link's record name. Empty for any text that is
    // not a link (a .conf, .ovpn or JSON text).
    static QString remarkFromUri(const QString& text);
    // The link with `name` as its name (none for a blank name); other texts come back unchanged,
    // as does a vmess link its record cannot rewrite.
    static QString withRemark(const QString& text, const QString& name);
    static bool looksLikeJson(const QString& text);
    // The preview as its one-line bar shows it.
    static QString barLine(const QString& preview);
    // What the engine would run for the text, or "{}" / "// reason".
    static QString enginePreviewOf(const QString& link);
    // "VLESS" ... "OpenVPN".
    static QString protocolLabel(config_builder::ProtoKind kind);

    const QString& title() const { return title_; }
    int tab() const { return tab_; }
    const QString& linkText() const { return link_; }
    const QString& nameText() const { return name_; }
    const QString& jsonText() const { return json_; }
    QString badge() const;
    bool hasConfig() const { return config_.has_value(); }
    const std::optional<config_builder::ManualConfig>& config() const { return config_; }
    const QString& preview() const { return preview_; }
    QString previewLine() const { return barLine(preview_); }
    // As much of that line as the bar can show: a 64 KB profile is not laid out whole per key.
    QString barText() const { return barLine(preview_.left(512)); }
    const std::optional<QString>& status() const { return status_; }
    const std::optional<QString>& jsonError() const { return jsonError_; }
    QString statusText() const { return status_.value_or(QString()); }
    QString jsonErrorText() const { return jsonError_.value_or(QString()); }
    bool jsonDirty() const { return jsonDirty_; }
    int jsonView() const { return jsonView_; }
    // The JSON tab shows the engine's view instead of the editable document.
    bool previewMode() const { return config_.has_value() && jsonView_ == 1; }
    // Only built in preview mode; empty otherwise.
    QString engineText() const;
    const QString& remark() const { return remark_; }
    const QString& formUri() const { return formUri_; }
    // Present while the Form tab has a record to show (no raw notice).
    AdvancedConfigFormState* form() const { return form_; }
    const std::optional<Saved>& lastSaved() const { return saved_; }

    Q_INVOKABLE QString text(const QString& key) const { return strings_.t(key); }

    // The user's actions. Each answers false, changing nothing, when its control is not on screen.
    Q_INVOKABLE bool setTab(int index);
    Q_INVOKABLE bool editLink(const QString& text);
    Q_INVOKABLE bool reparse();
    Q_INVOKABLE bool editName(const QString& text);
    Q_INVOKABLE bool editJson(const QString& text);
    Q_INVOKABLE bool apply();
    Q_INVOKABLE bool revert();
    Q_INVOKABLE bool setJsonView(int view);
    Q_INVOKABLE bool startBlank();
    // Hands the link and name over through `saved`, or says in the status line why not.
    Q_INVOKABLE bool save();
    // "link" (the link field), "preview" (the bar) or "json" (what the JSON tab shows): the text
    // onto the clipboard, then the toast.
    Q_INVOKABLE bool copy(const QString& what);
    // The QR sheet of the preview over `context`; nothing for an empty preview.
    Q_INVOKABLE bool openQr(QQuickItem* context);
    // The close button and Cancel: the sheet goes without a result.
    Q_INVOKABLE void close() { Q_EMIT closeRequested(); }

Q_SIGNALS:
    void tabChanged();
    void linkTextChanged();
    void nameTextChanged();
    void jsonTextChanged();
    void changed();
    void formChanged();
    void saved(const QString& link, const QString& remark);
    void toast(const QString& text);
    void closeRequested();
    void sheetGone();

private:
    QString composeJson() const;
    bool flushForm();
    bool applyJson(bool silent);
    void reseedForm();
    void refreshPreview();
    void setLink(const QString& text);
    void setName(const QString& text);
    void setJson(const QString& text);
    // Makes the form for a present record, drops it on the raw notice.
    void followConfig();
    void reloadForm(const config_builder::ManualConfig& config);

    QString uri_;
    QString title_;
    std::shared_ptr<OpenVpnCredentialStore> store_;
    Strings strings_;
    int tab_ = formTab;
    QString link_;
    QString name_;
    QString json_;
    std::optional<config_builder::ManualConfig> config_;
    QPointer<AdvancedConfigFormState> form_;
    std::optional<QString> status_;
    std::optional<QString> jsonError_;
    bool jsonDirty_ = false;
    int jsonView_ = 0;
    QString preview_;
    QString remark_;
    QString formUri_;
    std::optional<Saved> saved_;
    mutable std::optional<std::pair<QString, QString>> engineCache_;  // trimmed link, preview
};

}  // namespace harlix
