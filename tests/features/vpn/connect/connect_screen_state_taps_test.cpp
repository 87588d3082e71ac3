// The orb, row taps, row activation and the automatic row by tunnel state: what the gate is asked,
// what becomes the selection and what is stored.
#include "connect_screen_state_fixture.h"

#include <gtest/gtest.h>

namespace harlix {
namespace {

using namespace test;

// Picks which call of the state a case makes, in the switch further down. The orb takes no target,
// a tap or an activation takes a row's link, and the automatic row takes the bare group id: target
// "sub_1" ends as the key "auto:sub_1".
enum class Act { orb, tap, activate, autoRow };

// One scenario: the tunnel, stored key and gate are set up before the screen opens, one act
// follows, and then gate calls, selection, stored key, add sheets and toasts are compared.
// selectedAfter and storedAfter are separate because the screen can select a group by itself
// without overwriting the stored key.
struct TapCase {
    const char* name;
    VpnRuntime tunnel;
    QString stored;  // the stored selection at start; empty for none
    Act act;
    QString target;  // a row's link (tap, activate) or a group id (autoRow)
    QStringList calls;
    QString selectedAfter;
    QString storedAfter;
    // Settings few cases need, with defaults, so that a case names just what differs. Designated
    // initializers must follow the declaration order, so a new field's place here decides where
    // cases may write it.
    struct More {
        bool gateBusy = false;
        // The link the gate is already dialling. A row tap compares with it: tapping A while A is
        // pending dials nothing, though the selection still moves to A.
        std::optional<QString> gatePending = std::nullopt;
        // Puts a best-of dial over B and A in the gate, labelled like the group sub_1. The
        // automatic row of sub_1 then has nothing to start, while a tap on A alone still switches.
        bool gateBest = false;
        std::vector<QString> members = {};  // the live best-of connection's
        int addSheets = 0;
        QStringList toasts = {};
        bool loneGroup = false;  // sub_1 is the only subscription
    } more = {};
};

QString uriA() { return vless(1, QStringLiteral("A")); }
QString uriB() { return vless(2, QStringLiteral("B")); }
QString uriC() { return vless(3, QStringLiteral("C")); }
// An information row: a list entry with a link that stands for no server to dial. The cases expect
// it to be selectable by a tap, ignored on activation and left out of the candidates, which are
// [B,A] for sub_1.
QString infoUri() {
    return QStringLiteral(
        "vless://11111111-2222-3333-4444-555555555555@0.0.0.0:1?encryption=none&type=tcp#Expires%20soon");
}

// The lists behind each case. In sub_1 the order is information row, A at 50, B at 30, so best
// first gives B, A and differs from the list order. sub_2 has to stay the last group, because the
// loneGroup cases remove it with pop_back.
ConfigsState screenLists() {
    PingedConfig info;
    info.entry = ConfigEntry{QStringLiteral("Expires soon"), infoUri()};
    ConfigGroup ovpnOnly = group(QStringLiteral("sub_2"), QStringLiteral("Old"), {});
    // Both OpenVPN links carry a latency, so the refusal expected for auto:sub_2 comes from the
    // kind of link and not from a lack of measurements.
    ovpnOnly.configs.push_back(
        PingedConfig{ConfigEntry{QStringLiteral("O1"), QStringLiteral("ovpn://a")}, 20});
    ovpnOnly.configs.push_back(
        PingedConfig{ConfigEntry{QStringLiteral("O2"), QStringLiteral("ovpn://b")}, 10});
    return lists({group(QStringLiteral("sub_1"), QStringLiteral("Mine"),
                        {info, row(1, QStringLiteral("A"), 50), row(2, QStringLiteral("B"), 30)}),
                  ovpnOnly},
                 {row(3, QStringLiteral("C"))});
}

TEST(ConnectScreenTaps, EachTapByTunnelState) {
    // The label of sub_1's best-of connection, a sign before the group's name. It has to be the
    // same text in the expected gate call, in the live tunnel's name and in the pending best-of
    // dial, since the cases tell by it that the group is already in use.
    const QString bolt = QStringLiteral("\u26A1 Mine");
    const VpnRuntime off = tunnelIn(VpnState::disconnected);
    // The state stays disconnected and just the flag is set, so these cases show that the flag
    // counts: going by the state alone, the orb would connect instead of disconnecting and a row
    // tap would merely select.
    VpnRuntime reconnecting = off;
    reconnecting.reconnecting = true;
    // clang-format off
    const std::vector<TapCase> cases = {
        {"orb while disconnected connects the stored row", off, uriC(), Act::orb, {},
         {"connectWithAds C"}, uriC(), uriC()},
        {"orb while in error connects too", tunnelIn(VpnState::error), uriC(), Act::orb, {},
         {"connectWithAds C"}, uriC(), uriC()},
        {"orb while connected disconnects", tunnelIn(VpnState::connected, uriC(), "C"), uriC(), Act::orb, {},
         {"disconnectWithAds"}, uriC(), uriC()},
        {"orb while connecting cancels", tunnelIn(VpnState::connecting, uriC(), "C"), uriC(), Act::orb, {},
         {"disconnectWithAds"}, uriC(), uriC()},
        {"orb while reconnecting disconnects", reconnecting, uriC(), Act::orb, {}, {"disconnectWithAds"}, uriC(),
         uriC()},
        {"orb while disconnecting with no job does nothing", tunnelIn(VpnState::disconnecting), uriC(), Act::orb,
         {}, {}, uriC(), uriC()},
        {"orb while disconnecting during a dial stops it", tunnelIn(VpnState::disconnecting), uriC(), Act::orb,
         {}, {"disconnectWithAds"}, uriC(), uriC(), {.gateBusy = true, .gatePending = uriA()}},
        {"orb on a stored group connects its servers best first", off, "auto:sub_1", Act::orb, {},
         {"connectBestWithAds " + bolt + " [B,A]"}, "auto:sub_1", "auto:sub_1"},
        {"orb on a group of OpenVPN links refuses with a notice", off, "auto:sub_2", Act::orb, {}, {},
         "auto:sub_2", "auto:sub_2", {.toasts = {"noReachableConfigs"}}},
        // A stale stored key: the screen picks the lone group itself and leaves the stored key alone.
        {"orb on the screen's own pick keeps the stored selection", off, "vless://gone", Act::orb, {},
         {"connectBestWithAds " + bolt + " [B,A]"}, "auto:sub_1", "vless://gone", {.loneGroup = true}},
        {"orb on the screen's own pick stores it when nothing was stored", off, {}, Act::orb, {},
         {"connectBestWithAds " + bolt + " [B,A]"}, "auto:sub_1", "auto:sub_1", {.loneGroup = true}},
        // Two groups and no stored choice: the screen picks nothing, and the orb asks for the add sheet.
        {"orb with two groups and nothing chosen opens the add sheet", off, {}, Act::orb, {}, {}, {}, {}, {.addSheets = 1}},
        {"row tap while disconnected only selects", off, uriC(), Act::tap, uriB(), {}, uriB(), uriB()},
        {"row tap while connected switches", tunnelIn(VpnState::connected, uriA(), "A"), uriA(), Act::tap,
         uriB(), {"connectWithAds B"}, uriB(), uriB()},
        {"row tap on the server in use under another name dials nothing",
         tunnelIn(VpnState::connected, vless(1, QStringLiteral("A renamed")), "A"), uriA(), Act::tap, uriA(), {},
         uriA(), uriA()},
        {"row tap on the server being dialled dials nothing", tunnelIn(VpnState::connecting), uriC(), Act::tap,
         uriA(), {}, uriA(), uriA(), {.gateBusy = true, .gatePending = uriA()}},
        {"row tap during a best-of dial switches to the row", tunnelIn(VpnState::connecting), "auto:sub_1",
         Act::tap, uriA(), {"connectWithAds A"}, uriA(), uriA(), {.gateBusy = true, .gateBest = true}},
        {"row tap while disconnecting with no job only selects", tunnelIn(VpnState::disconnecting), uriC(),
         Act::tap, uriA(), {}, uriA(), uriA()},
        {"row tap while reconnecting switches", reconnecting, uriC(), Act::tap, uriA(), {"connectWithAds A"},
         uriA(), uriA()},
        {"activation while disconnected selects and connects", off, uriC(), Act::activate, uriB(),
         {"connectWithAds B"}, uriB(), uriB()},
        {"activation while connected switches once", tunnelIn(VpnState::connected, uriA(), "A"), uriA(),
         Act::activate, uriB(), {"connectWithAds B"}, uriB(), uriB()},
        {"activating an information row does nothing", off, uriC(), Act::activate, infoUri(), {}, uriC(),
         uriC()},
        {"tapping an information row selects it", off, uriC(), Act::tap, infoUri(), {}, infoUri(), infoUri()},
        {"automatic row while disconnected selects, stores and connects", off, uriC(), Act::autoRow, "sub_1",
         {"connectBestWithAds " + bolt + " [B,A]"}, "auto:sub_1", "auto:sub_1"},
        {"automatic row while on one of its servers by hand reconnects best-of",
         tunnelIn(VpnState::connected, uriA(), "A"), uriA(), Act::autoRow, "sub_1",
         {"connectBestWithAds " + bolt + " [B,A]"}, "auto:sub_1", "auto:sub_1"},
        {"automatic row while already on it only selects", tunnelIn(VpnState::connected, std::nullopt, bolt),
         uriA(), Act::autoRow, "sub_1", {}, "auto:sub_1", "auto:sub_1", {.members = {uriB(), uriA()}}},
        {"automatic row while its best-of dial runs only selects", tunnelIn(VpnState::connecting), uriA(),
         Act::autoRow, "sub_1", {}, "auto:sub_1", "auto:sub_1", {.gateBusy = true, .gateBest = true}},
    };
    // clang-format on
    for (const TapCase& c : cases) {
        SCOPED_TRACE(c.name);
        DataHome home;
        Screen s;
        QCoro::waitFor(s.settings->loaded());
        // An empty key stands for a first start with no stored choice, so nothing is written.
        // Otherwise the key is stored with an empty group, and the row has to be found by its key
        // alone.
        if (!c.stored.isEmpty()) QCoro::waitFor(s.settings->setLastSelection(c.stored, QString()));
        ConfigsState start = screenLists();
        if (c.more.loneGroup) start.groups.pop_back();
        s.lists->set(start);
        s.tunnel->set(c.tunnel);
        s.gate->jobRunning = c.more.gateBusy;
        s.gate->pending = c.more.gatePending;
        if (c.more.gateBest) {
            s.gate->best = ConnectGate::PendingBest{
                {{QStringLiteral("B"), uriB()}, {QStringLiteral("A"), uriA()}}, bolt};
        }
        for (const QString& m : c.more.members)
            s.members.push_back(ConfigEntry{ConfigEntry::remarkFromUri(m), m});
        // Lists, tunnel, gate and stored key must all be in place by now, because opening restores
        // the selection and decides whether the screen picks a group itself.
        s.open();
        switch (c.act) {
            case Act::orb:
                s.state->tapOrb();
                break;
            case Act::tap:
                s.state->tapRow(c.target == uriC() ? "imported" : "sub_1", c.target);
                break;
            case Act::activate:
                s.state->activateRow("sub_1", c.target);
                break;
            case Act::autoRow:
                s.state->tapAuto(c.target);
                break;
        }
        s.settle();
        // The whole list is compared, so an additional or repeated call fails too. That is what
        // checks "switches once" for an activation, which both selects the row and connects.
        EXPECT_EQ(s.gate->calls, c.calls);
        EXPECT_EQ(s.state->selectedKeyText(), c.selectedAfter);
        // Storing ends some time after the tap, so the key is waited for and not read once.
        EXPECT_TRUE(settleUntil([&] { return s.storedKey() == c.storedAfter; }))
            << "stored " << s.storedKey().toStdString();
        EXPECT_EQ(s.addSheets, c.more.addSheets);
        EXPECT_EQ(s.toasts, c.more.toasts);
    }
}

// With no groups and no imported rows there is nothing to pick, so the orb leaves the gate alone
// and asks for the add sheet once. Nothing is published either, so no other part of the app sees a
// choice.
TEST(ConnectScreenTaps, OrbWithNothingToConnectOpensTheAddSheet) {
    DataHome home;
    Screen s;
    s.lists->set(lists({}));
    s.open();
    s.state->tapOrb();
    s.settle();
    EXPECT_TRUE(s.gate->calls.isEmpty());
    EXPECT_EQ(s.addSheets, 1);
    EXPECT_FALSE(s.published().has_value());
}

// The table above compares stored keys; this checks that the group id is stored beside the key, so
// that a later start knows which list the row was chosen in.
TEST(ConnectScreenTaps, AStoredRowTapStoresItsGroup) {
    DataHome home;
    Screen s;
    s.lists->set(screenLists());
    s.open();
    s.state->tapRow("sub_1", uriB());
    s.settle();
    EXPECT_TRUE(settleUntil([&] { return s.storedKey() == uriB(); }));
    EXPECT_EQ(s.storedGroup(), QStringLiteral("sub_1"));
}

}  // namespace
}  // namespace harlix
