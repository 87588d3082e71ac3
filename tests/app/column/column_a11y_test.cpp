// The control column as a screen reader reads it: the real program on Xvfb, read over AT-SPI by
// tests/support/a11y (column_a11y.py), which also keeps a screenshot. The shown scene is this
// program itself, run by the script with its hidden case picked.
#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <filesystem>

#include "column_fixture.h"
#include "design/motion.h"
#include "support/net_namespace.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"

namespace harlix {
namespace {

const QByteArray kColumn =
    "import QtQuick\nimport Harlix.App.Column\nControlColumn { width: 360; height: 760 }\n";

// Connected to a chosen server with traffic; runs until the window is closed.
TEST(ColumnOnScreen, DISABLED_Show) {
    Motion::setAppMedia(MotionMedia{true});
    test::ColumnRig rig;
    rig.column->setConfigs(test::twoGroups());
    rig.column->setSelection(test::choice("vless://a@1.2.3.4:443#Frankfurt", "Frankfurt", "sub_work"));
    test::QuickLoader view(kColumn, QSize(360, 760));
    ASSERT_TRUE(view.loaded());
    view.view()->setTitle(QStringLiteral("Column"));
    view.root()->setProperty("columnState", QVariant::fromValue(rig.column.get()));
    VpnRuntime r;
    r.status = VpnState::connected;
    r.activeRemark = QStringLiteral("Frankfurt");
    r.activeUri = QStringLiteral("vless://a@1.2.3.4:443#Frankfurt");
    r.stats = VpnStats{120'000, 2'400'000, 3'000, 90'000};
    rig.column->setRuntime(r);
    for (int i = 0; i < 8; ++i) {
        rig.rates(40'000 + 20'000 * (i % 3), 3'000 + 1'000 * i);
        rig.advance(std::chrono::seconds(1));
    }
    QGuiApplication::exec();
    view.root()->setProperty("columnState", QVariant());
}

TEST(ColumnOnScreen, ReadByAScreenReader) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path script = test::sourceDir() / "tests/app/column/column_a11y.py";
    qputenv("PYTHONPATH", (test::sourceDir() / "tests/support/a11y").string().c_str());
    qputenv("PYTHONDONTWRITEBYTECODE", "1");
    const test::RunResult r =
        test::runProgram({"/usr/bin/python3", script.string(), "--program", self.string()});
    EXPECT_EQ(r.code, 0) << r.output << r.errors;
}

}  // namespace
}  // namespace harlix
