/*
 * Maps protocol labels to glyph kinds through a fixed table, and kinds to their names through Qt's
 * meta-object data.
 */
#include "design/glyphs/proto_glyph_kind.h"

#include <QMetaEnum>

namespace harlix {

std::optional<ProtoGlyphKind> protoGlyphForLabel(const QString& label) {
    struct Row {
        const char* label;
        ProtoGlyphKind kind;
    };
    // Several labels share a kind, such as "HY2" and "TUIC". The table is scanned from the top, so
    // a label listed twice would take its first row.
    static const Row kRows[] = {
        {"VLESS", ProtoGlyphKind::core},     {"VMESS", ProtoGlyphKind::core},
        {"TROJAN", ProtoGlyphKind::core},    {"SS", ProtoGlyphKind::core},
        {"SSR", ProtoGlyphKind::core},       {"ANYTLS", ProtoGlyphKind::core},
        {"HY2", ProtoGlyphKind::quic},       {"HY", ProtoGlyphKind::quic},
        {"TUIC", ProtoGlyphKind::quic},      {"HYSTERIA2", ProtoGlyphKind::quic},
        {"WG", ProtoGlyphKind::key},         {"WIREGUARD", ProtoGlyphKind::key},
        {"AWG", ProtoGlyphKind::amneziaKey}, {"AMNEZIAWG", ProtoGlyphKind::amneziaKey},
        {"OVPN", ProtoGlyphKind::shield},    {"OPENVPN", ProtoGlyphKind::shield},
        {"DNS", ProtoGlyphKind::globe},      {"DNSTT", ProtoGlyphKind::globe},
        {"SOCKS", ProtoGlyphKind::plug},     {"HTTP", ProtoGlyphKind::plug},
        {"SSH", ProtoGlyphKind::terminal},   {"JSON", ProtoGlyphKind::braces},
    };
    for (const Row& row : kRows)
        if (label == QLatin1String(row.label)) return row.kind;
    return std::nullopt;
}

QString protoGlyphKindName(ProtoGlyphKind kind) {
    // The text comes from the enum's declaration, so renaming an enumerator changes it. A number
    // outside the enum has no key and gives an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<ProtoGlyphKind>().valueToKey(int(kind)));
}

}  // namespace harlix
