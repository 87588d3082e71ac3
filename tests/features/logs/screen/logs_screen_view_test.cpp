// The logs view offscreen over a real log buffer and the real settings on a temporary store:
// it loads without a warning, the newest line sits lowest, a marked-up line reads as typed, the
// action buttons are named by their labels and disabled with nothing listed, and in Persian the
// view mirrors while the lines stay left to right.
#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "core/providers/app_scope.h"
#include "design/motion.h"
#include "features/logs/log_buffer.h"
#include "features/logs/screen/logs_screen_state.h"
#include "features/settings/settings_controller.h"
#include "support/quick_loader.h"
#include "support/test_paths.h"

#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include <gtest/gtest.h>

// A statically linked QML plugin has to be imported by name, or the linker may drop it and `import
// Harlix.Logs` would fail at load time. The macros refer to global symbols, so they stay outside
// the namespace.
Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_LogsPlugin)

namespace harlix {
namespace {

using test::QuickLoader;
using test::spinUntil;

// Builds QML source that fills a 700 by 600 item with the screen. The locale is assigned once the
// component is complete, so the labels must follow a change made after creation. The name is
// pasted between quotes as it is and must not contain any itself.
QByteArray scene(const char* locale) {
    return QByteArray(
               "import QtQuick\nimport Harlix.Logs\n"
               "Item { width: 700; height: 600\n"
               "  LogsScreen { objectName: \"logs\"; anchors.fill: parent\n"
               "    Component.onCompleted: logsState.locale = \"") +
           locale + "\" } }\n";
}

// An attached property such as `Accessible.name` is resolved through the imports of a QML context,
// so the item's own context is passed along.
QVariant accessible(QQuickItem* item, const char* name) {
    return QQmlProperty(item, QStringLiteral("Accessible.") + QLatin1String(name), qmlContext(item)).read();
}

// Walks the item tree depth first and appends each visible match; it does not empty `out`, so
// callers reusing a vector clear it first. Results come in child order, which need not be the
// order on screen, so positions have to be compared through scene coordinates.
void collect(QQuickItem* at, const QString& name, std::vector<QQuickItem*>& out) {
    if (!at) return;
    if (at->objectName() == name && at->isVisible()) out.push_back(at);
    for (QQuickItem* c : at->childItems()) collect(c, name, out);
}

class LogsScreenView : public ::testing::Test {
protected:
    void SetUp() override {
        test::guiApp();
        // This setting belongs to the whole process, not to the fixture, so `TearDown` has to undo
        // it for later tests.
        Motion::setAppMedia(MotionMedia{true});
        storage = std::make_shared<AppStorage>();
        auto store = storage;
        settings = SettingsController::create([store] { return store; });
        QCoro::waitFor(settings->loaded());
        // Only what showing the screen takes is filled in. The engine log, picker, clock and
        // reconnect parts stay at their defaults, and the tests here press no buttons.
        LogsScreenParts parts;
        parts.buffer = buffer;
        parts.settings = settings;
        parts.connected = [] { return false; };
        parts.copyText = [](const QString&) {};
        // The screen finds its parts through the provider, so the override and the scope below
        // must both be in place before a test loads the QML. The lambda holds its own copy of the
        // parts, as the local one ends with this function.
        container.override(logsScreenPartsProvider,
                           [parts](ProviderRef&) { return std::make_shared<const LogsScreenParts>(parts); });
        AppScope::set(&container);
    }
    void TearDown() override {
        // The scope was given a plain pointer to a member of this fixture, so it is cleared before
        // that member is destroyed. Each test's view is a local and is already gone by now.
        AppScope::set(nullptr);
        Motion::setAppMedia(std::nullopt);
    }
    void publish(const std::function<void()>& add) {
        // The spy is in place before the lines are added, so that no publication is missed.
        QSignalSpy spy(buffer.get(), &NotifierBase::changed);
        add();
        ASSERT_TRUE(spinUntil([&] { return spy.count() > 0; }, std::chrono::seconds(3)));
    }

    test::TempDir dir;
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<SettingsController> settings;
    std::shared_ptr<LogBuffer> buffer = std::make_shared<LogBuffer>();
    ProviderContainer container;
};

TEST_F(LogsScreenView, TheNewestLineSitsLowestAndMarkupReadsAsTyped) {
    QuickLoader view(scene("en_GB"), QSize(700, 600));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    // Checked before anything is published, then again at the end: the empty notice and the
    // disabled copy button must both turn around once lines arrive.
    auto* empty = view.require(QStringLiteral("logsEmpty"));
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(view.require(QStringLiteral("logsCopyButton"))->isEnabled());
    publish([&] {
        buffer->add(LogSource::app, LogLevel::info, QStringLiteral("first line"));
        buffer->add(LogSource::core, LogLevel::warn,
                    QStringLiteral("<b>x</b><img src=\"file:///etc/hostname\">"));
    });
    ASSERT_TRUE(view.waitFrame());
    ASSERT_TRUE(view.waitFrame());
    std::vector<QQuickItem*> texts;
    collect(view.root(), QStringLiteral("logLineText"), texts);
    ASSERT_EQ(texts.size(), 2u);
    // The collected order says nothing about the position on screen, so the two lines are told
    // apart by their text.
    QQuickItem* first =
        texts[0]->property("text").toString() == QLatin1String("first line") ? texts[0] : texts[1];
    QQuickItem* marked = first == texts[0] ? texts[1] : texts[0];
    EXPECT_EQ(marked->property("text").toString(),
              QStringLiteral("<b>x</b><img src=\"file:///etc/hostname\">"));
    // The text property reads the same in every format, so the comparison above cannot show that
    // the markup is left uninterpreted. The format has to be checked as well.
    EXPECT_EQ(marked->property("textFormat").toInt(), 0 /* Text.PlainText */);
    // In scene coordinates y grows downwards, so the larger value is the lower line.
    EXPECT_GT(marked->mapToScene(QPointF()).y(), first->mapToScene(QPointF()).y());
    EXPECT_EQ(view.require(QStringLiteral("logsCount"))->property("text").toString(), QStringLiteral("2"));
    EXPECT_FALSE(view.require(QStringLiteral("logsEmpty"))->isVisible());
    // With lines listed, the four buttons must be enabled, and their accessible names must equal
    // the English labels.
    for (const auto& [name, label] :
         {std::pair{"logsPauseButton", "Pause"}, std::pair{"logsCopyButton", "Copy all"},
          std::pair{"logsSaveButton", "Save to file"}, std::pair{"logsClearButton", "Clear"}}) {
        SCOPED_TRACE(name);
        auto* button = view.require(QString::fromLatin1(name));
        EXPECT_EQ(accessible(button, "name").toString(), QString::fromLatin1(label));
        EXPECT_TRUE(button->isEnabled());
    }
}

TEST_F(LogsScreenView, PersianMirrorsTheViewButNotTheLines) {
    // Published before the view exists, so here the line comes from the list as first built and
    // not from an update.
    publish([&] { buffer->add(LogSource::app, LogLevel::error, QStringLiteral("failed to start")); });
    QuickLoader view(scene("fa_IR"), QSize(700, 600));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    // The expected label comes from the string table, so the test keeps working when the
    // translation is reworded.
    const Strings fa(QLocale(QLocale::Persian));
    EXPECT_EQ(accessible(view.require(QStringLiteral("logsClearButton")), "name").toString(),
              fa.t("logsClear"));
    // The count sits at the start side, on the right; the buttons on the left.
    auto* count = view.require(QStringLiteral("logsCount"));
    auto* clear = view.require(QStringLiteral("logsClearButton"));
    EXPECT_GT(count->mapToScene(QPointF()).x(), clear->mapToScene(QPointF()).x());
    // The view around it is mirrored, so the list has to switch mirroring off for itself;
    // otherwise log lines would be laid out from the right.
    auto* list = view.require(QStringLiteral("logsLinesList"));
    EXPECT_FALSE(
        QQmlProperty(list, QStringLiteral("LayoutMirroring.enabled"), qmlContext(list)).read().toBool());
    std::vector<QQuickItem*> texts;
    collect(view.root(), QStringLiteral("logLineText"), texts);
    ASSERT_EQ(texts.size(), 1u);
    // 350 is half the view's width. A line laid out from the left has its left edge below that.
    EXPECT_LT(texts[0]->mapToScene(QPointF()).x(), 350) << "the line starts at the left";
}

TEST_F(LogsScreenView, APublicationKeepsTheFiltersAndTheLinesAlreadyShown) {
    publish([&] { buffer->add(LogSource::app, LogLevel::info, QStringLiteral("first line")); });
    QuickLoader view(scene("en_GB"), QSize(700, 600));
    ASSERT_TRUE(view.loaded());
    ASSERT_TRUE(view.waitFrame());
    QQuickItem* filter = view.require(QStringLiteral("logsSourceFilter"));
    ASSERT_NE(filter, nullptr);
    std::vector<QQuickItem*> segments;
    // The search starts at the filter and not at the root, so a segment of the same name elsewhere
    // on the screen would not be picked up.
    collect(filter, QStringLiteral("shellSegment0"), segments);
    std::vector<QQuickItem*> texts;
    collect(view.root(), QStringLiteral("logLineText"), texts);
    ASSERT_EQ(segments.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    // A `QPointer` turns null when its item is destroyed. If the publication rebuilt the filter,
    // the comparison below would fail even if a new segment landed at the same address.
    const QPointer<QQuickItem> segment = segments[0];
    const QPointer<QQuickItem> line = texts[0];

    publish([&] { buffer->add(LogSource::core, LogLevel::warn, QStringLiteral("second line")); });
    ASSERT_TRUE(view.waitFrame());
    segments.clear();
    collect(filter, QStringLiteral("shellSegment0"), segments);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0], segment.data()) << "the filter's segments were made again";
    ASSERT_FALSE(line.isNull());
    // Surviving is not enough for the line: a list may keep an item and give it another row's
    // data, so the text is checked too.
    EXPECT_EQ(line->property("text").toString(), QStringLiteral("first line"))
        << "the shown line was rebound";
    // `collect` appends, so without this the first item would be counted twice.
    texts.clear();
    collect(view.root(), QStringLiteral("logLineText"), texts);
    EXPECT_EQ(texts.size(), 2u);
}

}  // namespace
}  // namespace harlix
