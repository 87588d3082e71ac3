#pragma once

#include "features/vpn/connect/action_dialogs.h"
#include "features/vpn/connect/connect_screen_state.h"

#include <QPointer>

#include <memory>

namespace harlix {

// What every action class shares: the parts and the screen they act for. The screen may go while
// an action waits; every continuation asks `mounted` first.
struct ActionContext {
    ActionParts parts;
    QPointer<ConnectScreenState> screen;

    bool mounted() const { return screen && screen->mounted(); }
    QString t(const char* key) const { return parts.strings().t(key); }
    void toast(const QString& key, const QString& text, int durationMs = 0, const QString& icon = {}) const {
        if (mounted()) screen->showToast(key, text, durationMs, icon);
    }
    void toastKey(const char* key, int durationMs = 0, const QString& icon = {}) const {
        toast(QString::fromLatin1(key), t(key), durationMs, icon);
    }
    void softRefresh() const;
};

using ActionContextPtr = std::shared_ptr<const ActionContext>;

}  // namespace harlix
