/*
 * Holds the subscription record's logic: reading usage headers, copying with changes, judging
 * whether it has ended, and converting to and from JSON. Numbers and dates are read leniently, so
 * a bad field becomes empty instead of failing the whole record. The costly figures of the link
 * list sit in a memo behind a shared pointer, which copies share until a copy gets a new list. The
 * two JSON writers build on the same head and tail helpers, and the text writer splices in the
 * memo's ready-made array.
 */
#include "features/configs/subscription.h"

#include "features/configs/config_entry.h"
#include "features/configs/new_id.h"
#include "features/configs/stored_dates.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/uri_reading.h"

#include <QUrl>

#include <cmath>
#include <limits>

namespace harlix {

namespace {

// A signed decimal integer, or the 0x form; none for anything else or beyond 64 bits.
std::optional<qint64> readInteger(const QString& text) {
    QStringView t(text);
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.front() == u'-';
        t = t.mid(1);
    }
    int base = 10;
    // The size test leaves a bare "0x" in base 10, where the "x" is refused below. "-0x10" has
    // already lost its sign here and reads as -16.
    if (t.size() > 2 && t[0] == u'0' && (t[1] == u'x' || t[1] == u'X')) {
        base = 16;
        t = t.mid(2);
    }
    if (t.isEmpty()) return std::nullopt;
    // Checked by hand so that just plain ASCII digits pass: a second sign, as in "+-5", or a space
    // inside gives none.
    for (QChar c : t) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hex = base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
        if (!digit && !hex) return std::nullopt;
    }
    bool ok = false;
    const qulonglong magnitude = t.toULongLong(&ok, base);
    if (!ok) return std::nullopt;
    constexpr qulonglong kMax = qulonglong(std::numeric_limits<qint64>::max());
    if (negative) {
        // The negative range reaches one further than the positive one. Magnitude
        // 9223372036854775808 fits only as the minimum, and is returned directly because casting
        // and negating it would overflow.
        if (magnitude > kMax + 1) return std::nullopt;
        return magnitude == kMax + 1 ? std::numeric_limits<qint64>::min() : -qint64(magnitude);
    }
    if (magnitude > kMax) return std::nullopt;
    return qint64(magnitude);
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    // Addition overflows only when both operands have the same sign, so the sign of a tells which
    // end to stop at.
    return a < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
}

// A number gives its integer part, a string the integer it spells; none for anything else.
std::optional<qint64> readStoredInteger(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            // A larger value would turn negative in the cast below.
            if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
            return qint64(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // The bounds lie just inside the 64-bit range of about 9.22e18, so the cast is always
        // defined. Fractions are cut toward zero: 1.9 gives 1 and -1.9 gives -1.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18) return std::nullopt;
        return qint64(d);
    }
    if (value.is_string()) return readInteger(QString::fromStdString(value.get<std::string>()).trimmed());
    return std::nullopt;
}

// An empty string counts as absent, so a field stored as "" comes back as none.
std::optional<QString> nonEmptyString(const Json& value) {
    if (!value.is_string()) return std::nullopt;
    QString s = QString::fromStdString(value.get<std::string>());
    if (s.isEmpty()) return std::nullopt;
    return s;
}

// Returns a reference into object, or to one shared null, so object must outlive the result.
// Callers thus treat a missing member and an explicit null alike.
const Json& memberOr(const Json& object, const char* key) {
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}

Json dateJson(const std::optional<QDateTime>& date) {
    return date ? Json(toStd(storedDateText(*date))) : Json();
}
Json intJson(const std::optional<qint64>& value) { return value ? Json(*value) : Json(); }
Json textJson(const std::optional<QString>& value) { return value ? Json(toStd(*value)) : Json(); }

// Compact output; invalid UTF-8 is replaced, where the default handler would throw and stop the
// save.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The fields before and after the links, in the order they are written.
Json headFields(const Subscription& s) {
    return Json{{"id", toStd(s.id)},
                {"name", toStd(s.name)},
                {"url", toStd(s.url)},
                {"updatedAt", dateJson(s.updatedAt)}};
}
Json tailFields(const Subscription& s) {
    Json tail{{"usedBytes", intJson(s.usedBytes)},     {"totalBytes", intJson(s.totalBytes)},
              {"expireEpoch", intJson(s.expireEpoch)}, {"emptyFetchAt", dateJson(s.emptyFetchAt)},
              {"announce", textJson(s.announce)},      {"speedTest", textJson(s.speedTest)},
              {"webPageUrl", textJson(s.webPageUrl)}};
    // supportUrl and endedAt are left out when empty, while the other optional fields are written
    // as null.
    if (s.supportUrl) tail["supportUrl"] = toStd(*s.supportUrl);
    tail["userNamed"] = s.userNamed;
    if (s.endedAt) tail["endedAt"] = toStd(storedDateText(*s.endedAt));
    return tail;
}

Json linksJson(const QStringList& links) {
    Json array = Json::array();
    for (const QString& link : links) array.push_back(toStd(link));
    return array;
}

// Accepts only http and https with a host, ignoring surrounding blanks. The result is
// percent-encoded with dot segments resolved, so a path /a/../b becomes /b.
std::optional<QString> webUrl(const std::optional<QString>& candidate) {
    if (!candidate) return std::nullopt;
    const std::optional<UriReading> r = readUri(candidate->trimmed());
    if (!r || (r->scheme != u"https" && r->scheme != u"http") || r->host.isEmpty()) return std::nullopt;
    return QUrl(candidate->trimmed()).toString(QUrl::FullyEncoded | QUrl::NormalizePathSegments);
}

}  // namespace

// "upload=10; download=20; total=100" gives used 30, total 100 and no expire. Order and letter
// case of the names do not matter, and a repeated name takes its last readable value.
std::optional<SubscriptionUserinfo> SubscriptionUserinfo::parse(const std::optional<QString>& header) {
    if (!header || header->trimmed().isEmpty()) return std::nullopt;
    std::optional<qint64> upload, download, total, expire;
    for (const QString& piece : header->split(u';')) {
        const QStringList parts = piece.split(u'=');
        // Skips empty pieces, such as the one after a trailing semicolon, and pieces with no "="
        // or more than one.
        if (parts.size() != 2) continue;
        const QString key = parts[0].trimmed().toLower();
        const std::optional<qint64> value = readInteger(parts[1].trimmed());
        // A figure beyond 64 bits skips its piece like any other value that does not read.
        if (!value) continue;
        if (key == u"upload")
            upload = value;
        else if (key == u"download")
            download = value;
        else if (key == u"total")
            total = value;
        else if (key == u"expire")
            expire = value;
    }
    SubscriptionUserinfo info;
    // One of the two is enough: download=5 alone gives used 5. With neither, used stays empty,
    // which is different from 0.
    if (upload || download) info.used = saturatingAdd(upload.value_or(0), download.value_or(0));
    info.total = total;
    info.expire = expire;
    if (!info.used && !info.total && !info.expire) return std::nullopt;
    return info;
}

// Fills both figures together. Information lines are left out of the count but stay in the JSON,
// which must hold every link.
SubscriptionLinksMemo SubscriptionLinksMemo::of(const QStringList& links) {
    SubscriptionLinksMemo memo;
    int count = 0;
    for (const QString& link : links)
        if (!ConfigParser::isInfoUri(link)) ++count;
    memo.configCount = count;
    memo.json = QByteArray::fromStdString(dump(linksJson(links)));
    return memo;
}

// The copy starts out sharing the memo pointer, so changing other fields keeps the figures already
// worked out. Each clear flag is applied after its value, and that order is what lets it win.
Subscription Subscription::copyWith(const Changes& c) const {
    Subscription s = *this;
    if (c.id) s.id = *c.id;
    if (c.name) s.name = *c.name;
    if (c.url) s.url = *c.url;
    if (c.updatedAt) s.updatedAt = *c.updatedAt;
    if (c.configUris) {
        s.configUris = *c.configUris;
        // A new memo is attached instead of emptying the old one, because the source object and
        // its other copies still use that one for the old links.
        s.links_ = std::make_shared<SubscriptionLinksMemo>();
    }
    if (c.usedBytes) s.usedBytes = *c.usedBytes;
    if (c.totalBytes) s.totalBytes = *c.totalBytes;
    if (c.expireEpoch) s.expireEpoch = *c.expireEpoch;
    if (c.clearUserinfo) s.usedBytes = s.totalBytes = s.expireEpoch = std::nullopt;
    if (c.emptyFetchAt) s.emptyFetchAt = *c.emptyFetchAt;
    if (c.clearEmptyFetchAt) s.emptyFetchAt.reset();
    if (c.announce) s.announce = *c.announce;
    if (c.clearAnnounce) s.announce.reset();
    if (c.speedTest) s.speedTest = *c.speedTest;
    if (c.clearSpeedTest) s.speedTest.reset();
    if (c.webPageUrl) s.webPageUrl = *c.webPageUrl;
    if (c.clearWebPageUrl) s.webPageUrl.reset();
    if (c.supportUrl) s.supportUrl = *c.supportUrl;
    if (c.clearSupportUrl) s.supportUrl.reset();
    if (c.userNamed) s.userNamed = *c.userNamed;
    if (c.endedAt) s.endedAt = *c.endedAt;
    if (c.clearEndedAt) s.endedAt.reset();
    return s;
}

// Quota is tested first, so a subscription that is both used up and out of date reports "quota".
// Reaching the total is enough: 100 used of 100 has ended. A total or expiry that is absent, zero
// or negative sets no limit.
std::optional<QString> Subscription::endedReason(const QDateTime& now) const {
    if (totalBytes && *totalBytes > 0 && usedBytes && *usedBytes >= *totalBytes)
        return QStringLiteral("quota");
    if (expireEpoch && *expireEpoch > 0) {
        // Seconds far beyond the date range never end a subscription by time.
        qint64 ms = 0;
        // Seconds become milliseconds for the comparison, 1700000000 giving 1700000000000. The
        // test is strict, so at exactly that millisecond it has not expired yet.
        if (!__builtin_mul_overflow(*expireEpoch, qint64(1000), &ms) && ms < now.toMSecsSinceEpoch())
            return QStringLiteral("expired");
    }
    return std::nullopt;
}

// One entry per link in the same order, information lines included, so the list can be longer than
// configCount.
QList<ConfigEntry> Subscription::entries() const {
    QList<ConfigEntry> list;
    list.reserve(configUris.size());
    for (const QString& link : configUris) list.append(ConfigEntry{ConfigEntry::remarkFromUri(link), link});
    return list;
}

int Subscription::configCount() const {
    // Written through the shared pointer, so all copies with these links gain the result. The memo
    // is not checked against configUris afterwards; the list must not be edited in place once it
    // is filled.
    if (!links_->configCount) *links_ = SubscriptionLinksMemo::of(configUris);
    return *links_->configCount;
}

// Points this object at a new memo; copies made earlier keep theirs. The memo must come from
// exactly this configUris, since itemText writes its JSON without comparing.
void Subscription::adoptLinksMemo(SubscriptionLinksMemo memo) const {
    links_ = std::make_shared<SubscriptionLinksMemo>(std::move(memo));
}

std::optional<QString> Subscription::browserUrl() const {
    // The page address wins when it is a usable web URL; otherwise the subscription's own address
    // is tried under the same test.
    if (auto page = webUrl(webPageUrl)) return page;
    return webUrl(url);
}

Json Subscription::toJson() const {
    Json item = headFields(*this);
    item["configUris"] = linksJson(configUris);
    // Kept in a named variable because items() refers to the object, and a temporary would be
    // destroyed before the loop ran.
    const Json tail = tailFields(*this);
    for (const auto& [key, value] : tail.items()) item[key] = value;
    return item;
}

// Joins three texts: head without its closing brace, the links array, and tail without its opening
// brace, whose own closing brace ends the object. This needs at least one field in both head and
// tail, or a stray comma would remain.
std::string Subscription::itemText() const {
    if (!links_->json) *links_ = SubscriptionLinksMemo::of(configUris);
    std::string head = dump(headFields(*this));
    const std::string tail = dump(tailFields(*this));
    head.pop_back();  // "}"
    // The 16 covers the 15 joining characters: 14 for the configUris key with its comma and colon,
    // and one comma after the array.
    head.reserve(head.size() + links_->json->size() + tail.size() + 16);
    head += ",\"configUris\":";
    head.append(links_->json->constData(), std::size_t(links_->json->size()));
    head += ',';
    head.append(tail, 1, std::string::npos);  // after "{"
    return head;
}

Subscription Subscription::fromJson(const Json& o) {
    Subscription s;
    s.id = asString(memberOr(o, "id"));
    // An item without an id gets a new one on each read, so it stays stable only once the result
    // has been saved.
    if (s.id.isEmpty()) s.id = newId();
    s.name = asString(memberOr(o, "name"));
    s.url = asString(memberOr(o, "url"));
    s.updatedAt = readStoredDate(memberOr(o, "updatedAt"));
    const Json& links = memberOr(o, "configUris");
    if (links.is_array()) {
        s.configUris.reserve(qsizetype(links.size()));
        for (const Json& link : links) s.configUris.append(asString(link));
    }
    s.usedBytes = readStoredInteger(memberOr(o, "usedBytes"));
    s.totalBytes = readStoredInteger(memberOr(o, "totalBytes"));
    s.expireEpoch = readStoredInteger(memberOr(o, "expireEpoch"));
    s.emptyFetchAt = readStoredDate(memberOr(o, "emptyFetchAt"));
    s.announce = nonEmptyString(memberOr(o, "announce"));
    s.speedTest = nonEmptyString(memberOr(o, "speedTest"));
    s.webPageUrl = nonEmptyString(memberOr(o, "webPageUrl"));
    s.supportUrl = nonEmptyString(memberOr(o, "supportUrl"));
    // Only a JSON true counts; 1, "true" and a missing field all give false.
    s.userNamed = memberOr(o, "userNamed") == Json(true);
    s.endedAt = readStoredDate(memberOr(o, "endedAt"));
    return s;
}

}  // namespace harlix
