// Which row and group the column shows for the choice and the live connection, and what a
// change of the lists rebuilds.
#include <gtest/gtest.h>

#include <string>

#include "column_fixture.h"

namespace harlix {
namespace {

using test::choice;
using test::ColumnRig;
using test::row;
using test::twoGroups;

// A key is either a server's link or "auto:" followed by a group id.
struct LookupCase {
    const char* name;
    std::optional<QString> key;
    std::optional<QString> groupId;
    const char* group;  // "" for none
    const char* row;
};

// A link finds its row and the group that holds it, while an automatic key finds a group alone.
// Unknown keys of both kinds must find nothing instead of falling back to some first group.
TEST(ColumnLookup, GroupAndRowOfAKey) {
    const ConfigsState lists = twoGroups();
    const LookupCase cases[] = {
        {"no key", std::nullopt, std::nullopt, "", ""},
        {"a link", QStringLiteral("trojan://b@5.6.7.8:443#Paris"), std::nullopt, "sub_work", "Paris"},
        {"a link of the other group", QStringLiteral("ss://YWVzLTI1Ni1nY206cA@9.9.9.9:8388#Tokyo"),
         std::nullopt, "sub_home", "Tokyo"},
        {"an automatic choice names its group without a row", QStringLiteral("auto:sub_work"), std::nullopt,
         "sub_work", ""},
        {"an automatic choice of an unknown group", QStringLiteral("auto:sub_gone"), std::nullopt, "", ""},
        {"an unknown link", QStringLiteral("vless://z@4.4.4.4:1#Gone"), std::nullopt, "", ""},
    };
    for (const LookupCase& c : cases) {
        // Every case leaves groupId empty, so the key alone decides the result here.
        const ColumnLookup hit = _lookup(lists, c.key, c.groupId);
        // No hit reads as "", so an unexpected hit fails the comparison just as a missed one does.
        EXPECT_EQ(hit.group ? hit.group->id.toStdString() : "", c.group) << c.name;
        EXPECT_EQ(hit.row ? hit.row->entry.remark.toStdString() : "", c.row) << c.name;
    }
}

// Each step starts from the previous lists and changes one kind of thing, so a step's rebuild
// count can be put down to that change.
TEST(ColumnPick, RebuiltOnlyWhenTheShownRowOrGroupChanges) {
    ColumnRig rig;
    rig.column->setConfigs(twoGroups());
    rig.column->setSelection(choice("vless://a@1.2.3.4:443#Frankfurt", "Frankfurt", "sub_work"));
    // Read after the setup, since the first lists and the choice may rebuild too; the checks below
    // count from here.
    const int before = rig.column->rebuilds();

    // A freshly built state, so the column has to compare contents: the shown Frankfurt row and
    // its group are equal to the old ones though the objects are new.
    ConfigsState other = twoGroups();
    other.groups[0].configs[1].ping = 95;  // another row's latency
    other.groups[1].configs[0].ping = 30;
    other.sweeping = true;
    rig.column->setConfigs(other);
    EXPECT_EQ(rig.column->rebuilds(), before) << "another row's latency";

    // Starts from other, not from twoGroups(), so Frankfurt's ping going from 80 to 120 is the
    // sole difference.
    ConfigsState mine = other;
    mine.groups[0].configs[0].ping = 120;
    rig.column->setConfigs(mine);
    EXPECT_EQ(rig.column->rebuilds(), before + 1) << "the shown row's latency";
    EXPECT_EQ(rig.column->shape().ping, 120);

    ConfigsState quota = mine;
    // The row stays the same here; the group's fraction going from 0.5 to 0.9 is enough for a
    // rebuild because the quota bar shows it.
    quota.groups[0].usedFraction = 0.9;
    rig.column->setConfigs(quota);
    EXPECT_EQ(rig.column->rebuilds(), before + 2) << "the shown group's quota";
}

// The label and row follow the live connection while the quota stays with the chosen group. The
// lists tell the two apart: Tokyo's group has no quota, so taking the quota from the active
// server's group would leave none.
TEST(ColumnPick, ActiveServerOfAnotherGroupWithTheSelectedGroupsQuota) {
    ColumnRig rig;
    rig.column->setConfigs(twoGroups());
    rig.column->setSelection(choice("auto:sub_work", "\u26A1 Work", "sub_work"));
    EXPECT_EQ(rig.column->shape().labelText.toStdString(), "\u26A1 Work");
    // An automatic choice names no server, so there is no row and the host stays "-" until a
    // connection supplies one.
    EXPECT_FALSE(rig.column->pick().config);
    ASSERT_TRUE(rig.column->shape().quota);
    EXPECT_EQ(rig.column->shape().quota->name.toStdString(), "Work");
    EXPECT_EQ(rig.column->shape().host.toStdString(), "-");

    VpnRuntime r;
    r.status = VpnState::connected;
    r.activeUri = QStringLiteral("ss://YWVzLTI1Ni1nY206cA@9.9.9.9:8388#Tokyo");
    r.activeRemark = QStringLiteral("Tokyo");
    rig.column->setRuntime(r);
    EXPECT_EQ(rig.column->shape().labelText.toStdString(), "Tokyo");
    // ASSERT stops the test here, as the next line reads through the optional.
    ASSERT_TRUE(rig.column->pick().config);
    EXPECT_EQ(rig.column->pick().config->entry.remark.toStdString(), "Tokyo");
    ASSERT_TRUE(rig.column->shape().quota);
    // Still "Work", although the shown server now belongs to "Home".
    EXPECT_EQ(rig.column->shape().quota->name.toStdString(), "Work");
    EXPECT_NE(rig.column->shape().host.toStdString(), "-");
}

TEST(ColumnPick, ShownServerWithoutAChoice) {
    ColumnRig rig;
    rig.column->setConfigs(twoGroups());
    // With no label of its own the column gives the key of a text to show instead.
    EXPECT_FALSE(rig.column->shape().label);
    EXPECT_EQ(rig.column->shape().labelKey.toStdString(), "panelNoSelection");
    EXPECT_EQ(rig.column->shape().protocol.toStdString(), "");
    EXPECT_FALSE(rig.column->shape().quota);

    rig.column->setSelection(choice("trojan://b@5.6.7.8:443#Paris", "Paris", "sub_work"));
    EXPECT_EQ(rig.column->shape().labelText.toStdString(), "Paris");
    EXPECT_EQ(rig.column->shape().protocol.toStdString(), "Trojan");
    // The ping and the protocol come from the list's row and link; the choice carries neither.
    EXPECT_EQ(rig.column->shape().ping, 1400);
    EXPECT_EQ(rig.column->pingText().toStdString(), "1400 ms");
    EXPECT_EQ(rig.column->shape().host.toStdString(), "5.***.***.8");
}

// The live server takes over while still connecting, before the tunnel is up. The pings, 80 for
// Frankfurt and 1400 for Paris, show that the whole row is switched and not just the label.
TEST(ColumnPick, AConnectingTunnelShowsItsOwnServerOverTheChoice) {
    ColumnRig rig;
    rig.column->setConfigs(twoGroups());
    rig.column->setSelection(choice("trojan://b@5.6.7.8:443#Paris", "Paris", "sub_work"));
    VpnRuntime r;
    r.status = VpnState::connecting;
    r.activeUri = QStringLiteral("vless://a@1.2.3.4:443#Frankfurt");
    r.activeRemark = QStringLiteral("Frankfurt");
    rig.column->setRuntime(r);
    EXPECT_EQ(rig.column->shape().labelText.toStdString(), "Frankfurt");
    EXPECT_EQ(rig.column->shape().ping, 80);
    r.status = VpnState::disconnected;  // the remark stays in the record, but no longer counts
    rig.column->setRuntime(r);
    EXPECT_EQ(rig.column->shape().labelText.toStdString(), "Paris");
}

}  // namespace
}  // namespace harlix
