#include "features/logs/log_buffer.h"

#include <QRegularExpression>

#include <cstring>

namespace harlix {

namespace {
// A key word or identifier stands alone: no ASCII letter, digit or underscore beside it.
#define HARLIX_ALONE_BEFORE "(?<![A-Za-z0-9_])"
#define HARLIX_ALONE_AFTER "(?![A-Za-z0-9_])"

QRegularExpression compiled(const char* pattern, QRegularExpression::PatternOptions options = {}) {
    QRegularExpression re(QString::fromLatin1(pattern), options);
    re.optimize();
    return re;
}

const QRegularExpression& _secretField() {
    static const QRegularExpression& re = *new QRegularExpression(
        compiled("([\"']?" HARLIX_ALONE_BEFORE
                 "(?:password|passwd|pass|pwd|uuid|auth|auth_str|token|psk|private_?key|pre_?shared_?key|"
                 "secret)" HARLIX_ALONE_AFTER "[\"']?\\s*[:=]\\s*)(?:\"[^\"]*\"|'[^']*'|[^\\s,&;}]+)",
                 QRegularExpression::CaseInsensitiveOption));
    return re;
}

const QRegularExpression& _userInfo() {
    static const QRegularExpression& re = *new QRegularExpression(compiled("://[^/@\\s]+@"));
    return re;
}

const QRegularExpression& _uuid() {
    static const QRegularExpression& re = *new QRegularExpression(compiled(
        HARLIX_ALONE_BEFORE
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}" HARLIX_ALONE_AFTER));
    return re;
}

// Links that carry their secrets as one base64 run with no user part; an ss link with "@" has
// already lost its user part above.
const QRegularExpression& _base64Link() {
    static const QRegularExpression& re = *new QRegularExpression(compiled(
        "(?<![A-Za-z0-9_+.-])((?i:vmess|ovpn|openvpn|ss)://)[A-Za-z0-9+/=_-]+(?![A-Za-z0-9+/=_-]*@)"));
    return re;
}

#undef HARLIX_ALONE_BEFORE
#undef HARLIX_ALONE_AFTER
}  // namespace

// The escape character, "[", digits, ";" and "?", then one ASCII letter: scanned by hand, since
// every engine line passes here and a regular expression costs several times as much.
QString LogBuffer::stripAnsi(const QString& text) {
    qsizetype esc = text.indexOf(QChar(0x1B));
    if (esc < 0) return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    const qsizetype n = text.size();
    while (esc >= 0) {
        qsizetype i = esc + 1;
        if (i < n && text.at(i) == QLatin1Char('[')) {
            ++i;
            while (i < n) {
                const char16_t c = text.at(i).unicode();
                if ((c >= u'0' && c <= u'9') || c == u';' || c == u'?')
                    ++i;
                else
                    break;
            }
            const char16_t c = i < n ? text.at(i).unicode() : 0;
            if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) {
                out.append(QStringView(text).mid(from, esc - from));
                from = i + 1;
            }
        }
        esc = text.indexOf(QChar(0x1B), esc + 1);
    }
    out.append(QStringView(text).mid(from));
    return out;
}

QString LogBuffer::redact(const QString& text) {
    QString out = text;
    out.replace(_secretField(), QStringLiteral("\\1***"));
    const bool hasLink = out.contains(QLatin1String("://"));
    if (hasLink) out.replace(_userInfo(), QStringLiteral("://***@"));
    if (out.count(QLatin1Char('-')) >= 4) out.replace(_uuid(), QStringLiteral("<uuid>"));
    if (hasLink) out.replace(_base64Link(), QStringLiteral("\\1***"));
    return out;
}

QString LogBuffer::clean(const QString& text) {
    QString out = redact(stripAnsi(text));
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1).isSpace()) --end;
    out.truncate(end);
    return out;
}

// The first whole word (a run of ASCII letters, digits and underscores) that is a level word, in
// any case; scanned by hand like the colour codes.
LogLevel LogBuffer::levelOf(const QString& line) {
    static constexpr struct {
        const char* word;
        LogLevel level;
    } kWords[] = {{"FATAL", LogLevel::error}, {"PANIC", LogLevel::error},  {"ERROR", LogLevel::error},
                  {"ERR", LogLevel::error},   {"WARNING", LogLevel::warn}, {"WARN", LogLevel::warn},
                  {"INFO", LogLevel::info},   {"DEBUG", LogLevel::debug},  {"TRACE", LogLevel::debug}};
    auto wordChar = [](char16_t c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    };
    const char16_t* text = reinterpret_cast<const char16_t*>(line.constData());
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n) {
        if (!wordChar(text[i])) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && wordChar(text[end])) ++end;
        const qsizetype length = end - i;
        if (length >= 3 && length <= 7) {
            for (const auto& w : kWords) {
                if (qsizetype(std::strlen(w.word)) != length) continue;
                bool same = true;
                for (qsizetype k = 0; k < length && same; ++k) {
                    char16_t c = text[i + k];
                    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
                    same = c == char16_t(w.word[k]);
                }
                if (same) return w.level;
            }
        }
        i = end;
    }
    return LogLevel::info;
}

}  // namespace harlix
