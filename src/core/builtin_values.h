#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "data/models/json.h"

namespace harlix {

// The outside addresses and other values built into the app, from one JSON file: `builtin.json`
// beside the program, or the file named by HARLIX_BUILTIN in its place. A missing file or member
// gives none.
class BuiltinValues {
public:
    BuiltinValues() = default;  // no values at all
    explicit BuiltinValues(Json document);

    // The file's values; none of them when it is missing, unreadable or not a JSON object.
    static BuiltinValues fromFile(const QString& path);
    // HARLIX_BUILTIN when set, else builtin.json in the program's folder.
    static QString defaultPath();
    // The process's values, read from defaultPath() on first use and then kept.
    static const BuiltinValues& instance();

    // A member that is a non-empty string.
    std::optional<QString> text(const char* member) const;
    // A member that is a list of non-empty strings, in order; none when it is missing, empty, or
    // holds anything else.
    std::optional<QStringList> list(const char* member) const;
    // A member of any kind, as it stands in the file.
    std::optional<Json> value(const char* member) const;

    // Origin of the maker's rule-set server ("https://host[:port]").
    std::optional<QString> rulesOrigin() const { return text("rulesOrigin"); }
    // The public host name whose A record the DNS probes ask for.
    std::optional<QString> dnsProbeName() const { return text("dnsProbeName"); }
    // The DNS server the measuring engine resolves names with until the settings give one.
    std::optional<QString> pingDnsServer() const { return text("pingDnsServer"); }
    // The measuring engine's connectivity checks: plain HTTP and HTTPS of a service that answers
    // 204, then plain HTTP on a public resolver's address; the first is also the URL test's.
    std::optional<QStringList> connectivityCheckUrls() const { return list("connectivityCheckUrls"); }
    // The public HTTPS speed-test host that the warm probe and the speed test reach on port 443.
    std::optional<QString> speedTestHost() const { return text("speedTestHost"); }

    // Standard base64 of the Ed25519 public key that signs the endpoint document, or the
    // placeholder text while the maker's key is not known.
    std::optional<QString> endpointPublicKey() const { return text("endpointPublicKey"); }
    // The mirrors' URLs of the signed endpoint document, in the order they are asked.
    std::optional<QStringList> bootstrapSources() const { return list("bootstrapSources"); }
    // The backend origin used when nothing else is known; also the settings' default.
    std::optional<QString> defaultBackendOrigin() const { return text("defaultBackendOrigin"); }
    // The backend reached through the content-delivery network, and the address to connect to.
    std::optional<QString> frontOrigin() const { return text("frontOrigin"); }
    std::optional<QString> frontIp() const { return text("frontIp"); }
    // Four IPv4 addresses of DNS-over-HTTPS resolvers: two answering "/dns-query", then two
    // answering "/resolve".
    std::optional<QStringList> dohResolvers() const { return list("dohResolvers"); }
    // The only host release downloads may come from.
    std::optional<QString> downloadHost() const { return text("downloadHost"); }
    // 32-byte keys as standard base64: the heartbeat's signing key and the handshake's own key.
    std::optional<QString> heartbeatKey() const { return text("heartbeatKey"); }
    std::optional<QString> handshakeKey() const { return text("handshakeKey"); }

private:
    Json document_ = Json::object();
};

}  // namespace harlix
