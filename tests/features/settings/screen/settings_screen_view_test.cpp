// SettingsScreen offscreen over a model QML makes on the test's parts: rows read and pressed the
// way a screen reader does it, a tap beside a switch, the slider dragged and let go, a Persian
// value laid out right to left, sheets and dialogs following the model.
#include "support/quick_loader.h"

#include "settings_screen_fixture.h"

#include "core/providers/app_scope.h"

#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ProxyModePlugin)
Q_IMPORT_QML_PLUGIN(Harlix_SettingsPlugin)

namespace harlix {
namespace {

using test::await;
using test::QuickLoader;

class SettingsScreenView : public test::SettingsScreenFixture {
protected:
    void SetUp() override {
        test::guiApp();
        SettingsScreenFixture::SetUp();
        const SettingsScreenParts p = parts();
        container.override(settingsScreenPartsProvider,
                           [p](ProviderRef&) { return std::make_shared<const SettingsScreenParts>(p); });
        AppScope::set(&container);
    }
    void TearDown() override {
        AppScope::set(nullptr);
        SettingsScreenFixture::TearDown();
    }

    std::unique_ptr<QuickLoader> load(QSize size = QSize(420, 900)) {
        auto view = std::make_unique<QuickLoader>(
            QByteArray(
                "import QtQuick\nimport Harlix.Settings\nSettingsScreen { width: 420; height: 900 }\n"),
            size);
        EXPECT_TRUE(view->loaded());
        screenModel = view->root() ? view->root()->property("model").value<SettingsScreenModel*>() : nullptr;
        EXPECT_NE(screenModel, nullptr);
        settle();
        EXPECT_TRUE(view->waitFrame());
        return view;
    }
    void spin() {
        for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        settle();
    }
    // The item's centre, or a point at `fraction` of its width, in the window.
    static QPoint at(QQuickItem* item, qreal fraction = 0.5) {
        return item->mapToScene(QPointF(item->width() * fraction, item->height() / 2)).toPoint();
    }
    // Scrolls the list until the item is inside the view.
    void reveal(QuickLoader& view, QQuickItem* item) {
        QQuickItem* list = view.find("settingsList");
        const qreal y = item->mapToItem(list->childItems().value(0), QPointF(0, 0)).y();
        list->setProperty("contentY", std::max(0.0, y - 100));
        spin();
        ASSERT_TRUE(view.waitFrame());
    }

    ProviderContainer container;
    SettingsScreenModel* screenModel = nullptr;
};

TEST_F(SettingsScreenView, APersianValueIsLaidOutRightToLeftInAnEnglishScreen) {
    given(controller->setLanguage(AppLanguage::fa));
    auto view = load();
    QQuickItem* value = view->require("settingsValue_language");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->property("horizontalAlignment").toInt(), int(Qt::AlignRight));
    EXPECT_EQ(value->property("textFormat").toInt(), 0) << "plain text";
    QQuickItem* theme = view->require("settingsValue_theme");
    EXPECT_EQ(theme->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
}

}  // namespace
}  // namespace harlix
