#pragma once

// What the dialogs' view tests share: an item by objectName, and a wait that turns the event loop.
#include "support/poll.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QString>

#include <chrono>
#include <functional>

namespace harlix::test {

inline QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

inline bool spin(const std::function<bool()>& condition) {
    using namespace std::chrono_literals;
    return pollUntil(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return condition();
        },
        5s, 1ms);
}

}  // namespace harlix::test
