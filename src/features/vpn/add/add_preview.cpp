/*
 * Turns the verdict on the typed text into a headline, a detail and a duplicate mark for the
 * preview line. previewFor() works only from its arguments: the verdict, the imported links, the
 * stored subscriptions and the texts. ImportedLinkSet supplies the links and rebuilds its set only
 * when it is given another state object, so repeated previews of an unchanged list cost lookups
 * alone.
 */
#include "features/vpn/add/add_preview.h"

#include "core/l10n/text_format.h"

#include <QUrl>

namespace harlix {

const QSet<QString>& ImportedLinkSet::of(const std::shared_ptr<const ImportedState>& state) {
    // Compared by pointer, not by content. Holding made_ keeps the old state alive, so a new state
    // can't turn up at the same address and be taken for it. The returned reference shows the new
    // links after a call with another state; a null state gives an empty set.
    if (state != made_) {
        made_ = state;
        links_.clear();
        if (state) {
            links_.reserve(qsizetype(state->configs.size()));
            for (const CustomConfig& c : state->configs) links_.insert(c.uri);
        }
    }
    return links_;
}

QString protoDisplayName(const QString& typeName) {
    static const QHash<QString, QString> names{
        {QStringLiteral("vless"), QStringLiteral("VLESS")},
        {QStringLiteral("vmess"), QStringLiteral("VMess")},
        {QStringLiteral("trojan"), QStringLiteral("Trojan")},
        {QStringLiteral("shadowsocks"), QStringLiteral("Shadowsocks")},
        {QStringLiteral("wireguard"), QStringLiteral("WireGuard")},
        {QStringLiteral("hysteria2"), QStringLiteral("Hysteria2")},
        {QStringLiteral("tuic"), QStringLiteral("TUIC")},
        {QStringLiteral("anytls"), QStringLiteral("AnyTLS")},
        {QStringLiteral("socks"), QStringLiteral("SOCKS")},
        {QStringLiteral("http"), QStringLiteral("HTTP")},
        {QStringLiteral("ssh"), QStringLiteral("SSH")},
        {QStringLiteral("hysteria"), QStringLiteral("Hysteria")},
        {QStringLiteral("dns"), QStringLiteral("DNS")},
        {QStringLiteral("openvpn"), QStringLiteral("OpenVPN")},
        {QStringLiteral("raw"), QStringLiteral("JSON")},
    };
    return names.value(typeName, typeName);
}

QString previewHost(const QString& link) {
    // Strict mode refuses a malformed link, where the tolerant mode would try to repair it and
    // could show a host the text doesn't have.
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return {};
    return url.host();
}

namespace {

// Compared as people see a URL: no blanks, no trailing slashes, any case.
QString sameUrlForm(QString url) {
    // Blanks go first, or a trailing one would hide the slashes from the loop. " Host/Sub// "
    // becomes "host/sub".
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url.toLower();
}

// Empty parts are dropped before joining, so no separator is left dangling: {"Berlin", ""} gives
// just "Berlin".
QString joined(const QStringList& parts, const QString& separator) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept.append(p);
    return kept.join(separator);
}

const QString kDot = QStringLiteral(" \u00b7 ");

}  // namespace

AddPreview previewFor(const AddVerdict& verdict, const QSet<QString>& importedLinks,
                      const std::vector<Subscription>& subscriptions, const Strings& strings) {
    AddPreview p;
    p.kind = verdict.kind;
    switch (verdict.kind) {
        case AddKind::configs: {
            QStringList protos;
            for (const QString& t : verdict.protocols) {
                const QString name = protoDisplayName(t);
                // Compared after the display names are made, which keeps one entry per shown name
                // in the order first seen.
                if (!protos.contains(name)) protos.append(name);
            }
            bool anyNew = false;
            for (const QString& l : verdict.links) {
                if (!importedLinks.contains(l)) {
                    anyNew = true;
                    break;
                }
            }
            // Sets the optional to an empty string, which differs from leaving it unset. The test
            // for an empty list is needed because anyNew is also false when there are no links to
            // look at. With three links of which two are imported, anyNew is true and nothing is
            // marked.
            if (!verdict.links.isEmpty() && !anyNew) p.duplicateOf = QString();
            if (verdict.count == 1) {
                p.headline = protos.isEmpty() ? strings.t("detectedOneConfig") : protos.first();
                const QString name = verdict.names.isEmpty() ? QString() : verdict.names.first().trimmed();
                const QString server = verdict.firstServer;
                // A server equal to the name is left out, so the same text doesn't show twice.
                p.detailText = joined({name, server == name ? QString() : server}, kDot);
            } else {
                p.headline = fmt(strings.t("configCount"), verdict.count);
                p.detailText = protos.join(QStringLiteral(", "));
            }
            break;
        }
        case AddKind::subLink: {
            const QString host = previewHost(verdict.url);
            const QString wanted = sameUrlForm(verdict.url);
            const Subscription* match = nullptr;
            for (const Subscription& s : subscriptions)
                if (sameUrlForm(s.url) == wanted) match = &s;  // the last one counts
            // The stored name wins over the one in the link, and the host name comes last. If that
            // is what remains and it equals the host, the detail shows it once.
            QString name = match ? match->name : QString();
            if (name.isEmpty()) name = verdict.linkName;
            if (name.isEmpty()) name = verdict.hostName;
            p.headline = strings.t("segSubscription");
            p.detailText = joined({name, host == name ? QString() : host}, kDot);
            if (match) p.duplicateOf = match->id;
            break;
        }
        case AddKind::dns: {
            p.headline = QStringLiteral("DNS");
            const QString host = previewHost(verdict.dnsUri);
            // An address without a scheme gives no host, so the text itself is shown.
            p.detailText = host.isEmpty() ? verdict.dnsUri : host;
            break;
        }
        case AddKind::none:
            p.headline = strings.t("detectedUnknown");
            break;
    }
    return p;
}

}  // namespace harlix
