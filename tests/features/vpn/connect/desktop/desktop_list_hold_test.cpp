// The desktop list over a connect screen in the desktop layout, lists published by the test: a
// republish while the shown list moves keeps its rows and sections where they were, and the end
// of the movement shows the new order once.
#include "features/vpn/connect/desktop/desktop_list.h"

#include "../connect_screen_state_fixture.h"

#include "core/providers/providers.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace harlix::test {
namespace {

QString trojan(int octet, const QString& name) {
    return QStringLiteral("trojan://pw@198.51.100.%1:443#%2").arg(octet).arg(name);
}

PingedConfig server(QString uri, const QString& name, int ping) {
    PingedConfig r;
    r.entry = ConfigEntry{name, std::move(uri)};
    r.ping = ping;
    return r;
}

// One subscription in two protocol sections. `trojanFirst` makes the Trojan section the faster
// one; `swapped` puts the VLESS rows the other way round, as the store's re-sort does.
ConfigsState published(bool trojanFirst, bool swapped = false) {
    std::vector<PingedConfig> rows = {
        server(vless(1, QStringLiteral("V1")), QStringLiteral("V1"), swapped ? 40 : 30),
        server(vless(2, QStringLiteral("V2")), QStringLiteral("V2"), swapped ? 30 : 40),
        server(trojan(3, QStringLiteral("T3")), QStringLiteral("T3"), trojanFirst ? 10 : 90),
    };
    if (swapped) std::swap(rows[0], rows[1]);
    return lists({group(QStringLiteral("sub_1"), QStringLiteral("One"), std::move(rows))},
                 {row(9, QStringLiteral("Mine"))});
}

struct Desk {
    DataHome home;
    Screen screen;
    std::unique_ptr<DesktopList> desk;

    Desk() {
        // The list reads the imported store through the screen's container: one store for the
        // data file, the one the screen's settings use, so that no second one waits on its lock.
        screen.container.override(appStorageProvider, [s = screen.storage](ProviderRef&) { return s; });
        screen.lists->set(published(false));
        screen.open(true);
        desk = std::make_unique<DesktopList>();
        desk->setScreen(screen.state.get());
        screen.state->goSection(QStringLiteral("subs"));
        screen.settle();
    }
    // The screen's last settings writes start in turns after it has gone; the store must have
    // run them all before the program ends.
    ~Desk() {
        desk.reset();
        screen.state.reset();
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        if (screen.storage->store()) QCoro::waitFor(screen.storage->store()->settled());
    }
    void publish(ConfigsState s) { screen.setLists(std::move(s)); }
    // Section titles and row remarks, in the order shown.
    QStringList shown() const {
        QStringList out;
        for (const DesktopBlock& b : desk->model()->blocks())
            if (b.kind == DesktopBlock::Kind::row || (b.kind == DesktopBlock::Kind::header && b.pinned))
                out << b.title;
        return out;
    }
    const DesktopBlock* rowTitled(const QString& title) const {
        for (const DesktopBlock& b : desk->model()->blocks())
            if (b.kind == DesktopBlock::Kind::row && b.title == title) return &b;
        return nullptr;
    }
};

const QStringList kBefore = {"VLESS", "V1", "V2", "Trojan", "T3"};
const QStringList kAfter = {"Trojan", "T3", "VLESS", "V2", "V1"};

TEST(DesktopListHold, ARepublishWhileTheListMovesKeepsTheOrderUntilItStops) {
    struct Case {
        const char* name;
        std::function<void(Desk&)> start;
        std::function<void(Desk&)> end;
    };
    const std::vector<Case> cases = {
        {"the list's own movement", [](Desk& d) { d.desk->scrollStarted(QStringLiteral("subs")); },
         [](Desk& d) { d.desk->scrollEnded(QStringLiteral("subs")); }},
        {"the screen told of a scroll", [](Desk& d) { d.screen.state->scrollStarted(); },
         [](Desk& d) {
             d.desk->scrollEnded(QStringLiteral("subs"));  // ends nothing of its own
             d.screen.state->scrollEnded();
         }},
        {"a pointer on the screen", [](Desk& d) { d.screen.state->pointerDown(); },
         [](Desk& d) { d.screen.state->pointerUp(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk d;
        ASSERT_EQ(d.shown(), kBefore);
        c.start(d);
        d.publish(published(true, true));
        EXPECT_EQ(d.shown(), kBefore);
        EXPECT_TRUE(d.desk->resortHeld());
        // A second republish while still moving holds just the same.
        d.publish(published(true, true));
        EXPECT_EQ(d.shown(), kBefore);

        QSignalSpy layouts(d.desk->model(), &QAbstractItemModel::layoutChanged);
        QSignalSpy inserts(d.desk->model(), &QAbstractItemModel::rowsInserted);
        c.end(d);
        d.screen.settle();
        EXPECT_EQ(d.shown(), kAfter);
        EXPECT_FALSE(d.desk->resortHeld());
        // One step to the new order, and nothing after it.
        EXPECT_EQ(layouts.size() + inserts.size(), 1);
        d.screen.settle();
        EXPECT_EQ(layouts.size() + inserts.size(), 1);
    }
}

TEST(DesktopListHold, WhatEndsAHoldAndWhatDoesNot) {
    {
        SCOPED_TRACE("another tab's list stopping");
        Desk d;
        d.desk->scrollStarted(QStringLiteral("subs"));
        d.desk->scrollStarted(QStringLiteral("imported"));  // not the shown list: ignored
        d.publish(published(true));
        d.desk->scrollEnded(QStringLiteral("imported"));
        d.screen.settle();
        EXPECT_EQ(d.shown(), kBefore);
        EXPECT_TRUE(d.desk->holding());
    }
    {
        SCOPED_TRACE("a selection made while moving");
        Desk d;
        d.desk->scrollStarted(QStringLiteral("subs"));
        d.publish(published(true));
        const DesktopBlock* t3 = d.rowTitled(QStringLiteral("T3"));
        ASSERT_NE(t3, nullptr);
        d.screen.state->tapRow(t3->section, t3->uri);
        d.screen.settle();
        // The tap shows at once; the order still waits for the list to stop.
        ASSERT_NE(d.rowTitled(QStringLiteral("T3")), nullptr);
        EXPECT_TRUE(d.rowTitled(QStringLiteral("T3"))->selected);
        EXPECT_EQ(d.shown(), kBefore);
        d.desk->scrollEnded(QStringLiteral("subs"));
        d.screen.settle();
        EXPECT_EQ(d.shown(), (QStringList{"Trojan", "T3", "VLESS", "V1", "V2"}));
        EXPECT_TRUE(d.rowTitled(QStringLiteral("T3"))->selected);
    }
    {
        SCOPED_TRACE("a tab change while moving");
        Desk d;
        d.desk->scrollStarted(QStringLiteral("subs"));
        d.publish(published(true));
        EXPECT_EQ(d.shown(), kBefore);
        // The moving list is hidden and will report to nobody: the hold ends with it.
        d.screen.state->goSection(QStringLiteral("imported"));
        d.screen.settle();
        EXPECT_FALSE(d.desk->holding());
        EXPECT_FALSE(d.screen.state->scrolling());
        d.screen.state->goSection(QStringLiteral("subs"));
        d.screen.settle();
        EXPECT_EQ(d.shown(), (QStringList{"Trojan", "T3", "VLESS", "V1", "V2"}));
    }
    {
        // The sections' order among the rows found, where the whole group's order stays: the
        // list alone holds it back, and lets it go itself.
        SCOPED_TRACE("a search's own order");
        const auto searched = [](int b, int c) {
            return lists({group(QStringLiteral("sub_1"), QStringLiteral("One"),
                                {server(vless(1, QStringLiteral("keep")), QStringLiteral("keep A"), 30),
                                 server(vless(2, QStringLiteral("find")), QStringLiteral("find B"), b),
                                 server(trojan(3, QStringLiteral("find")), QStringLiteral("find C"), c)})});
        };
        Desk d;
        d.publish(searched(40, 90));
        d.desk->list()->setSearchText(QStringLiteral("find"));
        ASSERT_EQ(d.shown(), (QStringList{"VLESS", "find B", "Trojan", "find C"}));
        d.desk->scrollStarted(QStringLiteral("subs"));
        d.publish(searched(95, 50));
        EXPECT_EQ(d.shown(), (QStringList{"VLESS", "find B", "Trojan", "find C"}));
        EXPECT_FALSE(d.screen.state->resortHeld());
        d.desk->scrollEnded(QStringLiteral("subs"));
        d.screen.settle();
        EXPECT_EQ(d.shown(), (QStringList{"Trojan", "find C", "VLESS", "find B"}));
        EXPECT_FALSE(d.desk->resortHeld());
    }
    {
        SCOPED_TRACE("a new section while moving");
        Desk d;
        d.desk->scrollStarted(QStringLiteral("subs"));
        ConfigsState more = published(false);
        more.groups[0].configs.push_back(
            server(QStringLiteral("ss://YWVzLTEyOC1nY206cHc@203.0.113.4:8388#S4"), QStringLiteral("S4"), 5));
        d.publish(more);
        // Membership changed: shown at once, nothing held.
        EXPECT_EQ(d.shown(), (QStringList{"Shadowsocks", "S4", "VLESS", "V1", "V2", "Trojan", "T3"}));
        EXPECT_FALSE(d.desk->resortHeld());
    }
}

}  // namespace
}  // namespace harlix::test
