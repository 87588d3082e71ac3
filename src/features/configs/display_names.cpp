/*
 * Reduces text from headers, hosts, links and batches of names to short labels a user can read.
 * The functions keep no state besides constant tables and patterns built at first use, so they can
 * be called in any order. Names from a host, a link or a batch go through tidyName as their last
 * step, while decodeHeaderTitle and filenameFromDisposition return their text without that limit.
 * A missing name is the empty string, or nullopt from subNameFromLink.
 */
#include "features/configs/display_names.h"

#include "features/configs/query_params.h"
#include "vpn_core/parse/text_codec.h"
#include "vpn_core/parse/uri_reading.h"

#include <QRegularExpression>

#include <algorithm>

namespace harlix {

namespace {
// Counted as QString::size() counts, so a character outside the basic plane, such as most emoji,
// uses up two.
constexpr qsizetype kMaxNameUnits = 40;

// A colon alone is taken as IPv6, since a host name cannot hold one. The IPv4 test looks at the
// shape and not at the range of the numbers.
bool _isBareIp(const QString& host) {
    if (host.contains(u':')) return true;
    // The pattern is never deleted, so no destructor runs at exit and the order of static
    // destruction does not matter.
    static const QRegularExpression& v4 =
        *new QRegularExpression(QStringLiteral("^\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return v4.match(host).hasMatch();
}

// Takes a whole code point rather than a QChar. The dot is not in the list, so a name ending in
// one keeps it.
bool isSeparator(char32_t c) {
    if (QChar::isSpace(c)) return true;
    switch (c) {
        case U'-':
        case U'_':
        case U'|':
        case U'\u2022':
        case U'\u00B7':
        case U':':
        case U',':
        case U'/':
        case U'\\':
        case U'[':
        case U']':
        case U'{':
        case U'}':
        case U'(':
        case U')':
        case U'#':
        case U'@':
        case U'+':
        case U'~':
            return true;
        default:
            return false;
    }
}

// Cuts the two ends only, separators between words stay: "[DE] - " becomes "DE". For a text of
// nothing but separators the first loop uses up the whole range and the result is empty.
QString _trimSeparators(const QString& text) {
    std::u32string cps = text.toStdU32String();
    size_t begin = 0;
    size_t end = cps.size();
    while (begin < end && isSeparator(cps[begin])) ++begin;
    while (end > begin && isSeparator(cps[end - 1])) --end;
    return QString::fromStdU32String(cps.substr(begin, end - begin));
}

// Compared by code points, so a prefix never ends inside a surrogate pair.
QString _longestCommonPrefix(const QStringList& names) {
    // The list must not be empty, because front() is read unchecked; groupNameFromImport calls
    // this with two names or more. The prefix can only shrink from here: "Berlin 1" and "Berlin 2"
    // leave "Berlin " with its space, which the caller trims.
    std::u32string prefix = names.front().toStdU32String();
    for (qsizetype i = 1; i < names.size(); ++i) {
        const std::u32string other = names[i].toStdU32String();
        size_t n = 0;
        while (n < prefix.size() && n < other.size() && prefix[n] == other[n]) ++n;
        prefix.resize(n);
    }
    return QString::fromStdU32String(prefix);
}

// "%2B", "%2F", "%3D" and the like, as some panels escape their base64 titles.
std::optional<QString> unescapeBase64Alphabet(const QString& text) {
    // Without a percent sign there is nothing to undo, and judging the characters is left to the
    // base64 decoder.
    if (!text.contains(u'%')) return text;
    const std::optional<QString> decoded = percentDecodeStrict(text);
    if (!decoded) return std::nullopt;
    // The result may hold characters of the standard and the URL-safe alphabet and padding; a
    // single other one refuses the whole title.
    for (QChar c : *decoded) {
        const bool alphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') ||
                              (c >= u'0' && c <= u'9') || c == u'+' || c == u'/' || c == u'-' || c == u'_' ||
                              c == u'=';
        if (!alphabet) return std::nullopt;
    }
    return decoded;
}
}  // namespace

// The order matters: control characters become spaces first, so that simplified() folds them
// together with their neighbours, and the length is measured on the folded text.
QString tidyName(const QString& name) {
    QString text = name;
    for (QChar& c : text)
        if (c.unicode() < 32 || c.unicode() == 127) c = u' ';
    text = text.simplified();
    if (text.size() > kMaxNameUnits) {
        // Index 39 holds the last unit that fits. If it opens a surrogate pair, its other half at
        // index 40 would be cut off, so both go. The trim then removes a space left bare by the
        // cut.
        const qsizetype keep =
            text.at(kMaxNameUnits - 1).isHighSurrogate() ? kMaxNameUnits - 1 : kMaxNameUnits;
        text = text.left(keep).trimmed();
    }
    return text;
}

QString decodeHeaderTitle(const QString& value) {
    const QString trimmed = value.trimmed();
    if (trimmed.startsWith(QLatin1StringView("base64:"), Qt::CaseInsensitive)) {
        // Seven is the length of "base64:", and the second trim allows for white space after the
        // colon.
        const std::optional<QString> alphabet = unescapeBase64Alphabet(trimmed.mid(7).trimmed());
        if (!alphabet) return QString();
        const auto bytes =
            textcodec::decodeBase64(*alphabet, textcodec::Alphabet::either, textcodec::Padding::optional);
        if (!bytes) return QString();
        return textcodec::decodeUtf8(*bytes, textcodec::Bom::keep).value_or(QString());
    }
    // Bytes read as Latin-1 give one character per byte, so a text can only be such UTF-8 if
    // something is above 127 and nothing above 255. "Ã©" is the bytes C3 A9 and turns into "é",
    // while a true Latin-1 "é" is the lone byte E9, which is not valid UTF-8, and stays.
    const bool high = std::any_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.unicode() > 127; });
    const bool latin1 =
        std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) { return c.unicode() < 256; });
    if (high && latin1) {
        if (std::optional<QString> repaired = textcodec::decodeUtf8(trimmed.toLatin1(), textcodec::Bom::keep))
            return *repaired;
    }
    return trimmed;
}

QString filenameFromDisposition(const QString& header) {
    // The two patterns cannot be confused: the plain one allows only white space before the equals
    // sign, so the star of the extended form stops it.
    static const QRegularExpression& extended = *new QRegularExpression(
        QStringLiteral("filename\\*\\s*=\\s*([^;]*)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression& plain = *new QRegularExpression(
        QStringLiteral("filename\\s*=\\s*\"?([^\";]+)\"?"), QRegularExpression::CaseInsensitiveOption);
    QString name;
    if (const QRegularExpressionMatch m = extended.match(header); m.hasMatch()) {
        QString v = m.captured(1).trimmed();
        // The extended value has the form charset'language'text, so the text starts after the last
        // quote: UTF-8''my%20sub.txt gives "my sub.txt". A text that does not decode is used as it
        // stands.
        const qsizetype quote = v.lastIndexOf(u'\'');
        if (quote >= 0) v = v.mid(quote + 1);
        name = percentDecodeStrict(v).value_or(v);
    }
    // Also reached when the extended form was there but empty.
    if (name.isEmpty()) {
        if (const QRegularExpressionMatch m = plain.match(header); m.hasMatch())
            name = m.captured(1).trimmed();
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot at position 0 is no extension, so ".yaml" stays whole, while "my.sub.txt" becomes
    // "my.sub".
    if (dot >= 1) name.truncate(dot);
    return name;
}

// Peels listed labels off both ends and names the result by the last one left:
// "sub.fast-net.co.uk" loses "sub", then "uk" and "co", and "fast-net" becomes "Fast Net".
QString subNameFromHost(const QString& url) {
    static const QStringList kLeading = {QStringLiteral("www"),
                                         QStringLiteral("sub"),
                                         QStringLiteral("subs"),
                                         QStringLiteral("subscribe"),
                                         QStringLiteral("subscription"),
                                         QStringLiteral("api"),
                                         QStringLiteral("cdn"),
                                         QStringLiteral("s"),
                                         QStringLiteral("m"),
                                         QStringLiteral("panel"),
                                         QStringLiteral("node"),
                                         QStringLiteral("link"),
                                         QStringLiteral("get"),
                                         QStringLiteral("app"),
                                         QStringLiteral("v2"),
                                         QStringLiteral("vpn"),
                                         QStringLiteral("my"),
                                         QStringLiteral("user")};
    static const QStringList kTrailing = {
        QStringLiteral("com"),   QStringLiteral("net"),    QStringLiteral("org"),  QStringLiteral("io"),
        QStringLiteral("co"),    QStringLiteral("me"),     QStringLiteral("xyz"),  QStringLiteral("top"),
        QStringLiteral("info"),  QStringLiteral("biz"),    QStringLiteral("cc"),   QStringLiteral("ir"),
        QStringLiteral("ru"),    QStringLiteral("de"),     QStringLiteral("uk"),   QStringLiteral("us"),
        QStringLiteral("eu"),    QStringLiteral("online"), QStringLiteral("site"), QStringLiteral("shop"),
        QStringLiteral("pro"),   QStringLiteral("app"),    QStringLiteral("dev"),  QStringLiteral("cloud"),
        QStringLiteral("space"), QStringLiteral("live"),   QStringLiteral("fun"),  QStringLiteral("store"),
        QStringLiteral("click"), QStringLiteral("link"),   QStringLiteral("vip"),  QStringLiteral("sbs"),
        QStringLiteral("icu"),   QStringLiteral("tk"),     QStringLiteral("ml"),   QStringLiteral("ga"),
        QStringLiteral("cf"),    QStringLiteral("lol"),    QStringLiteral("cyou"), QStringLiteral("best")};

    const std::optional<UriReading> r = readUri(url.trimmed());
    if (!r || r->host.isEmpty()) return QString();
    if (_isBareIp(r->host)) return tidyName(r->host);
    QStringList labels = r->host.toLower().split(u'.', Qt::SkipEmptyParts);
    if (labels.isEmpty()) return QString();
    while (labels.size() >= 2 && kLeading.contains(labels.front())) labels.removeFirst();
    while (labels.size() >= 2 && kTrailing.contains(labels.back())) labels.removeLast();
    static const QRegularExpression& joints = *new QRegularExpression(QStringLiteral("[-_+]+"));
    // Skipping empty parts guarantees that each word has a first character for w[0]. A label made
    // only of joints gives no words and so an empty name.
    QStringList words = labels.back().split(joints, Qt::SkipEmptyParts);
    for (QString& w : words) w[0] = w[0].toUpper();
    return tidyName(words.join(u' '));
}

std::optional<QString> subNameFromLink(const QString& url) {
    const std::optional<UriReading> r = readUri(url.trimmed());
    if (!r) return std::nullopt;
    if (!r->fragment.isEmpty()) {
        // A fragment that does not decode is used raw, and one that tidies to nothing lets the
        // query have its turn.
        const QString named = tidyName(percentDecodeStrict(r->fragment).value_or(r->fragment));
        if (!named.isEmpty()) return named;
    }
    const QList<QPair<QString, QString>> params = strictQueryParams(*r);
    // The key names form the outer loop, so their order beats the order in the link:
    // "?tag=a&name=b" gives "b".
    for (const char* key : {"remarks", "remark", "name", "title", "tag", "alias"}) {
        for (const auto& [k, v] : params) {
            if (k.toLower() != QLatin1StringView(key)) continue;
            const QString named = tidyName(v);
            if (!named.isEmpty()) return named;
        }
    }
    return std::nullopt;
}

QString groupNameFromImport(const QStringList& names, const QString& server) {
    QStringList kept;
    for (const QString& n : names) {
        const QString t = n.trimmed();
        if (!t.isEmpty()) kept.push_back(t);
    }
    if (kept.size() >= 2) {
        const QString prefix = _trimSeparators(_longestCommonPrefix(kept));
        // A shared prefix says something only if some name goes beyond it. Two entries both called
        // "Berlin" fall through to the server, as do "DE 1" and "DE 2", whose common "DE" is under
        // three units.
        const bool differs =
            std::any_of(kept.begin(), kept.end(), [&](const QString& n) { return n != prefix; });
        if (prefix.size() >= 3 && differs) return tidyName(prefix);
    }
    const QString host = server.trimmed();
    if (!host.isEmpty() && !_isBareIp(host)) return tidyName(host);
    return QString();
}

}  // namespace harlix
