#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

#include "core/l10n/strings.h"
#include "design/glyphs/proto_glyph_kind.h"

class QJSEngine;
class QQmlEngine;

namespace harlix {
namespace blocks {
Q_NAMESPACE

// What a row's latency area shows: the ring while measuring, the placeholder without a value,
// else the value badge.
enum class PingSlot { spin, none, ms };
Q_ENUM_NS(PingSlot)

}  // namespace blocks

using blocks::PingSlot;

// Everything a server row draws of its protocol, host and latency, decided from the row's
// configuration text and measurement in the look and language in force. Empty texts and
// invalid colours stand for what does not show.
class RowBadges {
    Q_GADGET
    QML_VALUE_TYPE(rowBadges)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
    Q_PROPERTY(bool hasGlyph READ hasGlyph CONSTANT)
    Q_PROPERTY(harlix::glyphs::ProtoGlyphKind glyph READ glyphKind CONSTANT)
    Q_PROPERTY(QString host MEMBER host CONSTANT)
    Q_PROPERTY(QString slotName READ slotName CONSTANT)  // "spin", "none" or "ms"
    Q_PROPERTY(bool stalled MEMBER stalled CONSTANT)
    Q_PROPERTY(QString pingText MEMBER pingText CONSTANT)
    Q_PROPERTY(QColor pingColor MEMBER pingColor CONSTANT)
    Q_PROPERTY(QString cellText MEMBER cellText CONSTANT)
    Q_PROPERTY(QString tooltip MEMBER tooltip CONSTANT)

public:
    QString label;
    QColor color;
    std::optional<ProtoGlyphKind> glyph;
    QString host;
    PingSlot slot = PingSlot::none;
    bool stalled = false;
    QString pingText;  // the slot's badge, with slot ms
    QColor pingColor;  // the badge's and the cell's colour, while a value shows
    QString cellText;  // the desktop cell's text; empty while it shows the ring or the refresh icon
    QString tooltip;   // the tappable cell's tooltip; empty while measuring

    QString slotName() const;
    bool hasGlyph() const { return glyph.has_value(); }
    ProtoGlyphKind glyphKind() const { return glyph.value_or(ProtoGlyphKind::core); }

    // `stall` is the stall text of a live row whose line stalls, none otherwise.
    static RowBadges of(const QString& uri, std::optional<int> pingMs, bool pinging,
                        const std::optional<QString>& stall, const Strings& strings);
};

// QML's way to the rules: the badges of one row in the look and language in force.
class RowBadgeRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // `pingMs` and `stall` are null or undefined when absent.
    Q_INVOKABLE harlix::RowBadges of(const QString& uri, const QVariant& pingMs, bool pinging,
                                     const QVariant& stall) const;
    Q_INVOKABLE QColor typeColorOf(const QString& label) const;
    Q_INVOKABLE QColor pingColorOf(int ms) const;

    static RowBadgeRules* create(QQmlEngine*, QJSEngine*);

private:
    explicit RowBadgeRules(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace harlix
