#pragma once

// The connect screen made by QML from a world's parts with its actions laid over it, as the
// shells host it, for the view tests that press it (one program each: the modules it needs are
// imported here).
#include "features/vpn/actions/action_dialog_host.h"
#include "features/vpn/actions/screen_actions.h"

#include "actions_fixture.h"
#include "core/providers/app_scope.h"
#include "design/motion.h"
#include "features/vpn/actions/action_view_support.h"
#include "support/quick_loader.h"

#include <QQuickItem>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest/QTest>

#include <functional>
#include <memory>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_TvPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ActionsPlugin)

namespace harlix::test {

inline QByteArray hostedScene(bool desktop, QSize size) {
    return QStringLiteral(R"(
import QtQuick
import Harlix.Vpn.Connect
import Harlix.Vpn.Actions
ConnectScreen {
    id: screen
    width: %1
    height: %2
    desktop: %3
    ConnectScreenActions {
        screen: screen
        sendToTvHere: false
    }
}
)")
        .arg(size.width())
        .arg(size.height())
        .arg(desktop ? QStringLiteral("true") : QStringLiteral("false"))
        .toUtf8();
}

struct GuiFirst {
    GuiFirst() {
        guiApp();
        Motion::setAppMedia(MotionMedia{true});
    }
};

struct HostedScreen {
    GuiFirst gui;
    ActionsWorld w;
    std::unique_ptr<QuickLoader> view;
    ConnectScreenState* state = nullptr;

    // Once the world holds what the test wants: the screen at `size`, its selection restored;
    // false (and no state) when it did not come up. `adjust` changes the screen's parts.
    bool show(bool desktop, QSize size, const std::function<void(ConnectScreenParts&)>& adjust = {}) {
        QCoro::waitFor(w.configs->softRefresh());
        ConnectScreenParts screenParts = w.screenParts();
        if (adjust) adjust(screenParts);
        w.container.override(connectScreenPartsProvider, [screenParts](ProviderRef&) {
            return std::make_shared<const ConnectScreenParts>(screenParts);
        });
        ActionParts actionParts = w.actionParts();
        actionParts.sendToTv = nullptr;
        w.container.override(screenActionPartsProvider, [actionParts](ProviderRef&) {
            return std::make_shared<const ActionParts>(actionParts);
        });
        AppScope::set(&w.container);
        view = std::make_unique<QuickLoader>(hostedScene(desktop, size), size);
        if (!view->loaded()) return false;
        state = view->root()->property("screenState").value<ConnectScreenState*>();
        if (state && !settleUntil([&] { return !state->pending() && state->selectionRestored(); }))
            state = nullptr;
        return state != nullptr;
    }
    ~HostedScreen() {
        view.reset();
        AppScope::set(nullptr);
        Motion::setAppMedia(std::nullopt);
    }

    QQuickItem* item(const QString& name) const { return findItem(view->view()->contentItem(), name); }
    QPoint centre(QQuickItem* i) const {
        return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint();
    }
    ActionDialogHost* host() const {
        auto* acts = view->root()->findChild<ScreenActions*>();
        return acts ? acts->dialogs() : nullptr;
    }
};

}  // namespace harlix::test
