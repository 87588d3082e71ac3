#include "platform/screen_facts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

namespace harlix {

namespace {
bool hasGui() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

ScreenFacts factsOf(const QScreen& screen) {
    const double ratio = screen.devicePixelRatio();
    return ScreenFacts{QSizeF(screen.size()) * ratio, ratio};
}
}  // namespace

std::vector<ScreenFacts> screenFacts() {
    std::vector<ScreenFacts> out;
    if (!hasGui()) return out;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) out.push_back(factsOf(*primary));
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != primary) out.push_back(factsOf(*screen));
    return out;
}

std::optional<QSize> primaryVisibleArea() {
    if (!hasGui()) return std::nullopt;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) return std::nullopt;
    const QSize visible = primary->availableSize();
    if (!visible.isEmpty()) return visible;
    const QSize full = primary->size();
    if (!full.isEmpty()) return full;
    return std::nullopt;
}

}  // namespace harlix
