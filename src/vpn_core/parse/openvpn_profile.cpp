/*
 * Recognises OpenVPN client profiles, reads them into fields, and converts them to and from
 * one-line share links. Parsing is gated by looksLikeOvpn; readLines then splits the text into
 * directives, inline blocks and connection blocks, and parse fills the fields by looking names up
 * in that result. The two credential rewriters work on the raw lines instead, tracking the open
 * tag themselves so that block contents are not taken for directives. Decoding a share link yields
 * plain text that has not been recognised as a profile, so it still has to go through parse.
 */
#include "vpn_core/parse/openvpn_profile.h"

#include "vpn_core/model/ascii_chars.h"
#include "vpn_core/parse/config_parser_bounds.h"
#include "vpn_core/parse/text_codec.h"

#include <QByteArray>
#include <QHash>

#include <stdexcept>

namespace harlix {

namespace {

constexpr QChar kBom(0xFEFF);
// Counted in UTF-16 units of the text, not in bytes.
constexpr qsizetype kRecognitionWindow = 4096;
// Share bodies that decode past this, and profile texts longer than it, are refused rather
// than held in memory.
constexpr qsizetype kMaxDecodedBytes = parse_bounds::kMaxBody;

QString stripBom(const QString& text) { return text.startsWith(kBom) ? text.mid(1) : text; }

// LF, CR LF and CR all end a line.
QStringList linesOf(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            lines.append(text.mid(start, i - start));
            // Steps over the LF of a CR LF pair so that it does not count as a second line end:
            // "a\r\n\nb" gives "a", "" and "b".
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
            start = i + 1;
        }
    }
    // A final line end closes the last line rather than opening an empty one.
    if (start < n) lines.append(text.mid(start));
    return lines;
}

bool isComment(const QString& trimmed) {
    return trimmed.startsWith(QLatin1Char('#')) || trimmed.startsWith(QLatin1Char(';'));
}

// "<tag>" opening an inline block (the closing form "</tag>" does not).
std::optional<QString> openingTag(const QString& trimmed) {
    if (trimmed.size() >= 3 && trimmed.startsWith(QLatin1Char('<')) && trimmed.endsWith(QLatin1Char('>')) &&
        !trimmed.startsWith(QLatin1String("</")))
        return trimmed.mid(1, trimmed.size() - 2).trimmed().toLower();
    return std::nullopt;
}

bool isBlankOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

// Expects text without leading blanks; a leading blank would give an empty word. Quotes are not
// interpreted here, unlike in _tokens.
QString firstWord(const QString& trimmed) {
    for (qsizetype i = 0; i < trimmed.size(); ++i)
        if (isBlankOrTab(trimmed.at(i))) return trimmed.left(i);
    return trimmed;
}

// An optional sign and decimal digits that fit an int.
std::optional<int> readInt(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

// Matches by prefix, so "tcp-client" and "TCP4" become "tcp". Everything else, the empty string
// included, becomes "udp", which is how a missing proto directive gets its default.
QString normalProto(const QString& value) {
    return value.toLower().startsWith(QLatin1String("tcp")) ? QStringLiteral("tcp") : QStringLiteral("udp");
}

// The pattern must be given in lower case, because only the text is folded, and only its ASCII
// letters.
bool startsWithSchemeCI(const QString& text, QLatin1String pattern) {
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r') &&
            c != QLatin1Char(' '))
            break;
        ++i;
    }
    // Keeps the indexing below within the text when it is shorter than the pattern.
    if (text.size() - i < pattern.size()) return false;
    for (qsizetype k = 0; k < pattern.size(); ++k) {
        QChar c = text.at(i + k);
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
        if (c != QLatin1Char(pattern.at(k))) return false;
    }
    return true;
}

// Whitespace is dropped throughout, not just at the ends, so a link body broken over several lines
// still decodes.
std::optional<QString> decodeBody(const QString& body) {
    const QString s = body.trimmed();
    QString compact;
    compact.reserve(s.size());
    for (QChar c : s)
        if (!c.isSpace()) compact.append(c);
    if (compact.isEmpty()) return std::nullopt;
    // Refused before decoding when even the shortest reading of the text is past the bound.
    if (compact.size() / 4 * 3 > kMaxDecodedBytes + 3) return std::nullopt;
    using namespace textcodec;
    const std::optional<QByteArray> bytes = decodeBase64(compact, Alphabet::either, Padding::optional);
    // The estimate above counts three bytes for every four characters and allows three bytes of
    // slack, since padding can make the real size smaller; the exact limit is therefore applied to
    // the decoded bytes.
    if (!bytes || bytes->size() > kMaxDecodedBytes) return std::nullopt;
    return decodeUtf8(*bytes, Bom::keep);
}

// "%" must begin two hexadecimal digits and the bytes must be UTF-8; "+" stays "+".
std::optional<QString> strictPercentDecode(const QString& text) {
    // Working on UTF-8 bytes lets literal non-ASCII characters and escaped bytes mix; the result
    // is checked as UTF-8 once, at the end.
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c != '%') {
            out.append(c);
            continue;
        }
        // Both digits must exist: "%4" has size 2 and is refused at i = 0, while "%41" has size 3
        // and passes, giving 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= utf8.size()) return std::nullopt;
        const int hi = ascii::hexValue(utf8.at(i + 1));
        const int lo = ascii::hexValue(utf8.at(i + 2));
        if (hi < 0 || lo < 0) return std::nullopt;
        out.append(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    return textcodec::decodeUtf8(out, textcodec::Bom::keep);
}

QString joinBlock(const QStringList& lines) { return lines.join(QLatin1Char('\n')).trimmed(); }

// What readLines hands to parse. Each directive is a non-empty token list with the name first,
// which argumentOf relies on when it calls first(). Blocks are keyed by lower-case tag, and a
// repeated tag replaces the earlier text. Connection blocks may repeat and are kept apart as raw
// lines, in file order.
struct Reading {
    std::vector<QStringList> directives;
    QHash<QString, QString> blocks;
    std::vector<QStringList> connections;
};

Reading readLines(const QString& text) {
    Reading r;
    std::optional<QString> tag;
    QStringList collected;
    for (const QString& line : linesOf(text)) {
        const QString trimmed = line.trimmed();
        // Inside a block every line up to the matching closing tag is content, comments and blank
        // lines included, so a line starting with "remote" within a certificate block never
        // becomes a directive.
        if (tag) {
            if (trimmed == QLatin1String("</") + *tag + QLatin1Char('>')) {
                if (*tag == QLatin1String("connection"))
                    r.connections.push_back(collected);
                else
                    r.blocks.insert(*tag, joinBlock(collected));
                tag.reset();
                collected.clear();
            } else {
                collected.append(line);
            }
            continue;
        }
        if (trimmed.isEmpty() || isComment(trimmed)) continue;
        if (const std::optional<QString> opened = openingTag(trimmed)) {
            tag = opened;
            continue;
        }
        QStringList tokens = OpenVpnProfile::_tokens(trimmed);
        if (!tokens.isEmpty()) r.directives.push_back(std::move(tokens));
    }
    // A block still open at the end of the text keeps what was collected, so a profile cut off
    // before its last closing tag still yields that block. An unfinished connection block is
    // dropped instead.
    if (tag && !collected.isEmpty() && *tag != QLatin1String("connection"))
        r.blocks.insert(*tag, joinBlock(collected));
    return r;
}

// Tells three cases apart: nothing when the directive is absent, an empty string when it stands
// without an argument, else its first argument. The first occurrence wins and names are compared
// case-sensitively.
std::optional<QString> argumentOf(const std::vector<QStringList>& directives, QLatin1String name) {
    for (const QStringList& d : directives)
        if (d.first() == name) return d.size() > 1 ? d.at(1) : QString();
    return std::nullopt;
}

// For directives where a missing argument means the same as a missing directive.
std::optional<QString> nonEmpty(std::optional<QString> value) {
    if (value && value->isEmpty()) return std::nullopt;
    return value;
}

// Needs at least two tokens, which both callers check. "remote [::1] 443 tcp-client" gives host
// ::1, port 443 and proto "tcp".
OpenVpnRemote remoteOf(const QStringList& tokens, int defaultPort, const QString& defaultProto) {
    OpenVpnRemote remote{tokens.at(1), defaultPort, defaultProto};
    if (remote.host.size() >= 3 && remote.host.startsWith(QLatin1Char('[')) &&
        remote.host.endsWith(QLatin1Char(']')))
        remote.host = remote.host.mid(1, remote.host.size() - 2);
    if (tokens.size() > 2) {
        // The third token may be a protocol instead of a port: "remote h tcp" keeps the default
        // port and sets the protocol.
        if (const std::optional<int> port = readInt(tokens.at(2)))
            remote.port = *port;
        else
            remote.proto = normalProto(tokens.at(2));
    }
    // A fourth token comes last so that it overrides both the default protocol and one read from
    // the third token.
    if (tokens.size() > 3) remote.proto = normalProto(tokens.at(3));
    return remote;
}

// A block that is present but empty gives an empty string, not nothing; validationError uses
// emptyOrNull to treat the two alike.
std::optional<QString> blockOf(const Reading& r, QLatin1String tag) {
    const auto it = r.blocks.constFind(QString(tag));
    if (it == r.blocks.constEnd()) return std::nullopt;
    return *it;
}

bool emptyOrNull(const std::optional<QString>& value) { return !value || value->isEmpty(); }

}  // namespace

bool OpenVpnProfile::looksLikeOvpn(const QString& input) {
    if (input.isEmpty()) return false;
    QString text = stripBom(input);
    // Bounds the work on large input; a sign that first appears beyond the window is not seen.
    if (text.size() > kRecognitionWindow) text.truncate(kRecognitionWindow);
    const QString lead = text.trimmed();
    // Text opening with a brace or bracket, such as JSON or a sectioned configuration, is turned
    // away before any line is examined.
    if (lead.isEmpty() || lead.startsWith(QLatin1Char('{')) || lead.startsWith(QLatin1Char('[')))
        return false;
    bool sign = false;
    for (const QString& line : linesOf(text)) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || isComment(trimmed)) continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            const QString lower = trimmed.toLower();
            // These section headers rule the text out even after an OpenVPN sign was found, so
            // "client" followed later by "[Peer]" is not recognised. Other bracketed lines count
            // neither way.
            if (lower.startsWith(QLatin1String("[interface]")) || lower.startsWith(QLatin1String("[peer]")) ||
                lower.startsWith(QLatin1String("[ interface ]")) ||
                lower.startsWith(QLatin1String("[ peer ]")))
                return false;
            continue;
        }
        // The loop goes on after the first sign just to look for those section headers. Because of
        // this skip, the assignments below can never turn a found sign back to false.
        if (sign) continue;
        if (trimmed == QLatin1String("<ca>")) {
            sign = true;
            continue;
        }
        const QString word = firstWord(trimmed);
        const QString rest = trimmed.mid(word.size());
        if (word == QLatin1String("client")) {
            sign = true;
        } else if (word == QLatin1String("remote")) {
            // A bare "remote" with no server after it is not taken as a sign.
            sign = !rest.trimmed().isEmpty();
        } else if (word == QLatin1String("dev") || word == QLatin1String("dev-type")) {
            const QString arg = rest.trimmed().toLower();
            sign = arg.startsWith(QLatin1String("tun")) || arg.startsWith(QLatin1String("tap"));
        }
    }
    return sign;
}

bool OpenVpnProfile::looksLikeShareUri(const QString& text) {
    return startsWithSchemeCI(text, QLatin1String("ovpn://")) ||
           startsWithSchemeCI(text, QLatin1String("openvpn://"));
}

// Splits at blanks and tabs outside quotes. Quotes may start in the middle of a token and join its
// parts: a"b c"d is the single token "ab cd".
QStringList OpenVpnProfile::_tokens(const QString& line) {
    QStringList tokens;
    QString current;
    // Separate from current being empty, so that a quoted empty string still yields an empty token
    // while a run of blanks yields none.
    bool started = false;
    QChar quote;  // null outside a quoted stretch
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line.at(i);
        if (quote.isNull()) {
            if (isBlankOrTab(c)) {
                if (started) tokens.append(current);
                current.clear();
                started = false;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                quote = c;
                started = true;
            } else {
                current.append(c);
                started = true;
            }
            continue;
        }
        if (c == quote) {
            quote = QChar();
        } else if (quote == QLatin1Char('"') && c == QLatin1Char('\\') && i + 1 < n) {
            // A backslash takes the next character literally within double quotes, which is how a
            // double quote gets into such a token. In single quotes and outside quotes it is an
            // ordinary character.
            current.append(line.at(i + 1));
            ++i;
        } else {
            current.append(c);
        }
    }
    // An unclosed quote runs to the end of the line and what it gathered is still kept as a token.
    if (started) tokens.append(current);
    return tokens;
}

std::optional<OpenVpnProfile> OpenVpnProfile::parse(const QString& input) {
    // The size is checked first, so oversized text is refused without being scanned.
    if (input.size() > kMaxDecodedBytes || !looksLikeOvpn(input)) return std::nullopt;
    OpenVpnProfile p;
    p.text_ = stripBom(input);
    const Reading r = readLines(p.text_);

    // The profile-wide protocol and port must be known before any remote is built, since remoteOf
    // takes them as defaults. A port that is missing or not a number becomes 1194.
    p.proto_ = normalProto(argumentOf(r.directives, QLatin1String("proto")).value_or(QString()));
    const int profilePort =
        readInt(argumentOf(r.directives, QLatin1String("port")).value_or(QString())).value_or(1194);
    // Top-level remotes are added before those of connection blocks, wherever they stand in the
    // text, so primary() prefers a top-level one.
    for (const QStringList& d : r.directives)
        if (d.first() == QLatin1String("remote") && d.size() >= 2)
            p.remotes_.push_back(remoteOf(d, profilePort, p.proto_));
    // readLines kept these lines raw, so comments are skipped and tokens split here by the same
    // rules as at top level.
    for (const QStringList& block : r.connections) {
        std::vector<QStringList> directives;
        for (const QString& line : block) {
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty() || isComment(trimmed)) continue;
            QStringList tokens = _tokens(trimmed);
            if (!tokens.isEmpty()) directives.push_back(std::move(tokens));
        }
        // A block's own proto and port override the profile's for its remotes alone: with "port
        // 443" in the block, "remote h" gets 443 there, while a port written on the remote line
        // still wins.
        const std::optional<QString> proto = argumentOf(directives, QLatin1String("proto"));
        const QString blockProto = proto ? normalProto(*proto) : p.proto_;
        const int blockPort =
            readInt(argumentOf(directives, QLatin1String("port")).value_or(QString())).value_or(profilePort);
        for (const QStringList& d : directives)
            if (d.first() == QLatin1String("remote") && d.size() >= 2)
                p.remotes_.push_back(remoteOf(d, blockPort, blockProto));
    }

    // dev-type takes precedence over dev, because a device name need not tell its type. With
    // neither, the default is "tun"; names such as "tap0" are matched by prefix.
    const QString dev =
        argumentOf(r.directives, QLatin1String("dev-type"))
            .value_or(argumentOf(r.directives, QLatin1String("dev")).value_or(QStringLiteral("tun")));
    p.dev_ = dev.toLower().startsWith(QLatin1String("tap")) ? QStringLiteral("tap") : QStringLiteral("tun");

    const std::optional<QString> authBlock = blockOf(r, QLatin1String("auth-user-pass"));
    // Presence alone counts: a bare directive, one with an argument and an inline block all mean
    // that credentials are needed.
    p.needsAuth_ =
        argumentOf(r.directives, QLatin1String("auth-user-pass")).has_value() || authBlock.has_value();
    if (authBlock) {
        QStringList kept;
        // Blank lines are skipped, so the first remaining line is the user and the second the
        // password. With one line the password stays unset, and with none both do, though
        // needsAuth_ is still true.
        for (const QString& line : linesOf(*authBlock))
            if (!line.trimmed().isEmpty()) kept.append(line.trimmed());
        if (!kept.isEmpty()) p.inlineUser_ = kept.at(0);
        if (kept.size() > 1) p.inlinePassword_ = kept.at(1);
    }

    p.ca_ = blockOf(r, QLatin1String("ca"));
    p.cert_ = blockOf(r, QLatin1String("cert"));
    p.key_ = blockOf(r, QLatin1String("key"));
    p.tlsCrypt_ = blockOf(r, QLatin1String("tls-crypt"));
    p.tlsCryptV2_ = blockOf(r, QLatin1String("tls-crypt-v2"));
    p.tlsAuth_ = blockOf(r, QLatin1String("tls-auth"));

    // A directive that is absent, has no argument or has one that is not a number reads as
    // nothing, so a malformed number does not fail the parse.
    const auto intArg = [&r](const char* name) -> std::optional<int> {
        const std::optional<QString> arg = argumentOf(r.directives, QLatin1String(name));
        return arg ? readInt(*arg) : std::nullopt;
    };
    p.keyDirection_ = intArg("key-direction");
    p.tunMtu_ = intArg("tun-mtu");
    p.mssfix_ = intArg("mssfix");
    // The bundle counts whether it is named by a directive or embedded as a block; its contents
    // are not examined.
    p.hasPkcs12_ = argumentOf(r.directives, QLatin1String("pkcs12")).has_value() ||
                   blockOf(r, QLatin1String("pkcs12")).has_value();
    p.cipher_ = nonEmpty(argumentOf(r.directives, QLatin1String("cipher")));
    p.authDigest_ = nonEmpty(argumentOf(r.directives, QLatin1String("auth")));
    if (const std::optional<QString> ciphers = argumentOf(r.directives, QLatin1String("data-ciphers"))) {
        // Empty pieces are dropped and the order is kept: "A::B" gives A and B.
        for (const QString& piece : ciphers->split(QLatin1Char(':'))) {
            const QString trimmed = piece.trimmed();
            if (!trimmed.isEmpty()) p.dataCiphers_.append(trimmed);
        }
    }
    return p;
}

// Gives nothing without a remote, where host() and port() fall back to an empty string and 0.
std::optional<OpenVpnRemote> OpenVpnProfile::primary() const {
    if (remotes_.empty()) return std::nullopt;
    return remotes_.front();
}

QString OpenVpnProfile::host() const { return remotes_.empty() ? QString() : remotes_.front().host; }

int OpenVpnProfile::port() const { return remotes_.empty() ? 0 : remotes_.front().port; }

// The checks run in a fixed order and the first that fails decides the message, so a TAP profile
// without a CA is reported for TAP.
std::optional<QString> OpenVpnProfile::validationError() const {
    if (remotes_.empty())
        return QStringLiteral("no `remote` line: the profile names no server to connect to");
    if (dev_ == QLatin1String("tap"))
        return QStringLiteral(
            "TAP mode (`dev tap`) is not supported: only routed `dev tun` profiles run on mobile OpenVPN "
            "cores");
    if (emptyOrNull(ca_) && !hasPkcs12_)
        return QStringLiteral(
            "no CA: the profile has neither an inline `<ca>` block nor a `pkcs12` bundle, so the server "
            "certificate cannot be verified");
    // A client certificate counts only together with its key; failing that, a pkcs12 bundle or a
    // request for user credentials is enough.
    if (!emptyOrNull(cert_) && !emptyOrNull(key_)) return std::nullopt;
    if (hasPkcs12_ || needsAuth_) return std::nullopt;
    return QStringLiteral(
        "nothing to authenticate with: no inline `<cert>`/`<key>`, no `pkcs12` and no `auth-user-pass`");
}

// The byte order mark is removed before encoding, so decoding the link gives the text without it.
QString OpenVpnProfile::toShareUri(const QString& text, const QString& name) {
    QString link = QStringLiteral("ovpn://") +
                   QString::fromLatin1(stripBom(text).toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                                        QByteArray::OmitTrailingEquals));
    // The name is percent-encoded from its UTF-8 bytes, so a "#" or "%" in it cannot be mistaken
    // for link syntax: "a b" becomes "#a%20b".
    if (!name.isEmpty())
        link += QLatin1Char('#') + QString::fromLatin1(name.toUtf8().toPercentEncoding("!*'()"));
    return link;
}

std::optional<QString> OpenVpnProfile::decodeShareUri(const QString& input) {
    const QString link = input.trimmed();
    if (!looksLikeShareUri(link)) return std::nullopt;
    const qsizetype scheme = link.indexOf(QLatin1String("://"));
    QString body = link.mid(scheme + 3);
    // Cutting at the first "#" removes the name; neither base64 alphabet contains that character.
    const qsizetype hash = body.indexOf(QLatin1Char('#'));
    if (hash >= 0) body.truncate(hash);
    if (std::optional<QString> text = decodeBody(body)) return text;
    // A slash is also a digit of standard base64, so the body is first tried as it stands.
    // Trailing slashes are taken as link decoration, and removed, only after that attempt has
    // failed.
    if (!body.endsWith(QLatin1Char('/'))) return std::nullopt;
    while (body.endsWith(QLatin1Char('/'))) body.chop(1);
    return decodeBody(body);
}

QString OpenVpnProfile::nameOfShareUri(const QString& input) {
    const QString link = input.trimmed();
    const qsizetype hash = link.indexOf(QLatin1Char('#'));
    if (hash < 0 || hash + 1 >= link.size()) return QString();
    const QString fragment = link.mid(hash + 1);
    // A name that is not valid percent-encoding is shown as written: "#100%" gives "100%" rather
    // than nothing.
    return strictPercentDecode(fragment).value_or(fragment);
}

QString OpenVpnProfile::normalizeAuth(const QString& input) {
    const QString text = stripBom(input);
    // A cheap way out for text that never mentions the directive. A mention in a comment passes
    // this test, but then found stays false and the input is returned untouched.
    if (!text.contains(QLatin1String("auth-user-pass"), Qt::CaseInsensitive)) return input;
    QStringList out;
    std::optional<qsizetype> insertAfter;
    bool found = false;
    std::optional<QString> tag;
    for (const QString& line : linesOf(text)) {
        const QString trimmed = line.trimmed();
        if (tag) {
            const bool closes = trimmed == QLatin1String("</") + *tag + QLatin1Char('>');
            // Lines of an auth-user-pass block, its closing tag included, are left out; other
            // blocks are copied unchanged.
            if (*tag != QLatin1String("auth-user-pass")) out.append(line);
            if (closes) tag.reset();
            continue;
        }
        if (const std::optional<QString> opened = openingTag(trimmed)) {
            tag = opened;
            if (*opened == QLatin1String("auth-user-pass"))
                found = true;
            else
                out.append(line);
            continue;
        }
        if (!trimmed.isEmpty() && !isComment(trimmed)) {
            const QString word = firstWord(trimmed).toLower();
            if (word == QLatin1String("auth-user-pass")) {
                found = true;
                continue;
            }
            // Taken before the line is appended, so the size equals the index that the first
            // "client" line is about to get.
            if (word == QLatin1String("client") && !insertAfter) insertAfter = out.size();
        }
        out.append(line);
    }
    if (!found) return input;
    // The new line goes right after "client", or to the top without one. From "client",
    // "auth-user-pass creds.txt", "dev tun", the output holds "client" and "dev tun" with
    // insertAfter 0, so the bare line is inserted at index 1.
    out.insert(insertAfter ? *insertAfter + 1 : 0, QStringLiteral("auth-user-pass"));
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Credentials are written one per line into a tagged block, so a line break would shift the lines,
// turning part of a user name into the password, and the closing tag could end the block early.
bool OpenVpnProfile::credentialIsUnsafe(const QString& value) {
    return value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
           value.contains(QLatin1String("</auth-user-pass>"));
}

QString OpenVpnProfile::withInlineAuth(const QString& input, const QString& user, const QString& password) {
    if (credentialIsUnsafe(user) || credentialIsUnsafe(password))
        throw std::invalid_argument("credentials must be single-line");
    QStringList out;
    std::optional<QString> tag;
    for (const QString& line : linesOf(stripBom(input))) {
        const QString trimmed = line.trimmed();
        // Block contents are copied as they are, so a line in them that reads like the directive
        // is kept.
        if (tag) {
            out.append(line);
            if (trimmed == QLatin1String("</") + *tag + QLatin1Char('>')) tag.reset();
            continue;
        }
        if (const std::optional<QString> opened = openingTag(trimmed)) {
            out.append(line);
            tag = opened;
            continue;
        }
        // Drops the bare form, which is the one normalizeAuth leaves behind; a directive with an
        // argument does not match and stays.
        if (trimmed.toLower() == QLatin1String("auth-user-pass")) continue;
        out.append(line);
    }
    // The user must come before the password, the order in which parse reads the block back.
    out << QStringLiteral("<auth-user-pass>") << user << password << QStringLiteral("</auth-user-pass>");
    return out.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace harlix
