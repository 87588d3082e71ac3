// One text through the OpenVPN profile reader, its share form and the credential rewriting.
#include "vpn_core/parse/openvpn_profile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using harlix::OpenVpnProfile;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const std::optional<OpenVpnProfile> p = OpenVpnProfile::parse(text)) {
        p->validationError();
        p->primary();
        (void)p->host();
        (void)p->port();
        // The share form must give back exactly the text it was made of.
        const QString link = OpenVpnProfile::toShareUri(p->text(), QStringLiteral("n #%"));
        if (OpenVpnProfile::decodeShareUri(link) != p->text()) std::abort();
        if (OpenVpnProfile::nameOfShareUri(link) != QStringLiteral("n #%")) std::abort();
    }
    OpenVpnProfile::looksLikeShareUri(text);
    OpenVpnProfile::decodeShareUri(text);
    OpenVpnProfile::nameOfShareUri(text);
    const QString normalized = OpenVpnProfile::normalizeAuth(text);
    const QString embedded =
        OpenVpnProfile::withInlineAuth(normalized, QStringLiteral("u"), QStringLiteral("p"));
    OpenVpnProfile::parse(embedded);
    return 0;
}
