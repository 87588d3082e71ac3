#pragma once

#include <QColor>
#include <QString>

#include <chrono>
#include <optional>

#include "core/l10n/strings.h"
#include "design/shell/shell_chrome.h"
#include "features/vpn/vpn_runtime.h"

namespace harlix {

// A colour with the token it came from; a fixed colour's name is its "AARRGGBB" text.
struct NamedColor {
    QString name;
    QColor color;
    bool operator==(const NamedColor& other) const { return name == other.name && color == other.color; }
};

NamedColor tokenColor(const QString& token);  // by TolmarTokens' member name
NamedColor fixedColor(QRgb argb);

// The column's words for the connection, by text key.
QString columnStateWordKey(const VpnRuntime& runtime);
NamedColor columnStateColor(const VpnRuntime& runtime);
QString columnActionWordKey(VpnState state);
// The hint under the orb: only while disconnected and not on a touch screen.
std::optional<QString> columnHintKey(VpnState state, const ShellChrome& chrome);

// The line under the server: the readable error, the missing internet, or the DNS-only warning.
struct ColumnMessage {
    QString key;  // "error" stands for the error's own text
    QString text;
    NamedColor color;
    bool operator==(const ColumnMessage&) const = default;
};
std::optional<ColumnMessage> columnMessage(const Strings& strings, const VpnRuntime& runtime);

// Time connected as m:ss below an hour, else h:mm:ss; a negative span (the wall clock set back)
// reads 00:00.
QString columnClock(std::chrono::milliseconds span);

// A text key through the table the shell's keys live in.
QString columnText(const Strings& strings, const QString& key);

}  // namespace harlix
