/*
 * Reads all of stdin, turns a share link into profile text, and passes that text to two separate
 * readers: OpenVpnProfile for the single fields and ConfigParser for the list entry. Both results
 * go into one indented JSON object. Input that neither can read is still a normal run with exit
 * code 0: looksLikeOvpn is then false and entry is null.
 */
#include "tools/inspect/commands.h"

#include "vpn_core/model/proxy_profile_json.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

namespace harlix::inspect {

namespace {

// Null marks an absent value, which keeps it apart from one that is present but empty.
Json optText(const std::optional<QString>& value) { return value ? Json(toStd(*value)) : Json(nullptr); }
// Null for an absent number, so that a real 0 can be told from no setting.
Json optInt(const std::optional<int>& value) { return value ? Json(*value) : Json(nullptr); }

Json describe(const OpenVpnProfile& p) {
    Json out = Json::object();
    Json remotes = Json::array();
    for (const OpenVpnRemote& r : p.remotes())
        remotes.push_back({{"host", toStd(r.host)}, {"port", r.port}, {"proto", toStd(r.proto)}});
    out["remotes"] = std::move(remotes);
    out["proto"] = toStd(p.proto());
    out["dev"] = toStd(p.dev());
    out["needsAuth"] = p.needsAuth();
    out["inlineUser"] = optText(p.inlineUser());
    // Key material and the password stay out of the output; their presence is what matters here.
    out["hasInlinePassword"] = p.inlinePassword().has_value();
    out["ca"] = p.ca().has_value();
    out["cert"] = p.cert().has_value();
    out["key"] = p.key().has_value();
    out["tlsAuth"] = p.tlsAuth().has_value();
    out["tlsCrypt"] = p.tlsCrypt().has_value();
    out["tlsCryptV2"] = p.tlsCryptV2().has_value();
    out["keyDirection"] = optInt(p.keyDirection());
    out["hasPkcs12"] = p.hasPkcs12();
    out["cipher"] = optText(p.cipher());
    Json ciphers = Json::array();
    for (const QString& c : p.dataCiphers()) ciphers.push_back(toStd(c));
    out["dataCiphers"] = std::move(ciphers);
    out["authDigest"] = optText(p.authDigest());
    out["tunMtu"] = optInt(p.tunMtu());
    out["mssfix"] = optInt(p.mssfix());
    out["validationError"] = optText(p.validationError());
    return out;
}

}  // namespace

// The fields of the OpenVPN profile on stdin (profile text, or its share link) and the entry
// the parser makes of it.
int ovpnCommand(int argc, char**) {
    if (argc != 0) {
        std::fprintf(stderr, "usage: harlix-inspect ovpn < PROFILE.ovpn\n");
        return 2;
    }
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    QString text = QString::fromUtf8(input.data(), static_cast<qsizetype>(input.size()));
    // A link that can't be decoded becomes empty text, and both readers below then work on that.
    if (OpenVpnProfile::looksLikeShareUri(text))
        text = OpenVpnProfile::decodeShareUri(text).value_or(QString());

    Json out = Json::object();
    const std::optional<OpenVpnProfile> profile = OpenVpnProfile::parse(text);
    out["looksLikeOvpn"] = profile.has_value();
    if (profile) {
        // Merges the fields into the top level, beside looksLikeOvpn.
        out.update(describe(*profile));
    } else {
        // Without a profile the other fields are missing, but validationError is there in both
        // cases.
        out["validationError"] = nullptr;
    }
    Json entry = nullptr;
    // Surrounding blanks are cut and one newline is put back, so this reader gets text that ends
    // in exactly one newline.
    if (const std::optional<ProxyProfile> p = ConfigParser::parse(text.trimmed() + QLatin1Char('\n'))) {
        entry = profileToJson(*p);
        // Both are the input again, secrets included.
        entry.erase("raw");
        // Erasing a key that isn't there does nothing, so no check is needed for entries without
        // it.
        entry.erase("ovpnConfig");
    }
    out["entry"] = std::move(entry);
    const std::string dumped = toStd(dumpJson(out, 2));
    std::fwrite(dumped.data(), 1, dumped.size(), stdout);
    std::fputc('\n', stdout);
    return 0;
}

}  // namespace harlix::inspect
