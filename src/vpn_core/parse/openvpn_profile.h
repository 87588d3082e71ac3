#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace harlix {

// One server of an OpenVPN profile.
struct OpenVpnRemote {
    QString host;  // without the brackets of an IPv6 literal
    int port = 0;
    QString proto;  // "tcp" or "udp"

    friend bool operator==(const OpenVpnRemote&, const OpenVpnRemote&) = default;
};

// The app's reading of an OpenVPN client profile (.ovpn text), its one-line share link and the
// credential rewriting. Immutable; made only by parse. Every operation is pure and never
// raises, except withInlineAuth on credentials that are not single-line.
class OpenVpnProfile {
public:
    // Recognition: an OpenVPN profile text; a link with the "ovpn://" or "openvpn://" scheme.
    static bool looksLikeOvpn(const QString& text);
    static bool looksLikeShareUri(const QString& text);

    // None when looksLikeOvpn is false.
    static std::optional<OpenVpnProfile> parse(const QString& text);

    // The share form: "ovpn://" + unpadded URL-safe base64 of the text [+ "#" + name].
    static QString toShareUri(const QString& text, const QString& name = QString());
    static std::optional<QString> decodeShareUri(const QString& link);
    static QString nameOfShareUri(const QString& link);

    // One bare "auth-user-pass" line in place of every form of it, or the text unchanged.
    static QString normalizeAuth(const QString& text);
    // Embeds the credentials in an inline block; throws std::invalid_argument
    // ("credentials must be single-line") for a credential with a line break or the closing tag.
    static QString withInlineAuth(const QString& text, const QString& user, const QString& password);
    static bool credentialIsUnsafe(const QString& value);

    const QString& text() const { return text_; }
    const std::vector<OpenVpnRemote>& remotes() const { return remotes_; }
    const QString& proto() const { return proto_; }
    const QString& dev() const { return dev_; }
    bool needsAuth() const { return needsAuth_; }
    const std::optional<QString>& inlineUser() const { return inlineUser_; }
    const std::optional<QString>& inlinePassword() const { return inlinePassword_; }
    const std::optional<QString>& ca() const { return ca_; }
    const std::optional<QString>& cert() const { return cert_; }
    const std::optional<QString>& key() const { return key_; }
    const std::optional<QString>& tlsCrypt() const { return tlsCrypt_; }
    const std::optional<QString>& tlsCryptV2() const { return tlsCryptV2_; }
    const std::optional<QString>& tlsAuth() const { return tlsAuth_; }
    std::optional<int> keyDirection() const { return keyDirection_; }
    bool hasPkcs12() const { return hasPkcs12_; }
    const std::optional<QString>& cipher() const { return cipher_; }
    const QStringList& dataCiphers() const { return dataCiphers_; }
    const std::optional<QString>& authDigest() const { return authDigest_; }
    std::optional<int> tunMtu() const { return tunMtu_; }
    std::optional<int> mssfix() const { return mssfix_; }

    std::optional<OpenVpnRemote> primary() const;
    QString host() const;  // empty without a remote
    int port() const;      // 0 without a remote
    // None when the profile can be used, else a fixed English sentence.
    std::optional<QString> validationError() const;

    // Tokens of one directive line, with OpenVPN's quoting.
    static QStringList _tokens(const QString& line);

private:
    OpenVpnProfile() = default;

    QString text_;
    std::vector<OpenVpnRemote> remotes_;
    QString proto_ = QStringLiteral("udp");
    QString dev_ = QStringLiteral("tun");
    bool needsAuth_ = false;
    std::optional<QString> inlineUser_;
    std::optional<QString> inlinePassword_;
    std::optional<QString> ca_;
    std::optional<QString> cert_;
    std::optional<QString> key_;
    std::optional<QString> tlsCrypt_;
    std::optional<QString> tlsCryptV2_;
    std::optional<QString> tlsAuth_;
    std::optional<int> keyDirection_;
    bool hasPkcs12_ = false;
    std::optional<QString> cipher_;
    QStringList dataCiphers_;
    std::optional<QString> authDigest_;
    std::optional<int> tunMtu_;
    std::optional<int> mssfix_;
};

}  // namespace harlix
