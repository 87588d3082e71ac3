#include "vpn_core/model/proxy_profile.h"

#include "vpn_core/model/dns_parts.h"

#include <QMutex>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <stdexcept>

namespace harlix {

ProxyProfile ProxyProfile::copyWith(const Changes& changes) const {
    ProxyProfile copy = *this;
    if (changes.tag) copy.tag = *changes.tag;
    if (changes.raw) copy.raw = *changes.raw;
    if (changes.hasName) copy.hasName = *changes.hasName;
    if (changes.tlsFragment) copy.tlsFragment = *changes.tlsFragment;
    return copy;
}

bool ProxyProfile::isReality() const {
    return (realityPublicKey && !realityPublicKey->isEmpty()) ||
           (realityShortId && !realityShortId->isEmpty());
}

bool ProxyProfile::wgHasIpv6() const {
    for (const QString& a : wgAddress)
        if (a.contains(QLatin1Char(':'))) return true;
    return false;
}

OptText ProxyProfile::wgTunnelDns() const {
    if (type != ProxyType::wireguard || rawOutbound) return std::nullopt;
    const bool v6 = wgHasIpv6();
    for (const QString& d : wgDns)
        if (!d.contains(QLatin1Char(':')) || v6) return d;
    return std::nullopt;
}

// DNS-tunnel resolvers.

namespace {
const QStringList& builtInResolvers() {
    static const QStringList list = {
        QStringLiteral("8.8.8.8"),        QStringLiteral("8.8.4.4"),        QStringLiteral("1.1.1.1"),
        QStringLiteral("1.0.0.1"),        QStringLiteral("9.9.9.9"),        QStringLiteral("149.112.112.112"),
        QStringLiteral("208.67.222.222"), QStringLiteral("208.67.220.220"), QStringLiteral("94.140.14.14"),
        QStringLiteral("94.140.15.15"),   QStringLiteral("76.76.2.0"),      QStringLiteral("76.76.10.0"),
        QStringLiteral("185.228.168.9"),  QStringLiteral("185.228.169.9"),  QStringLiteral("77.88.8.8"),
        QStringLiteral("77.88.8.1"),
    };
    return list;
}

QMutex& resolversMutex() {
    static QMutex m;
    return m;
}

QStringList& currentResolvers() {
    static QStringList list = builtInResolvers();
    return list;
}

}  // namespace

const QStringList& DnsTunnelResolvers::builtIn() { return builtInResolvers(); }

bool DnsTunnelResolvers::isBuiltIn(const QStringList& list) {
    // Qt's implicit sharing: the built-in constant and its copies share one data block.
    return list.constData() == builtInResolvers().constData() && list.size() == builtInResolvers().size();
}

QStringList DnsTunnelResolvers::current() {
    QMutexLocker lock(&resolversMutex());
    return currentResolvers();
}

void DnsTunnelResolvers::setCurrent(QStringList list) {
    QMutexLocker lock(&resolversMutex());
    currentResolvers() = std::move(list);
}

QStringList DnsTunnelResolvers::parse(const QString& text) {
    static const QRegularExpression& separators = *new QRegularExpression(QStringLiteral("[\\s,]+"));
    QStringList kept;
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        const QString piece = part.trimmed();
        if (piece.isEmpty()) continue;
        QString hostPart;
        if (piece.startsWith(QLatin1Char('['))) {
            const qsizetype close = piece.indexOf(QLatin1Char(']'));
            hostPart = close < 0 ? piece.mid(1) : piece.mid(1, close - 1);
        } else {
            const QStringList bits = piece.split(QLatin1Char(':'));
            hostPart = bits.size() == 2 ? bits.first() : piece;
        }
        if (isIpLiteral(hostPart) && !kept.contains(piece)) kept.append(piece);
    }
    if (kept.isEmpty()) return builtInResolvers();
    return kept;
}

// Lenient JSON readers.

std::optional<QDateTime> asDate(const Json& value) {
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid()) dt = QDateTime::fromString(text, Qt::ISODate);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (d.isValid()) dt = d.startOfDay();
        }
        if (!dt.isValid()) return std::nullopt;
        return dt;
    }
    if (value.is_number_integer()) {
        constexpr long double kLimit = 8640000000000000.0L;
        const long double ms = value.is_number_unsigned()
                                   ? static_cast<long double>(value.get<std::uint64_t>())
                                   : static_cast<long double>(value.get<std::int64_t>());
        if (std::fabs(ms) > kLimit) throw std::range_error("date out of range");
        return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms), QTimeZone::systemTimeZone());
    }
    return std::nullopt;
}

OptText asStringOrNull(const Json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_boolean()) return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    return dumpJson(value);
}

QString asString(const Json& value) { return asStringOrNull(value).value_or(QString()); }

}  // namespace harlix
