// The landscape shell's state on hand-set parts: keys, buttons and back requests move the shared
// destination, a hidden speed test shows the list at once and stores it after the frame, and a TV
// opens on phone pairing only when the stores loaded empty.
#include <gtest/gtest.h>

#include "app/shells/landscape_shell_state.h"
#include "shell_fixture.h"
#include "support/qt_app.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>

#include <stdexcept>

namespace harlix {
namespace {

void spin() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Holds the stores' load until the test releases it.
class StoreLoad final : public QObject {
    Q_OBJECT
public:
    void finish(std::optional<StoreCounts> counts) {
        result = counts;
        Q_EMIT done();
    }
    void fail() {
        throws = true;
        Q_EMIT done();
    }
    std::optional<StoreCounts> result;
    bool throws = false;
Q_SIGNALS:
    void done();
};

struct LandscapeFixture : test::ShellFixture {
    StoreLoad load;

    std::unique_ptr<LandscapeShellState> make(bool tv) {
        LandscapeShellParts p;
        p.shell = sources();
        p.restored = [this]() -> QCoro::Task<std::optional<StoreCounts>> {
            co_await qCoro(&load, &StoreLoad::done);
            if (load.throws) throw std::runtime_error("stores broke");
            co_return load.result;
        };
        auto s = std::make_unique<LandscapeShellState>();
        s->useParts(std::move(p));
        s->setTv(tv);
        s->start();
        return s;
    }
};

TEST(LandscapeState, KeysButtonsAndBack) {
    test::qtApp();
    LandscapeFixture f;
    auto s = f.make(false);
    QSignalSpy switched(s.get(), &LandscapeShellState::destSwitched);
    EXPECT_FALSE(s->trigger("Esc"));
    EXPECT_TRUE(s->trigger("Ctrl+,"));
    EXPECT_EQ(f.container.get(shellDestProvider), ShellDest::settings);
    EXPECT_TRUE(s->trigger("Ctrl+L"));
    EXPECT_EQ(s->destName(), QStringLiteral("logs"));
    s->toggle("logs");
    EXPECT_EQ(s->destName(), QStringLiteral("connect"));
    s->toggle("speed");
    EXPECT_EQ(s->back(), QStringLiteral("refused"));
    EXPECT_EQ(s->destName(), QStringLiteral("connect"));
    EXPECT_EQ(s->back(), QStringLiteral("left"));
    EXPECT_EQ(switched.count(), 5);
    // A rebuilt shell finds the destination where the last one left it.
    s->go("settings");
    auto again = f.make(false);
    EXPECT_EQ(again->destName(), QStringLiteral("settings"));
    const std::vector<ShellHeaderButtonRow>& buttons = again->headerButtons();
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons.at(2).tooltipText, QStringLiteral("Settings"));
    EXPECT_TRUE(buttons.at(2).current);
    EXPECT_FALSE(buttons.at(1).current);
}

TEST(LandscapeState, HiddenSpeedTest) {
    test::qtApp();
    LandscapeFixture f;
    auto s = f.make(false);
    s->go("speed");
    f.speed->set(SpeedTestMode::hidden);
    EXPECT_EQ(s->destName(), QStringLiteral("connect"));
    EXPECT_EQ(f.container.get(shellDestProvider), ShellDest::speed);
    spin();
    EXPECT_EQ(f.container.get(shellDestProvider), ShellDest::connect);
    // A change made before the frame wins over the deferred switch.
    f.speed->set(SpeedTestMode::full);
    s->go("speed");
    f.speed->set(SpeedTestMode::hidden);
    s->go("logs");
    spin();
    EXPECT_EQ(f.container.get(shellDestProvider), ShellDest::logs);
}

TEST(LandscapeState, TvStartRule) {
    test::qtApp();
    struct Case {
        const char* name;
        bool tv;
        std::optional<StoreCounts> counts;
        bool fails;
        ShellDest want;
    };
    const Case cases[] = {
        {"empty TV pairs", true, StoreCounts{0, 0}, false, ShellDest::tv},
        {"TV with a subscription", true, StoreCounts{1, 0}, false, ShellDest::connect},
        {"TV with imported configs", true, StoreCounts{0, 3}, false, ShellDest::connect},
        {"desktop without anything", false, StoreCounts{0, 0}, false, ShellDest::connect},
        {"failed load ignored", true, std::nullopt, true, ShellDest::connect},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LandscapeFixture f;
        auto s = f.make(c.tv);
        if (c.fails) {
            f.load.fail();
        } else {
            f.load.finish(c.counts);
        }
        spin();
        EXPECT_EQ(f.container.get(shellDestProvider), c.want);
        EXPECT_EQ(s->panes().at(1).live, c.want == ShellDest::tv);
    }
}

// Which panes exist as the user moves: the one in sight, the ones seen before, and the pairing
// pane only while shown.
TEST(LandscapeState, PanesAreMadeWhenFirstShownAndKept) {
    test::qtApp();
    LandscapeFixture f;
    auto s = f.make(true);
    // connect, tv, settings, logs, speed: "x" made.
    const auto made = [&] {
        std::string out;
        for (const ShellPaneRow& p : s->panes()) out += p.live ? 'x' : '-';
        return out;
    };
    EXPECT_EQ(made(), "x----");
    s->go("settings");
    EXPECT_EQ(made(), "x-x--");
    s->go("tv");
    EXPECT_EQ(made(), "xxx--");
    s->go("connect");
    EXPECT_EQ(made(), "x-x--") << "the pairing pane goes with its destination";
    s->go("logs");
    s->go("speed");
    EXPECT_EQ(made(), "x-xxx");
    // The start's wait for the stores ends, as it does in the app.
    f.load.finish(StoreCounts{0, 0});
    spin();
}

TEST(LandscapeState, GoneBeforeTheStoresLoad) {
    test::qtApp();
    LandscapeFixture f;
    auto s = f.make(true);
    s.reset();
    f.load.finish(StoreCounts{0, 0});
    spin();
    EXPECT_EQ(f.container.get(shellDestProvider), ShellDest::connect);
}

TEST(LandscapeState, RemoteKeysAndButtons) {
    test::qtApp();
    LandscapeFixture f;
    auto s = f.make(true);
    EXPECT_FALSE(s->trigger("Ctrl+L"));
    EXPECT_FALSE(s->trigger("Meta+L"));
    EXPECT_EQ(s->destName(), QStringLiteral("connect"));
    QStringList dests;
    for (const ShellHeaderButtonRow& b : s->headerButtons()) dests << b.dest;
    EXPECT_EQ(dests, (QStringList{"tv", "settings"}));
    EXPECT_DOUBLE_EQ(s->columnWidth(1920), 480);
    // The stores' load ends, so the start rule's wait does too.
    f.load.finish(StoreCounts{1, 0});
    spin();
}

// The chrome is the state's choice, and the keys, buttons and column follow the same choice.
TEST(LandscapeState, ChromeByDevice) {
    test::qtApp();
    struct Case {
        const char* name;
        bool tv;
        bool tvAfterStart;  // the shell learns it is on a TV only once it runs
        ShellInput input;
        qreal width;
        qreal column;
        bool logsKey;
        QStringList buttons;
    };
    const Case cases[] = {
        {"desktop", false, false, ShellInput::pointer, 1100, 300, true, {"speed", "logs", "settings"}},
        {"wide desktop", false, false, ShellInput::pointer, 1600, 360, true, {"speed", "logs", "settings"}},
        {"TV", true, false, ShellInput::remote, 1920, 480, false, {"tv", "settings"}},
        {"TV told late", true, true, ShellInput::remote, 1280, 384, false, {"tv", "settings"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LandscapeFixture f;
        auto s = f.make(c.tv && !c.tvAfterStart);
        QSignalSpy changed(s.get(), &LandscapeShellState::changed);
        if (c.tvAfterStart) s->setTv(true);
        EXPECT_EQ(changed.count(), c.tvAfterStart ? 1 : 0);
        EXPECT_EQ(s->chrome().input(), c.input);
        EXPECT_EQ(s->property("chrome").value<ShellChrome>(), ShellChrome(c.input));
        EXPECT_DOUBLE_EQ(s->columnWidth(c.width), c.column);
        bool logsKey = false;
        for (const ShellShortcutRow& k : s->shortcuts()) logsKey = logsKey || k.keySequence == "Ctrl+L";
        EXPECT_EQ(logsKey, c.logsKey);
        QStringList dests;
        for (const ShellHeaderButtonRow& b : s->headerButtons()) dests << b.dest;
        EXPECT_EQ(dests, c.buttons);
        f.load.finish(StoreCounts{1, 0});
        spin();
    }
}

// The views keep their delegates: a new destination changes two buttons' fields, a hidden speed
// test takes its one row away, and nothing resets.
TEST(LandscapeState, ListsChangeInPlace) {
    test::qtApp();
    LandscapeFixture f;
    auto s = f.make(false);
    ShellHeaderButtonsModel* header = s->headerButtonsModel();
    ShellPanesModel* panes = s->panesModel();
    QSignalSpy reset(header, &QAbstractItemModel::modelReset);
    QSignalSpy removed(header, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(header, &QAbstractItemModel::rowsInserted);
    QSignalSpy changedRows(header, &QAbstractItemModel::dataChanged);
    QSignalSpy paneRows(panes, &QAbstractItemModel::rowsInserted);
    s->go("logs");
    EXPECT_EQ(changedRows.count(), 1);  // only the logs button became current
    EXPECT_EQ(header->data(header->index(1), Qt::UserRole + 3).toBool(), true);
    s->go("settings");
    EXPECT_EQ(changedRows.count(), 3);
    EXPECT_EQ(removed.count() + inserted.count(), 0);
    f.speed->set(SpeedTestMode::hidden);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    EXPECT_EQ(removed.at(0).at(2).toInt(), 0);
    EXPECT_EQ(header->rowCount(), 2);
    f.speed->set(SpeedTestMode::full);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(paneRows.count(), 0);
    EXPECT_EQ(panes->rowCount(), 5);
    const QHash<int, QByteArray> roles = header->roleNames();
    EXPECT_EQ(roles.value(Qt::UserRole), QByteArray("dest"));
    EXPECT_EQ(roles.value(Qt::UserRole + 1), QByteArray("tooltipText"));
}

}  // namespace
}  // namespace harlix

#include "landscape_shell_state_test.moc"
