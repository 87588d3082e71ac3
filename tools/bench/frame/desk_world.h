// The desktop form's scenes share one world: a connect screen state on the real settings in a
// temporary home, over lists the scene publishes, on the subscriptions tab; and the form itself.
#pragma once

#include "frame/frame_kit.h"

#include "core/app_storage.h"
#include "core/providers/provider_container.h"
#include "core/providers/providers.h"
#include "core/state/notifier.h"
#include "design/motion.h"
#include "features/connect/idle_connect_gate.h"
#include "features/settings/settings_controller.h"
#include "features/settings/settings_providers.h"
#include "features/vpn/connect/connect_screen_state.h"
#include "idle_screen_parts.h"

#include <QTemporaryDir>

#include <memory>

namespace harlix::bench {

// Starts with empty lists and makes publish callable from outside, so a scene can replace the
// whole state at any time through the source the world holds.
class DeskLists final : public Notifier<ConfigsState> {
public:
    DeskLists() : Notifier<ConfigsState>(ConfigsState{}) {}
    void set(ConfigsState s) { publish(std::move(s)); }
};

// st starts null and the scene sets it on the root after loading; the binding then hands it to the
// form, which scenes find by its object name.
inline const QByteArray kDeskForm =
    "import QtQuick\nimport Harlix.Vpn.Connect\n"
    "Item {\n"
    "  id: root\n"
    "  property ConnectScreenState st: null\n"
    "  ConnectDesktopForm { objectName: \"form\"; anchors.fill: parent; screenState: root.st }\n"
    "}\n";

// Members are destroyed in reverse order, so the temporary home goes last. Declare the world
// before the Scene that shows it: the view holds a raw pointer to screen and must go first.
struct DeskWorld {
    QTemporaryDir home;
    std::unique_ptr<ProviderContainer> container;
    std::shared_ptr<DeskLists> source = std::make_shared<DeskLists>();
    std::unique_ptr<ConnectScreenState> screen;

    // The variables are set before the container exists, so that settings loaded through it see
    // paths under home, such as home/APPDATA. They are process-wide and stay set after this world
    // is gone.
    explicit DeskWorld(ConfigsState initial) {
        for (const char* var :
             {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            qputenv(var, home.filePath(QString::fromLatin1(var)).toUtf8());
        Motion::setAppMedia(MotionMedia{false});
        container = std::make_unique<ProviderContainer>();
        auto settings = container->get(settingsProvider);
        QCoro::waitFor(settings->loaded());
        source->set(std::move(initial));
        const ConnectScreenParts p = idleScreenParts(container.get(), settings, source);
        screen = std::make_unique<ConnectScreenState>(p, true);
        screen->start();
        spinUntil([&] { return !screen->pending(); }, std::chrono::seconds(20));
        screen->goSection(QStringLiteral("subs"));
        spinUntil([&] { return !screen->pending(); }, std::chrono::seconds(20));
    }
    // Runs while the container and home still exist: the screen goes first, the event loop turns
    // for 50 ms, then any open store settles before its directory is removed.
    ~DeskWorld() {
        screen->dispose();
        screen.reset();
        spinFor(std::chrono::milliseconds(50));
        if (auto storage = container->get(appStorageProvider); storage->store())
            QCoro::waitFor(storage->store()->settled());
    }
};

}  // namespace harlix::bench
