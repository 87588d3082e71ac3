#pragma once

#include <QString>

#include <functional>

namespace harlix {

// The user name and password of an OpenVPN profile. Never shown: its text form is redacted.
class OpenVpnCredentials {
public:
    OpenVpnCredentials(QString user, QString password)
        : user_(std::move(user)), password_(std::move(password)) {}

    const QString& user() const { return user_; }
    const QString& password() const { return password_; }

    bool operator==(const OpenVpnCredentials& other) const = default;
    QString toString() const { return QStringLiteral("OpenVpnCredentials(<redacted>)"); }

    // True for a value that could break out of an inline auth-user-pass block.
    static bool isUnsafe(const QString& value);

private:
    QString user_;
    QString password_;
};

size_t qHash(const OpenVpnCredentials& c, size_t seed = 0);

}  // namespace harlix

template <>
struct std::hash<harlix::OpenVpnCredentials> {
    size_t operator()(const harlix::OpenVpnCredentials& c) const { return harlix::qHash(c); }
};
