#include "vpn_core/build/build_options.h"

namespace harlix {

QString memberName(SplitMode mode) {
    switch (mode) {
        case SplitMode::off:
            return QStringLiteral("off");
        case SplitMode::include:
            return QStringLiteral("include");
        case SplitMode::exclude:
            return QStringLiteral("exclude");
    }
    return {};
}

QString memberName(RoutingMode mode) {
    return mode == RoutingMode::smart ? QStringLiteral("smart") : QStringLiteral("global");
}

QString toString(SplitMode mode) { return QStringLiteral("SplitMode.") + memberName(mode); }
QString toString(RoutingMode mode) { return QStringLiteral("RoutingMode.") + memberName(mode); }

std::optional<SplitMode> splitModeFromName(const QString& name) {
    for (SplitMode m : {SplitMode::off, SplitMode::include, SplitMode::exclude})
        if (memberName(m) == name) return m;
    return std::nullopt;
}

std::optional<RoutingMode> routingModeFromName(const QString& name) {
    for (RoutingMode m : {RoutingMode::smart, RoutingMode::global})
        if (memberName(m) == name) return m;
    return std::nullopt;
}

}  // namespace harlix
