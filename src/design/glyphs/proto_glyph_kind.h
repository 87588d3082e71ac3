#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace harlix {
namespace glyphs {
Q_NAMESPACE

// The line drawings that mark a configuration's protocol, in this order (0 to 8).
enum class ProtoGlyphKind { core, quic, key, amneziaKey, shield, globe, plug, terminal, braces };
Q_ENUM_NS(ProtoGlyphKind)

}  // namespace glyphs

using glyphs::ProtoGlyphKind;

// The glyph of an upper-case protocol label as the connect screen writes it ("VLESS", "HY2",
// "OVPN"...). The match is exact: "hy2" or "Hysteria" give none, as does "?".
std::optional<ProtoGlyphKind> protoGlyphForLabel(const QString& label);

// The kind's name as declared ("amneziaKey").
QString protoGlyphKindName(ProtoGlyphKind kind);

}  // namespace harlix
