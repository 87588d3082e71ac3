// What every frame-pacing scene shares: the gap recorder, the event-loop spins, the printed
// figures and a view made from QML source text; and the table of scenes that files under frame/
// add themselves to.
#pragma once

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace harlix::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// QML of a speck that moves every frame, for a scene whose items may rest between its changes: a
// view draws only what changed, and the wait for the next change would count as a late frame.
// With it a frame is due at every refresh, so every gap is lateness.
inline constexpr char kFramesDue[] =
    "Rectangle { width: 1; height: 1; opacity: 0.02\n"
    "  NumberAnimation on x { from: 0; to: 4; duration: 1000; loops: Animation.Infinite } }\n";

// The gaps between swaps inside the windows the script marks; a window's first gap runs from
// the change that opened it, so a slow first frame after a change counts.
class Recorder {
public:
    explicit Recorder(QQuickWindow& window) {
        QObject::connect(&window, &QQuickWindow::frameSwapped, [this] {
            ++swaps_;
            if (!open_) return;
            const auto now = Clock::now();
            if (last_) gaps_.push_back(msSince(*last_, now));
            last_ = now;
        });
    }
    void open(bool fromNow) {
        open_ = true;
        last_ = fromNow ? std::optional(Clock::now()) : std::nullopt;
    }
    void close() { open_ = false; }
    int swaps() const { return swaps_; }
    const std::vector<double>& gaps() const { return gaps_; }

private:
    bool open_ = false;
    std::optional<Clock::time_point> last_;
    std::vector<double> gaps_;
    int swaps_ = 0;
};

// The item of that object name at or below `at`, depth first.
inline QQuickItem* findNamed(QQuickItem* at, const QString& name) {
    if (!at) return nullptr;
    if (at->objectName() == name) return at;
    for (QQuickItem* c : at->childItems())
        if (QQuickItem* found = findNamed(c, name)) return found;
    return nullptr;
}

inline void spinFor(std::chrono::milliseconds span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

inline bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() >= until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

inline void printGaps(const char* scene, const std::vector<double>& gaps) {
    if (gaps.empty()) {
        std::printf("%-22s no frames\n", scene);
        return;
    }
    std::vector<double> v = gaps;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) {
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * (v.size() - 1) + 0.5))];
    };
    const auto dropped = std::count_if(v.begin(), v.end(), [](double g) { return g > 25.0; });
    std::printf("%-22s count %4zu  p50 %5.1f ms  p99 %5.1f ms  max %5.1f ms  over 25 ms %ld\n", scene,
                v.size(), at(0.5), at(0.99), v.back(), static_cast<long>(dropped));
}

// A view with one scene from source text; nullptr root on a load error (printed).
struct Scene {
    QQuickView view;
    explicit Scene(const QByteArray& qml, QSize size = QSize(1100, 700)) {
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(size);
        auto* component = new QQmlComponent(view.engine(), &view);
        component->setData(qml, QUrl(QStringLiteral("qrc:/frame_bench.qml")));
        QObject* made = component->create();
        if (!made) std::fprintf(stderr, "scene: %s\n", qPrintable(component->errorString()));
        view.setContent(component->url(), component, made);
    }
    QQuickItem* root() const { return view.rootObject(); }
    void showAndSettle() {
        view.show();
        int swaps = 0;
        auto c = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { ++swaps; });
        spinUntil([&] { return swaps >= 3; }, std::chrono::seconds(10));
        QObject::disconnect(c);
    }
};

// A scene of the benchmark: `--scene NAME` runs it alone.
struct FrameScene {
    const char* name;
    std::function<void()> run;
};

// The scenes that files under frame/ add, in the order they were added.
inline std::vector<FrameScene>& frameScenes() {
    static std::vector<FrameScene> scenes;
    return scenes;
}

// `const FrameSceneAdd kAdd{"name", runScene};` at namespace scope in a file under frame/.
struct FrameSceneAdd {
    FrameSceneAdd(const char* name, std::function<void()> run) {
        frameScenes().push_back({name, std::move(run)});
    }
};

}  // namespace harlix::bench
