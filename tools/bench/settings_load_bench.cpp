// The settings load with the store already open and holding 5 MB: time from the controller's
// construction to the end of its load (record read, queued edits replayed, switches pushed).
#include "core/app_storage.h"
#include "features/settings/settings_controller.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace harlix;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("APPDATA", dir.filePath(QStringLiteral("roaming")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("xdg")).toLocal8Bit());
    auto storage = std::make_shared<AppStorage>();

    // 50 values of 100 KB, with variety so nothing compresses away, beside a full settings record.
    for (int i = 0; i < 50; ++i) {
        QString value;
        value.reserve(100000);
        for (int j = 0; j < 100000; ++j) value.append(QChar(u'a' + (i * 7 + j) % 26));
        QCoro::waitFor(storage->write(QStringLiteral("tolmar_blob_%1").arg(i), value));
    }
    AppSettings record =
        AppSettings::builtInDefault().copyWith({.dnsTunnelResolvers = QStringLiteral("8.8.8.8\n1.0.0.1"),
                                                .language = AppLanguage::fa,
                                                .pingTimeoutSec = 9});
    QCoro::waitFor(storage->writeJson(QString::fromLatin1(SettingsController::kStorageKey), record.toJson()));

    constexpr int kRuns = 200;
    std::vector<double> ms;
    for (int run = 0; run < kRuns; ++run) {
        QElapsedTimer t;
        t.start();
        auto controller = SettingsController::create([storage] { return storage; });
        if (!controller->isLoaded()) QCoro::waitFor(controller->loaded());
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (controller->state()->language != AppLanguage::fa) {
            std::fprintf(stderr, "the stored record did not load\n");
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    std::printf("store: 5 MB in 51 keys; %d loads\n", kRuns);
    std::printf("construction to loaded: median %.3f ms, p99 %.3f ms, max %.3f ms\n", ms[ms.size() / 2],
                ms[ms.size() * 99 / 100], ms.back());
    return 0;
}
