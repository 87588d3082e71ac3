// The wizard's frame pacing over the app's container in fresh data folders: 50 page changes,
// each sliding over 280 ms with its dots, skip button and button row following. Each change is
// recorded from the change until its slide has ended: the pause between two changes swaps no
// frame, and counted as a gap it showed as one slow frame per change.
#include "frame/frame_kit.h"

#include "core/providers/app_scope.h"
#include "core/providers/provider_container.h"
#include "design/motion.h"
#include "features/onboarding/onboarding_state.h"

#include <QTemporaryDir>

#include <cstdio>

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
        auto* strip = scene.root()->findChild<QQuickItem*>(QStringLiteral("onbStrip"));
        auto* pages = scene.root()->findChild<QQuickItem*>(QStringLiteral("onbPages"));
        if (!strip || !pages) {
            std::printf("onboarding: no page strip\n");
            AppScope::set(nullptr);
            return;
        }
        // Forward to the last page and back again, and so on: every page and both directions.
        int page = 0;
        int step = 1;
        for (int i = 0; i < 50; ++i) {
            if (page + step < 0 || page + step > 4) step = -step;
            page += step;
            rec.open(true);
            container->set(_onbPageProvider, page);
            const qreal target = -page * pages->width();
            spinUntil([&] { return qFuzzyCompare(strip->x() + 1, target + 1); }, std::chrono::seconds(2));
            spinFor(std::chrono::milliseconds(30));  // the slide's last frame
            rec.close();
            spinFor(std::chrono::milliseconds(60));
        }
        printGaps("onboarding: 50 pages", rec.gaps());
    }
    AppScope::set(nullptr);
}

const FrameSceneAdd kWizardPages{"onboarding-pages", runWizardPages};

}  // namespace

}  // namespace harlix::bench
