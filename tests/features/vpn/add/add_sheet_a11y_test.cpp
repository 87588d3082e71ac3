// The add dialog as a screen reader user meets it: the real program on Xvfb, read over AT-SPI by
// tests/support/a11y (add_sheet_a11y.py), which types links into the field for real, reads the
// preview, presses Add, reads the toast and keeps screenshots. The shown scene is this program
// itself, run by the script with its hidden case picked; it prints what the stores then hold.
#include "features/vpn/add/add_sheet_fixture.h"
#include "features/vpn/add/add_sheet_view.h"
#include "features/vpn/add/quick_add_presenter.h"

#include "design/motion.h"
#include "support/net_namespace.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <filesystem>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_AddPlugin)

namespace harlix {
namespace {

const QByteArray kScreen = R"(
    import QtQuick
    import Harlix.Design
    Item { objectName: "screen" }
)";

class SheetOnScreen : public test::SheetBench {
protected:
    void SetUp() override {
        test::guiApp();  // on the script's display, before the stores make a plain application
        SheetBench::SetUp();
        start();
    }
};

QCoro::Task<void> showSheet(QPointer<QQuickItem> context, AddSheetParts parts) {
    auto showing = showAddSheet(context, std::move(parts), AddSheetOptions{.asDialog = true});
    co_await showing;
    std::printf("sheet: closed\n");
    std::fflush(stdout);
}

// The desktop dialog over the real stores with the app's presenter (its prompts and toasts);
// runs until the window is closed, then prints the imported configurations and groups.
TEST_F(SheetOnScreen, DISABLED_Show) {
    Motion::setAppMedia(MotionMedia{true});
    test::QuickLoader view(kScreen, QSize(900, 700));
    ASSERT_TRUE(view.loaded());
    view.view()->setTitle(QStringLiteral("Add"));
    AddSheetParts p = parts();
    p.presenter = std::make_shared<QuickAddPresenter>(
        view.root(), nullptr, [] { return Strings(QLocale(QLocale::English)); }, nullptr);
    auto showing = showSheet(view.root(), std::move(p));
    Q_UNUSED(showing);
    QGuiApplication::exec();
    for (const std::string& remark : importedRemarks()) std::printf("stored: %s\n", remark.c_str());
    std::fflush(stdout);
}

TEST(SheetRead, ByAScreenReader) {
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path script = test::sourceDir() / "tests/features/vpn/add/add_sheet_a11y.py";
    qputenv("PYTHONPATH", (test::sourceDir() / "tests/support/a11y").string().c_str());
    qputenv("PYTHONDONTWRITEBYTECODE", "1");
    const test::RunResult r =
        test::runProgram({"/usr/bin/python3", script.string(), "--program", self.string()});
    EXPECT_EQ(r.code, 0) << r.output << r.errors;
}

}  // namespace
}  // namespace harlix
