// The wizard's frame pacing over the app's container in fresh data folders: 50 page changes,
// each sliding over 280 ms with its dots, skip button and button row following.
#include "frame/frame_kit.h"

#include "core/providers/app_scope.h"
#include "core/providers/provider_container.h"
#include "design/motion.h"
#include "features/onboarding/onboarding_state.h"

#include <QTemporaryDir>

#include <memory>

namespace harlix::bench {

namespace {

const QByteArray kWizard =
    "import QtQuick\nimport Harlix.Onboarding\nItem { OnboardingWizard { objectName: \"wizard\"; "
    "anchors.fill: parent } }\n";

void runWizardPages() {
    QTemporaryDir home;
    Motion::setAppMedia(MotionMedia{false});
    for (const char* var : {"APPDATA", "LOCALAPPDATA", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        qputenv(var, home.filePath(QString::fromLatin1(var)).toUtf8());
    auto container = std::make_unique<ProviderContainer>();
    AppScope::set(container.get());
    {
        Scene scene(kWizard, QSize(1100, 700));
        if (!scene.root()) {
            AppScope::set(nullptr);
            return;
        }
        scene.showAndSettle();
        Recorder rec(scene.view);
        // Forward to the last page and back again, and so on: every page and both directions.
        int page = 0;
        int step = 1;
        rec.open(true);
        for (int i = 0; i < 50; ++i) {
            if (page + step < 0 || page + step > 4) step = -step;
            page += step;
            container->set(_onbPageProvider, page);
            spinFor(std::chrono::milliseconds(360));
        }
        rec.close();
        printGaps("onboarding: 50 pages", rec.gaps());
    }
    AppScope::set(nullptr);
}

const FrameSceneAdd kWizardPages{"onboarding-pages", runWizardPages};

}  // namespace

}  // namespace harlix::bench
