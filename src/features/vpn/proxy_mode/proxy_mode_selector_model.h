#pragma once

#include "features/vpn/proxy_mode/mode_rows.h"
#include "vpn_core/runtime/broadcast.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace harlix {

// The selector card's rows for QML: the stored mode and the locale are handed in by the host, the
// running proxy's address follows the process-wide proxy-mode information. A pick of the other
// mode is announced through modePicked, which the host hands to changeConnectionMode.
class ProxyModeSelectorModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY rowsChanged)
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY rowsChanged)
    Q_PROPERTY(QString title READ title NOTIFY rowsChanged)
    Q_PROPERTY(QString lang READ lang NOTIFY rowsChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList options READ options NOTIFY rowsChanged)
    Q_PROPERTY(QVariant address READ address NOTIFY rowsChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY rowsChanged)

public:
    explicit ProxyModeSelectorModel(QObject* parent = nullptr);

    const QString& locale() const { return locale_; }
    void setLocale(const QString& locale);
    QString mode() const { return connectionModeName(mode_); }
    void setMode(const QString& mode);

    QString title() const { return rows_.title; }
    QString lang() const { return strings_.langCode(); }
    bool rightToLeft() const { return strings_.lang() == 1; }
    QVariantList options() const;
    QVariant address() const;  // null while proxy mode is not running
    bool copied() const { return copied_; }

    const ModeRows& rows() const { return rows_; }

    // A tap on an option: a selected one does nothing.
    Q_INVOKABLE void pick(const QString& mode);
    // Puts the address on the clipboard; the toast text comes with copiedToast.
    Q_INVOKABLE void copyAddress();

Q_SIGNALS:
    void rowsChanged();
    void modePicked(const QString& mode);
    void copiedToast(const QString& text);

private:
    void rebuild();

    QString locale_;
    ConnectionMode mode_ = ConnectionMode::tun;
    ProxyStrings strings_;
    std::optional<ProxyModeInfo> info_;
    ModeRows rows_;
    bool copied_ = false;
    Broadcast<std::optional<ProxyModeInfo>>::Subscription infoSub_;
};

}  // namespace harlix
