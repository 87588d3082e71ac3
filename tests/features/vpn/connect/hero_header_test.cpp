// The hero's heights by window, their correction by measurement, the status line and the orb's
// pill label over every connection state, and the counters' DNS-only hold.
#include "features/vpn/connect/hero_header.h"

#include "support/poll.h"
#include "support/qt_app.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace harlix {
namespace {

using namespace std::chrono_literals;
using test::pollUntil;

// The language is fixed, so the expected texts do not depend on the machine's locale.
Strings english() { return Strings(QLocale(QLocale::English)); }

// A hero wired to two plain numbers that stand for the collapse and the connect animation. It
// reads them through callbacks each time it needs them, so a test can change them between a
// measurement and its adoption. The callbacks capture this object's address, so it must not be
// copied or moved. The counter records each heightsChanged signal.
struct Header {
    double collapse = 0;
    double connect = 0;
    HeroHeader hero{[this] { return collapse; }, [this] { return connect; }, 1ms};
    int changes = 0;
    Header() {
        test::qtApp();
        QObject::connect(&hero, &HeroHeader::heightsChanged, [this] { ++changes; });
    }
    // Until the adoption ran (or there is none).
    void settle() {
        // Adoption is driven by the event loop, so the wait has to process events itself. When a
        // measurement was refused outright, nothing is pending and the loop ends at once.
        pollUntil(
            [&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
                return !hero.measurePending();
            },
            2s, 1ms);
        // One more pass delivers whatever was still queued when the pending flag cleared, so the
        // checks after it see the final heights and signal count.
        QCoreApplication::processEvents();
    }
};

// Tall means at least 760 high and higher than wide: 759 by 760 qualifies, while 760 by 760 and
// 900 by 800 do not. A tall window gets the larger orb and 60 more on both heights, 244 + 60 = 304
// and 314 + 60 = 374.
TEST(HeroHeader, TheWindowDecidesTheOrbAndTheHeights) {
    struct Case {
        const char* name;
        QSizeF window;
        bool tall;
        double orb, idle, live;
    };
    const std::vector<Case> cases = {
        {"a tall portrait window", {800, 1280}, true, 176, 304, 374},
        {"a short window", {800, 700}, false, 140, 244, 314},
        {"760 high and 759 wide is tall", {759, 760}, true, 176, 304, 374},
        {"760 square is not", {760, 760}, false, 140, 244, 314},
        {"the phone form", {360, 750}, false, 140, 244, 314},
        {"400 by 800", {400, 800}, true, 176, 304, 374},
        {"900 by 800 (landscape)", {900, 800}, false, 140, 244, 314},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Header h;
        h.hero.setWindow(c.window);
        EXPECT_EQ(h.hero.isTall(), c.tall);
        EXPECT_EQ(h.hero.orbSize(), c.orb);
        EXPECT_EQ(h.hero.heroIdle(), c.idle);
        EXPECT_EQ(h.hero.heroLive(), c.live);
        // This second window is tall as well, yet the idle height stays where the first one put
        // it: 304 does not become 364, and a hero that began in a short window stays at 244. The
        // heights are settled by the first window known.
        h.hero.setWindow({2000, 4000});
        EXPECT_EQ(h.hero.heroIdle(), c.idle) << "the extra is added once";
    }
}

// Progress 0 and 1 give the idle and the live height exactly. Halfway, the ease-out cubic has
// covered 0.875 of the 70 between them, so the height is 244 + 61.25 = 305.25. On desktop the
// height is 0 even when connected.
TEST(HeroHeader, TheAnimatedHeightEasesBetweenTheEnds) {
    Header h;
    h.hero.setWindow({360, 750});
    EXPECT_EQ(h.hero.animatedHeight(0, false), 244);
    EXPECT_EQ(h.hero.animatedHeight(1, false), 314);
    EXPECT_NEAR(h.hero.animatedHeight(0.5, false), 244 + 70 * 0.875, 1e-9) << "ease-out cubic";
    EXPECT_EQ(h.hero.animatedHeight(1, true), 0) << "desktop";
}

// The connect value picks the height that a measurement corrects: at 1 the live one, at 0 the idle
// one, and in between neither. The new value must be at least 160 and differ enough to matter:
// 312.6 replaces 314, but 313.7 does not. The conditions are checked when the measurement arrives
// and again when it is adopted, which is why the last two rows change a value in between.
TEST(HeroHeader, AMeasurementIsAdoptedOnlyAtRestAndUncollapsed) {
    struct Case {
        const char* name;
        double connect;
        double measured;
        double collapse = 0;
        // What changes between the measurement and its adoption.
        double collapseLater = 0;
        // Zero is a real animation value, the idle end, so a negative number has to mean that
        // nothing changes.
        double connectLater = -1;  // -1: unchanged
        double idle = 244, live = 314;
    };
    const std::vector<Case> cases = {
        {"connected end, off by 1.4: adopted", 1, 312.6, 0, 0, -1, 244, 312.6},
        {"connected end, off by 0.3: kept", 1, 313.7},
        {"idle end: adopted", 0, 250, 0, 0, -1, 250, 314},
        {"below 160: ignored", 0, 159.9},
        {"not positive: ignored", 0, -1},
        {"while collapsed: ignored", 0, 250, 10},
        {"during the connect animation: ignored", 0.4, 250},
        {"collapsed before the adoption", 0, 250, 0, 5},
        {"the animation started before the adoption", 0, 250, 0, 0, 0.2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Header h;
        h.hero.setWindow({360, 750});
        h.connect = c.connect;
        h.collapse = c.collapse;
        h.hero.onMeasured(c.measured);
        // Set in every case, and back to 0 where the row gives no later value. In the row measured
        // while collapsed, the header is thus open again before adoption, which proves that the
        // measurement was refused on arrival and not merely put off.
        h.collapse = c.collapseLater;
        if (c.connectLater >= 0) h.connect = c.connectLater;
        h.settle();
        EXPECT_DOUBLE_EQ(h.hero.heroIdle(), c.idle);
        EXPECT_DOUBLE_EQ(h.hero.heroLive(), c.live);
        // One signal when either height moved and none otherwise, so an ignored measurement must
        // not cause a needless layout.
        EXPECT_EQ(h.changes, c.idle != 244 || c.live != 314 ? 1 : 0);
    }
}

// The second measurement arrives while the first still waits and takes its place. Only 260 is
// adopted, with a single signal; adopting both would pass through 250 and count two changes.
TEST(HeroHeader, ALaterMeasurementReplacesAPendingOne) {
    Header h;
    h.hero.setWindow({360, 750});
    h.hero.onMeasured(250);
    h.hero.onMeasured(260);
    h.settle();
    EXPECT_EQ(h.hero.heroIdle(), 260);
    EXPECT_EQ(h.changes, 1);
}

// The first laid-out height lands at once, without the wait a measurement has, so the first frame
// already has the bounds it keeps; a second first layout is not one.
TEST(HeroHeader, TheFirstLayoutIsAdoptedAtOnceAndOnlyOnce) {
    struct Case {
        const char* name;
        bool window;
        double connect;
        double collapse;
        double height;
        double idle, live;
    };
    const std::vector<Case> cases = {
        {"idle and open: adopted", true, 0, 0, 290, 290, 374},
        {"connected and open: adopted", true, 1, 0, 360, 304, 360},
        {"off by 0.3: kept", true, 0, 0, 304.3, 304, 374},
        {"before the window is known: ignored", false, 0, 0, 290, 244, 314},
        {"collapsed: ignored", true, 0, 10, 290, 304, 374},
        {"during the connect animation: ignored", true, 0.4, 0, 290, 304, 374},
        {"below 160: ignored", true, 0, 0, 120, 304, 374},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Header h;
        if (c.window) h.hero.setWindow({800, 1280});
        h.connect = c.connect;
        h.collapse = c.collapse;
        h.hero.onFirstLayout(c.height);
        // There is no call to settle in this test. Nothing may be pending, and the new heights and
        // the signal must be there as soon as the call returns.
        EXPECT_FALSE(h.hero.measurePending());
        EXPECT_DOUBLE_EQ(h.hero.heroIdle(), c.idle);
        EXPECT_DOUBLE_EQ(h.hero.heroLive(), c.live);
        // The starting heights depend on the row: 304 and 374 once the tall window is set, 244 and
        // 314 without one. Comparing with the wrong pair would expect a signal in the row that has
        // no window.
        const bool moved = c.window ? c.idle != 304 || c.live != 374 : c.idle != 244 || c.live != 314;
        EXPECT_EQ(h.changes, moved ? 1 : 0);
    }
    Header h;
    h.hero.setWindow({800, 1280});
    h.hero.onFirstLayout(290);
    // A valid height that differs by 10, so it can be refused only because a first layout was
    // already taken. The idle height stays at 290 and no second signal is sent.
    h.hero.onFirstLayout(280);
    EXPECT_DOUBLE_EQ(h.hero.heroIdle(), 290);
    EXPECT_EQ(h.changes, 1);
}

// Starts from a default runtime and applies the given changes, with the state always taken from
// the first argument. Fields that a case leaves out keep their defaults, so each row names just
// what matters to it.
VpnRuntime in(VpnState s, VpnRuntime::Changes more = {}) {
    VpnRuntime r;
    more.status = s;
    return r.copyWith(more);
}

// Several flags can hold at once, and the rows fix which one speaks: a connected runtime that is
// reconnecting, lacks internet or is DNS only reports that and not plain connected. An internet
// check that has not run yet counts as connected, not as a failure. With nothing to connect, the
// disconnected line asks for a first entry instead of saying ready.
TEST(HeroHeader, TheStatusLineOverEveryState) {
    struct Case {
        const char* name;
        VpnRuntime runtime;
        bool nothing;
        QString key;
        QString tone;
    };
    const std::vector<Case> cases = {
        {"reconnecting wins", in(VpnState::connected, {.reconnecting = true}), false,
         QStringLiteral("statusReconnecting"), QStringLiteral("warningTone")},
        {"connected without internet", in(VpnState::connected, {.internetOk = false}), false,
         QStringLiteral("statusNoInternet"), QStringLiteral("warningTone")},
        {"connected, internet not checked yet", in(VpnState::connected), false,
         QStringLiteral("statusConnected"), QStringLiteral("successTone")},
        {"error", in(VpnState::error, {.error = QStringLiteral("boom")}), false, QString(),
         QStringLiteral("dangerTone")},
        {"disconnecting", in(VpnState::disconnecting), false, QStringLiteral("statusDisconnecting"),
         QStringLiteral("warningTone")},
        {"DNS only", in(VpnState::connected, {.dnsOnly = true}), false, QStringLiteral("dnsOnly"),
         QStringLiteral("dnsOnlyAccent")},
        {"connecting", in(VpnState::connecting), false, QStringLiteral("statusConnecting"),
         QStringLiteral("warningTone")},
        {"nothing to connect", in(VpnState::disconnected), true, QStringLiteral("statusAddFirst"),
         QStringLiteral("textSecondary")},
        {"ready", in(VpnState::disconnected), false, QStringLiteral("statusReady"),
         QStringLiteral("textSecondary")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HeroStatus s = HeroHeader::status(c.runtime, c.nothing, english());
        EXPECT_EQ(s.key, c.key);
        EXPECT_EQ(s.tone, c.tone);
        EXPECT_FALSE(s.text.isEmpty());
        // An error has no key, because its line is not one of the fixed translations. For that row
        // only the tone and a non-empty text are checked.
        if (!c.key.isEmpty()) {
            EXPECT_EQ(s.text, english().t(c.key));
        }
    }
}

// A link in use, known by its active URI, is named by its remark even when an automatic pick is
// given, so the first row shows Frankfurt and not Pick. Without a URI the connection is a best-of
// and is named by its pick, or by the plain connected text until there is one. An empty remark
// falls back to the same text. Missing internet, reconnecting and DNS only each replace the name,
// and an error shows the general error label, not its own message.
TEST(HeroHeader, ThePillNamesTheServerOnlyWhenItCarriesTraffic) {
    struct Case {
        const char* name;
        VpnRuntime runtime;
        std::optional<QString> autoPick;
        QString label;
    };
    const QString ready = english().t("statusReady");
    const std::vector<Case> cases = {
        {"connected to a link",
         in(VpnState::connected,
            {.activeRemark = QStringLiteral("Frankfurt"), .activeUri = QStringLiteral("vless://x")}),
         QStringLiteral("Pick"), QStringLiteral("Frankfurt")},
        {"a best-of connection names its pick",
         in(VpnState::connected, {.activeRemark = QStringLiteral("Best of Mine")}), QStringLiteral("Pick"),
         QStringLiteral("Pick")},
        {"a best-of connection before its pick",
         in(VpnState::connected, {.activeRemark = QStringLiteral("Best")}), std::nullopt,
         english().t("statusConnected")},
        {"an empty remark",
         in(VpnState::connected, {.activeRemark = QString(), .activeUri = QStringLiteral("vless://x")}),
         std::nullopt, english().t("statusConnected")},
        {"DNS only names no server",
         in(VpnState::connected,
            {.activeRemark = QStringLiteral("D"), .activeUri = QStringLiteral("dns://x"), .dnsOnly = true}),
         std::nullopt, english().t("dnsOnly")},
        {"an error", in(VpnState::error, {.error = QStringLiteral("boom")}), std::nullopt,
         english().t("statusError")},
        {"no internet says so",
         in(VpnState::connected, {.activeRemark = QStringLiteral("F"),
                                  .activeUri = QStringLiteral("vless://x"),
                                  .internetOk = false}),
         std::nullopt, english().t("statusNoInternet")},
        {"reconnecting says so",
         in(VpnState::connected, {.activeRemark = QStringLiteral("F"),
                                  .activeUri = QStringLiteral("vless://x"),
                                  .reconnecting = true}),
         std::nullopt, english().t("statusReconnecting")},
        {"disconnected", in(VpnState::disconnected), std::nullopt, ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeroHeader::pillLabel(c.runtime, c.autoPick, false, english()), c.label);
    }
}

// The calls share one hero, which remembers the last connection, so their order is the test. The
// disconnected state answers false at first but true after a DNS-only connection, although the
// runtime passed in is the same. Without that memory the counters would flash up while such a
// connection closes. Only a connection that is not DNS only clears it.
TEST(HeroHeader, CountersStayHiddenThroughADnsOnlyDisconnect) {
    Header h;
    EXPECT_FALSE(h.hero.countersDnsOnly(in(VpnState::disconnected)));
    EXPECT_TRUE(h.hero.countersDnsOnly(in(VpnState::connected, {.dnsOnly = true})));
    EXPECT_TRUE(h.hero.countersDnsOnly(in(VpnState::disconnecting)));
    EXPECT_TRUE(h.hero.countersDnsOnly(in(VpnState::disconnected)));
    EXPECT_FALSE(h.hero.countersDnsOnly(in(VpnState::connected)));
}

}  // namespace
}  // namespace harlix
