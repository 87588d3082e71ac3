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
    const QVariantList buttons = again->headerButtons();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons.at(2).toMap().value("tooltip").toString(), QStringLiteral("Settings"));
    EXPECT_TRUE(buttons.at(2).toMap().value("active").toBool());
    EXPECT_FALSE(buttons.at(1).toMap().value("active").toBool());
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
        const QVariantList panes = s->panes();
        EXPECT_EQ(panes.at(1).toMap().value("live").toBool(), c.want == ShellDest::tv);
    }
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
    for (const QVariant& b : s->headerButtons()) dests << b.toMap().value("dest").toString();
    EXPECT_EQ(dests, (QStringList{"tv", "settings"}));
    EXPECT_DOUBLE_EQ(s->columnWidth(1920), 480);
    // The stores' load ends, so the start rule's wait does too.
    f.load.finish(StoreCounts{1, 0});
    spin();
}

}  // namespace
}  // namespace harlix

#include "landscape_shell_state_test.moc"
