#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <optional>

#include "core/l10n/strings.h"
#include "vpn_core/model/openvpn_credentials.h"

namespace harlix {

// What the credentials sheet shows and decides: the two fields, the hidden-password flag and the
// errors, which stand under the fields only after the first failed save. Values are kept exactly
// as typed. The password leaves this object only as the saved credentials.
class CredentialsFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by OpenVpnCredentialsSheet::show")
    Q_PROPERTY(QString user READ user WRITE setUser NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY changed)
    Q_PROPERTY(bool showErrors READ showErrors NOTIFY changed)
    Q_PROPERTY(bool hasStored READ hasStored CONSTANT)
    Q_PROPERTY(QString userError READ shownUserError NOTIFY changed)
    Q_PROPERTY(QString passError READ shownPassError NOTIFY changed)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(QString bodyText READ bodyText CONSTANT)
    Q_PROPERTY(QString userLabel READ userLabel CONSTANT)
    Q_PROPERTY(QString passLabel READ passLabel CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString saveText READ saveText CONSTANT)
    Q_PROPERTY(QString clearText READ clearText CONSTANT)

public:
    enum class Outcome { none, save, clear };

    CredentialsFormState(std::optional<OpenVpnCredentials> initial, bool hasStored, Strings strings,
                         QObject* parent = nullptr);

    const QString& user() const { return user_; }
    const QString& password() const { return password_; }
    bool obscure() const { return obscure_; }
    bool showErrors() const { return showErrors_; }
    bool hasStored() const { return hasStored_; }
    void setUser(const QString& value);
    void setPassword(const QString& value);
    void setObscure(bool value);

    // The errors of the current text, shown or not.
    QString userError() const;
    QString passError() const;
    QString shownUserError() const { return showErrors_ ? userError() : QString(); }
    QString shownPassError() const { return showErrors_ ? passError() : QString(); }

    QString titleText() const { return strings_.t("ovpnCredsTitle"); }
    QString bodyText() const { return strings_.t("ovpnCredsBody"); }
    QString userLabel() const { return strings_.t("username"); }
    QString passLabel() const { return strings_.t("password"); }
    QString cancelText() const { return strings_.t("cancel"); }
    QString saveText() const { return strings_.t("save"); }
    QString clearText() const { return strings_.t("ovpnCredsClear"); }

    // Save closes with the credentials when both fields are valid, else shows the errors.
    Q_INVOKABLE void save();
    Q_INVOKABLE void clear();  // only offered with stored credentials
    Q_INVOKABLE void cancel();

    Outcome outcome() const { return outcome_; }
    // Set only by a valid save.
    const std::optional<OpenVpnCredentials>& saved() const { return saved_; }

Q_SIGNALS:
    void changed();
    // The sheet is to close; outcome() says with what.
    void closeRequested();
    // The sheet has gone, however it closed.
    void sheetGone();

private:
    Strings strings_;
    QString user_;
    QString password_;
    bool obscure_ = true;
    bool showErrors_ = false;
    bool hasStored_;
    Outcome outcome_ = Outcome::none;
    std::optional<OpenVpnCredentials> saved_;
};

}  // namespace harlix
