#include "features/vpn/editor/credentials_form_state.h"

namespace harlix {

CredentialsFormState::CredentialsFormState(std::optional<OpenVpnCredentials> initial, bool hasStored,
                                           Strings strings, QObject* parent)
    : QObject(parent),
      strings_(std::move(strings)),
      user_(initial ? initial->user() : QString()),
      password_(initial ? initial->password() : QString()),
      hasStored_(hasStored) {}

void CredentialsFormState::setUser(const QString& value) {
    if (value == user_) return;
    user_ = value;
    Q_EMIT changed();
}

void CredentialsFormState::setPassword(const QString& value) {
    if (value == password_) return;
    password_ = value;
    Q_EMIT changed();
}

void CredentialsFormState::setObscure(bool value) {
    if (value == obscure_) return;
    obscure_ = value;
    Q_EMIT changed();
}

QString CredentialsFormState::userError() const {
    if (user_.isEmpty()) return strings_.t("ovpnCredsUserRequired");
    if (OpenVpnCredentials::isUnsafe(user_)) return strings_.t("ovpnCredsNewline");
    return {};
}

QString CredentialsFormState::passError() const {
    return OpenVpnCredentials::isUnsafe(password_) ? strings_.t("ovpnCredsNewline") : QString();
}

void CredentialsFormState::save() {
    if (outcome_ != Outcome::none) return;
    if (!userError().isEmpty() || !passError().isEmpty()) {
        if (!showErrors_) {
            showErrors_ = true;
            Q_EMIT changed();
        }
        return;
    }
    outcome_ = Outcome::save;
    saved_ = OpenVpnCredentials(user_, password_);
    Q_EMIT closeRequested();
}

void CredentialsFormState::clear() {
    if (outcome_ != Outcome::none || !hasStored_) return;
    outcome_ = Outcome::clear;
    Q_EMIT closeRequested();
}

void CredentialsFormState::cancel() {
    if (outcome_ != Outcome::none) return;
    Q_EMIT closeRequested();
}

}  // namespace harlix
