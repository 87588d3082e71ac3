#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "core/l10n/strings.h"

namespace harlix {

namespace config_builder {
class ManualConfig;
}
class OpenVpnCredentialStore;

// The OpenVPN sub-form as rows: the problem box, the name field, the credentials tile, the
// server summary and the read-only profile. Only the name is edited; it goes into the record the
// protocol form edits, which outlives this model (the form owns both).
class OpenVpnConfigFormState : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the protocol form")

public:
    enum Role { kindRole = Qt::UserRole + 1, nameRole, labelRole, textRole, hintRole, errorRole };
    enum class CredsState { unknown, saved, missing };

    struct Row {
        QString kind;  // problem, field, creds, summary, raw
        QString name;  // the field's or summary entry's key
        QString label;
        QString text;
        QString hint;
        QString error;
    };

    OpenVpnConfigFormState(config_builder::ManualConfig& config, QString sourceUri,
                           std::shared_ptr<OpenVpnCredentialStore> store, Strings strings,
                           QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Row>& rows() const { return rows_; }

    // The protocol form reseeded: the new record, its name in the field; the credentials lookup
    // stays, as it is about the link the editor was opened on.
    void reload(config_builder::ManualConfig& config);
    // The name field into the record, untrimmed.
    void sync();
    Q_INVOKABLE void setName(const QString& text);
    const QString& name() const { return name_; }

    CredsState credsState() const { return creds_; }
    // Asks the store again whether credentials are known for the source link.
    QCoro::Task<void> refreshCreds();
    // The credentials sheet for the source link over `context`, then the tile's new state.
    QCoro::Task<void> editCreds(QPointer<QQuickItem> context);
    Q_INVOKABLE void openCreds(QQuickItem* context);

Q_SIGNALS:
    // After every edit of the name.
    void edited();

private:
    void rebuild();

    config_builder::ManualConfig* config_;
    QString sourceUri_;
    std::shared_ptr<OpenVpnCredentialStore> store_;
    Strings strings_;
    QString name_;
    CredsState creds_ = CredsState::unknown;
    std::vector<Row> rows_;
};

}  // namespace harlix
