/*
 * Stores a user and password as a small JSON object under a key hashed from the link, and reads
 * them back. read() treats a missing, unparsable or ill-typed entry alike, as no credentials,
 * which lets resolve() fall back to the profile. write() and remove() return the storage's own
 * result. All three build the key through keyFor(), so they meet at the same entry.
 */
#include "vpn_core/runtime/openvpn_credential_store.h"

#include "core/app_storage.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/connection_keys.h"
#include "vpn_core/parse/openvpn_profile.h"

#include <QCryptographicHash>

namespace harlix {

// The same test the profile applies before it embeds credentials, so what passes can be embedded.
bool OpenVpnCredentials::isUnsafe(const QString& value) { return OpenVpnProfile::credentialIsUnsafe(value); }

size_t qHash(const OpenVpnCredentials& c, size_t seed) { return qHashMulti(seed, c.user(), c.password()); }

QString OpenVpnCredentialStore::keyFor(const QString& link) {
    // SHA-256 gives 64 hex digits; the first 40 are kept, so a key has 17 + 40 = 57 characters. A
    // change to the prefix or the cut would leave stored entries unfound.
    const QByteArray digest =
        QCryptographicHash::hash(connKey(link).toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tolmar_ovpn_cred_") + QString::fromLatin1(digest.left(40));
}

QCoro::Task<std::optional<OpenVpnCredentials>> OpenVpnCredentialStore::read(QString link) {
    const QString key = keyFor(link);
    auto reading = storage_.read(key);
    const std::optional<QString> text = co_await reading;
    if (!text || text->isEmpty()) co_return std::nullopt;
    const auto json = parseJson(*text);
    if (!json || !json->is_object()) co_return std::nullopt;
    const auto u = json->find("u");
    const auto p = json->find("p");
    // An absent field passes, one of another type rejects the entry: {"u":"a"} gives user a with
    // an empty password, {"u":"a","p":5} gives none, and so does {"p":"x"} for want of a user.
    if ((u != json->end() && !u->is_string()) || (p != json->end() && !p->is_string()))
        co_return std::nullopt;
    const QString user = u == json->end() ? QString() : QString::fromStdString(u->get<std::string>());
    if (user.isEmpty()) co_return std::nullopt;
    const QString password = p == json->end() ? QString() : QString::fromStdString(p->get<std::string>());
    co_return OpenVpnCredentials(user, password);
}

QCoro::Task<bool> OpenVpnCredentialStore::write(QString link, OpenVpnCredentials credentials) {
    Json value = Json::object();
    value["u"] = credentials.user().toStdString();
    value["p"] = credentials.password().toStdString();
    const QString key = keyFor(link);
    const QString text = dumpJson(value);
    auto writing = storage_.write(key, text);
    co_return co_await writing;
}

QCoro::Task<bool> OpenVpnCredentialStore::remove(QString link) {
    const QString key = keyFor(link);
    auto removing = storage_.remove(key);
    co_return co_await removing;
}

QCoro::Task<std::optional<OpenVpnCredentials>> OpenVpnCredentialStore::resolve(
    QString link, std::optional<OpenVpnProfile> profile) {
    auto reading = read(link);
    std::optional<OpenVpnCredentials> stored = co_await reading;
    if (stored) co_return stored;
    // A profile from the caller spares decoding the link; a link that doesn't decode leaves it
    // empty, and inlineOf() then gives none.
    if (!profile) profile = _profileOf(link);
    co_return inlineOf(profile);
}

std::optional<OpenVpnCredentials> OpenVpnCredentialStore::inlineOf(
    const std::optional<OpenVpnProfile>& profile) {
    // A missing or empty user counts as no credentials, while a missing password becomes an empty
    // one.
    if (!profile || !profile->inlineUser() || profile->inlineUser()->isEmpty()) return std::nullopt;
    return OpenVpnCredentials(*profile->inlineUser(), profile->inlinePassword().value_or(QString()));
}

std::optional<OpenVpnProfile> OpenVpnCredentialStore::_profileOf(const QString& link) {
    const auto text = OpenVpnProfile::decodeShareUri(link);
    if (!text) return std::nullopt;
    return OpenVpnProfile::parse(*text);
}

}  // namespace harlix
