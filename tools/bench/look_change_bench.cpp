// A change of look over 2,000 token-bound items: from the change to the next frame on screen,
// with the frozen-frame capture (animations on) and without it (animations off). Prints the
// median and the worst of 20 changes each, and the share spent in the capture and refresh.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "design/motion.h"
#include "design/theme_switch_fade.h"
#include "design/tolmar_tokens.h"

// Links the static QML module's plugin into the program; without this the scene's import of
// Harlix.Design could not be resolved.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)

namespace {

// The Repeater makes 1,000 rectangles with one text each, the 2,000 bound items. At 22 x 14 they
// fill 20 rows of 50, 280 pixels high, so all of them lie inside the 700-pixel window and take
// part in each frame.
const char* kScene = R"(
import QtQuick
import Harlix.Design
ThemeSwitchFade {
    id: fade
    width: 1100; height: 700
    Rectangle { anchors.fill: parent; color: TolmarTokens.background }
    Flow {
        anchors.fill: parent
        Repeater {
            model: 1000
            Rectangle {
                width: 22; height: 14
                color: TolmarTokens.surface
                border.color: TolmarTokens.hairline
                Text { anchors.centerIn: parent; text: "a"; font.pixelSize: 9; color: TolmarTokens.textPrimary }
            }
        }
    }
})";

struct Figures {
    double medianMs, worstMs, medianApplyMs;
};

// Needs at least one value. For an even count it takes the upper of the middle two: index 10 of
// 20.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Makes the changes one by one on the same scene. Each is timed from a single clock start to two
// points: the lookApplied signal, then the first frame swapped after it.
Figures measure(QQuickWindow& window, harlix::ThemeSwitchFade& fade, int changes) {
    std::vector<double> toFrame, toApplied;
    for (int i = 0; i < changes; ++i) {
        // Wait out a running fade so each change starts from a still screen.
        while (fade.fading()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Stepping by one modulo 5 gives an accent other than the current one, so each change is a
        // real one; 4 wraps to 0.
        const int accent = (fade.accent() + 1) % 5;
        QElapsedTimer clock;
        bool applied = false, swapped = false;
        double appliedAt = 0;
        auto a = QObject::connect(&fade, &harlix::ThemeSwitchFade::lookApplied, [&] {
            applied = true;
            appliedAt = clock.nsecsElapsed() / 1e6;
        });
        clock.start();
        // The tokens get the new accent before setAccent runs, so whatever that call triggers at
        // once already reads the new value.
        harlix::TolmarTokens::activeAccent = harlix::kAppAccents[static_cast<std::size_t>(accent)];
        fade.setAccent(accent);
        while (!applied) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        // Connected only once the look is applied, so a frame swapped earlier, still showing the
        // old look, cannot end the timing.
        auto s = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
        while (!swapped) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        toFrame.push_back(clock.nsecsElapsed() / 1e6);
        toApplied.push_back(appliedAt);
        // The lambdas hold references to this iteration's locals, so both connections must go
        // before those leave scope.
        QObject::disconnect(a);
        QObject::disconnect(s);
    }
    return {median(toFrame), *std::max_element(toFrame.begin(), toFrame.end()), median(toApplied)};
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which reads the variable when it is built. A
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(&engine);
    component.setData(kScene, QUrl(QStringLiteral("qrc:/look_change_bench.qml")));
    auto* fade = qobject_cast<harlix::ThemeSwitchFade*>(component.create());
    if (!fade) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    QQuickWindow window;
    window.resize(1100, 700);
    // This sets only the visual parent, not the owner, so the item is deleted by hand at the end,
    // while the window and engine still exist.
    fade->setParentItem(window.contentItem());
    window.show();
    int items = 0;
    std::vector<QQuickItem*> stack{fade};
    // Walks the item tree from the root with an explicit stack. Containers count too, so the total
    // comes out above the 2,000 bound items.
    while (!stack.empty()) {
        QQuickItem* at = stack.back();
        stack.pop_back();
        ++items;
        for (QQuickItem* c : at->childItems()) stack.push_back(c);
    }
    // Lets the window's first events and frames pass, so they do not fall into the first measured
    // change.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();

    std::printf("look change over %d items (%d token-bound), %s, 1100 x 700\n", items, 2000,
                qPrintable(QGuiApplication::platformName()));
    // The flag means animations are disabled: false here measures with the cross-fade, true
    // further down measures without it.
    harlix::Motion::setAppMedia(harlix::MotionMedia{false});
    const Figures faded = measure(window, *fade, 20);
    std::printf(
        "  with the cross-fade:    to the next frame %.1f ms median, %.1f ms worst; capture and refresh %.1f "
        "ms\n",
        faded.medianMs, faded.worstMs, faded.medianApplyMs);
    harlix::Motion::setAppMedia(harlix::MotionMedia{true});
    const Figures plain = measure(window, *fade, 20);
    std::printf(
        "  animations disabled:    to the next frame %.1f ms median, %.1f ms worst; refresh %.1f ms\n",
        plain.medianMs, plain.worstMs, plain.medianApplyMs);
    delete fade;
    return 0;
}
