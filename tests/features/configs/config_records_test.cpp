#include "features/configs/config_entry.h"
#include "features/configs/config_group.h"
#include "features/configs/configs_cache.h"
#include "features/configs/configs_state.h"
#include "features/configs/protocol_label.h"

#include <gtest/gtest.h>

#include <string>

namespace harlix {
namespace {

Json json(const char* text) { return parseJson(QString::fromUtf8(text)).value(); }

struct RemarkCase {
    std::string name;
    QString link;
    QString remark;
};

TEST(ConfigEntry, RemarkFromUriDecodesTheFragmentOrFallsBack) {
    const RemarkCase cases[] = {
        {"no fragment", QStringLiteral("vless://id@h:443"), QStringLiteral("config")},
        {"hash as the last character", QStringLiteral("vless://id@h:443#"), QStringLiteral("config")},
        {"escaped check mark and a word", QStringLiteral("vless://id@h:443#%E2%9C%85%20Fast"),
         QString::fromUtf8("\u2705 Fast")},
        {"a lone percent stays undecoded", QStringLiteral("ss://x@h:1#50%off"), QStringLiteral("50%off")},
        {"escapes that are not UTF-8 stay undecoded", QStringLiteral("ss://x@h:1#%FF%FE"),
         QStringLiteral("%FF%FE")},
        {"a plus is not a blank", QStringLiteral("ss://x@h:1#a+b"), QStringLiteral("a+b")},
        {"the first hash starts the name", QStringLiteral("ss://x@h:1#one#two"), QStringLiteral("one#two")},
    };
    for (const RemarkCase& c : cases) EXPECT_EQ(ConfigEntry::remarkFromUri(c.link), c.remark) << c.name;
}

struct ProtocolCase {
    std::string name;
    QString link;
    QString label;
    int order;
};

TEST(ProtocolOf, LabelsAndOrdersByScheme) {
    const QString other = QStringLiteral("Other");
    const ProtocolCase cases[] = {
        {"capital VLESS", QStringLiteral("VLESS://id@h:443"), QStringLiteral("VLESS"), 0},
        {"vmess", QStringLiteral("vmess://e30="), QStringLiteral("VMess"), 1},
        {"trojan", QStringLiteral("trojan://p@h:443"), QStringLiteral("Trojan"), 2},
        {"shadowsocks after a blank", QStringLiteral(" ss://x@h:1"), QStringLiteral("Shadowsocks"), 3},
        {"hy2", QStringLiteral("hy2://p@h:443"), QStringLiteral("Hysteria2"), 4},
        {"hysteria2", QStringLiteral("hysteria2://p@h:443"), QStringLiteral("Hysteria2"), 4},
        {"hysteria with auth is version 1", QStringLiteral("hysteria://h:443?auth=x&upmbps=10"),
         QStringLiteral("Hysteria"), 5},
        {"hysteria without its keys is version 2", QStringLiteral("hysteria://h:443?sni=x"),
         QStringLiteral("Hysteria2"), 4},
        {"tuic", QStringLiteral("tuic://u:p@h:443"), QStringLiteral("TUIC"), 6},
        {"anytls", QStringLiteral("anytls://p@h:443"), QStringLiteral("AnyTLS"), 7},
        {"socks4a", QStringLiteral("socks4a://h:1080"), QStringLiteral("SOCKS"), 8},
        {"socks5", QStringLiteral("socks5://h:1080"), QStringLiteral("SOCKS"), 8},
        {"https", QStringLiteral("https://u:p@h:8443"), QStringLiteral("HTTP"), 9},
        {"ssh", QStringLiteral("ssh://u@h:22"), QStringLiteral("SSH"), 10},
        {"amneziawg", QStringLiteral("amneziawg://k@h:51820"), QStringLiteral("WireGuard"), 11},
        {"wg", QStringLiteral("wg://k@h:51820"), QStringLiteral("WireGuard"), 11},
        {"openvpn", QStringLiteral("openvpn://abc"), QStringLiteral("OpenVPN"), 12},
        {"dns", QStringLiteral("dns://1.1.1.1"), QStringLiteral("DNS"), 13},
        {"dnst", QStringLiteral("dnst://t.example"), QStringLiteral("DNSTT"), 14},
        {"unknown scheme", QStringLiteral("gopher://h"), other, 99},
        {"starts with the separator", QStringLiteral("://vless"), other, 99},
        {"no separator", QStringLiteral("vless:id@h"), other, 99},
    };
    for (const ProtocolCase& c : cases) {
        const ProtocolLabel p = protocolOf(c.link, other);
        EXPECT_EQ(p.label, c.label) << c.name;
        EXPECT_EQ(p.order, c.order) << c.name;
    }
}

TEST(ProtocolOf, CachedSchemesStillAnswerWithTheCallersWordAndHysteriaIsDecidedPerLink) {
    EXPECT_EQ(protocolOf(QStringLiteral("foo://a")).label, QString()) << "nothing given: empty";
    EXPECT_EQ(protocolOf(QStringLiteral("foo://a"), QStringLiteral("Andere")).label, QStringLiteral("Andere"))
        << "the cached empty label gives way to the caller's word";
    // Past the bound the cache is cleared; every answer stays right across the clearing.
    for (int i = 0; i < 250; ++i) {
        const ProtocolLabel p = protocolOf(QStringLiteral("x%1://h").arg(i));
        ASSERT_EQ(p.order, 99) << i;
        ASSERT_EQ(protocolOf(QStringLiteral("vless://id@h:1")).order, 0) << i;
    }
    EXPECT_EQ(protocolOf(QStringLiteral("hysteria://h:1?auth=a")).order, 5);
    EXPECT_EQ(protocolOf(QStringLiteral("hysteria://h:1")).order, 4) << "the first answer was not remembered";
}

TEST(PingedConfig, RowsReadLenientlyWhereAllowedAndRefuseWrongTypes) {
    const auto row = PingedConfig::fromJson(json(R"({"remark":null,"uri":"ss://x@h:1","ping":12.9})"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->entry.remark, QString());
    EXPECT_EQ(row->ping, 12);
    EXPECT_FALSE(row->pinging);

    const auto bare = PingedConfig::fromJson(json("{}"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->entry.uri, QString());
    EXPECT_FALSE(bare->ping);

    const auto negative = PingedConfig::fromJson(json(R"({"ping":-3.7})"));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->ping, -3) << "truncated towards zero";
    const auto huge = PingedConfig::fromJson(json(R"({"ping":1e300})"));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->ping, std::numeric_limits<int>::max()) << "held, never overflowed";

    EXPECT_FALSE(PingedConfig::fromJson(json(R"({"ping":"12"})"))) << "a string ping";
    EXPECT_FALSE(PingedConfig::fromJson(json(R"({"uri":5})"))) << "a number uri";
    EXPECT_FALSE(PingedConfig::fromJson(json(R"({"remark":true})"))) << "a boolean remark";

    PingedConfig measured{{QStringLiteral("A"), QStringLiteral("vless://a")}, 40, true};
    EXPECT_EQ(measured.toJson().dump(), R"({"remark":"A","uri":"vless://a","ping":40})")
        << "pinging is not stored";
    measured.ping.reset();
    EXPECT_EQ(measured.toJson().dump(), R"({"remark":"A","uri":"vless://a","ping":null})");
}

TEST(ConfigGroup, WritesEveryKeyInOrderAndReadsItBack) {
    ConfigGroup g;
    g.id = QStringLiteral("sub_1");
    g.name = QStringLiteral("Fast");
    g.configs = {PingedConfig{{QStringLiteral("A"), QStringLiteral("vless://a")}, 40, false}};
    EXPECT_EQ(g.toJson().dump(),
              R"({"id":"sub_1","name":"Fast","subtitle":null,"usedFraction":null,"remainingLabel":null,)"
              R"("kind":"customSub","endedReason":null,"announce":null,"endsSoon":false,)"
              R"("configs":[{"remark":"A","uri":"vless://a","ping":40}]})");

    g.subtitle = QStringLiteral("3 days");
    g.usedFraction = 0.25;
    g.remainingLabel = QStringLiteral("7.5 GB");
    g.kind = GroupKind::imported;
    g.endedReason = QStringLiteral("quota");
    g.announce = QStringLiteral("Hello");
    g.endsSoon = true;
    const auto back = ConfigGroup::fromJson(g.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toJson().dump(), g.toJson().dump());
}

struct GroupReadCase {
    std::string name;
    const char* json;
    bool reads;
};

TEST(ConfigGroup, ReadsUnknownKindsAsSubscriptionsAndRefusesWrongTypes) {
    const auto odd =
        ConfigGroup::fromJson(json(R"({"usedFraction":null,"kind":"premium","configs":[1,{"uri":"a"}]})"));
    ASSERT_TRUE(odd);
    EXPECT_FALSE(odd->usedFraction);
    EXPECT_EQ(odd->kind, GroupKind::customSub);
    ASSERT_EQ(odd->configs.size(), 1u) << "a row that is no object is skipped";
    EXPECT_EQ(odd->id, QString());

    const GroupReadCase cases[] = {
        {"endsSoon as a string is false, not an error", R"({"endsSoon":"true"})", true},
        {"kind as a number is customSub", R"({"kind":3})", true},
        {"a whole usedFraction", R"({"usedFraction":1})", true},
        {"usedFraction as a string", R"({"usedFraction":"0.5"})", false},
        {"a number name", R"({"name":7})", false},
        {"configs as an object", R"({"configs":{}})", false},
        {"a row with a string ping", R"({"configs":[{"ping":"fast"}]})", false},
        {"announce as a list", R"({"announce":["a"]})", false},
    };
    for (const GroupReadCase& c : cases)
        EXPECT_EQ(ConfigGroup::fromJson(json(c.json)).has_value(), c.reads) << c.name;
    const auto soon = ConfigGroup::fromJson(json(R"({"endsSoon":"true"})"));
    EXPECT_FALSE(soon->endsSoon);
}

TEST(ConfigsCache, ReadsTheDocumentSkippingNonObjectsAndFailsWholeOnAWrongType) {
    const auto lists = readConfigsCache(json(
        R"({"groups":[{"id":"sub_a","configs":[{"uri":"vless://a","ping":5}]},"junk"],"imported":[{"uri":"ss://b"},7]})"));
    ASSERT_TRUE(lists);
    ASSERT_EQ(lists->groups.size(), 1u);
    EXPECT_EQ(lists->groups[0].configs[0].ping, 5);
    ASSERT_EQ(lists->imported.size(), 1u);

    const auto notArrays = readConfigsCache(json(R"({"groups":{},"imported":"x"})"));
    ASSERT_TRUE(notArrays);
    EXPECT_TRUE(notArrays->groups.empty());
    EXPECT_TRUE(notArrays->imported.empty());

    EXPECT_FALSE(readConfigsCache(json(R"({"groups":[],"imported":[{"uri":"a","ping":"12"}]})")))
        << "one row with a string ping makes the whole cache unreadable";
    EXPECT_FALSE(readConfigsCache(json(R"({"groups":[{"id":1}]})")));
}

TEST(ConfigsCache, TheDocumentOfAStateReadsBackAndLeavesOutWhatIsNeverStored) {
    ConfigsState state;
    ConfigGroup g;
    g.id = QStringLiteral("sub_x");
    g.configs = {PingedConfig{{QStringLiteral("r"), QStringLiteral("trojan://p@h:1")}, std::nullopt, true}};
    state = state.copyWith({.groups = std::vector<ConfigGroup>{g},
                            .importedConfigs = std::vector<PingedConfig>{PingedConfig{
                                {QStringLiteral("i"), QStringLiteral("ss://i")}, 9, false}},
                            .freeConfigs = std::vector<PingedConfig>{PingedConfig{
                                {QStringLiteral("f"), QStringLiteral("ss://f")}, 1, false}},
                            .sweeping = true,
                            .stalled = QMap<QString, QString>{
                                {QStringLiteral("ss://i"), QStringLiteral("stalled after 3 KB")}}});
    const Json doc = configsCacheDocument(state);
    EXPECT_EQ(doc.size(), 2u) << "groups and imported only";
    const std::string text = doc.dump();
    EXPECT_EQ(text.find("ss://f"), std::string::npos) << "the free list is not stored";
    EXPECT_EQ(text.find("stalled"), std::string::npos);
    const auto back = readConfigsCache(parseJson(QString::fromStdString(text)).value());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->groups[0].toJson().dump(), g.toJson().dump());
    EXPECT_EQ(back->imported[0].ping, 9);
}

TEST(ConfigsCache, OlderCachesMoveTheirImportedGroupsIntoTheImportedListOnlyWhenItIsEmpty) {
    const char* older = R"({"groups":[
        {"id":"sub_a","kind":"customSub","configs":[{"uri":"vless://a"}]},
        {"id":"imp1","kind":"imported","configs":[{"uri":"ss://1"},{"uri":"ss://2"}]},
        {"id":"imp2","kind":"imported","configs":[{"uri":"ss://3"}]}],
        "imported":[]})";
    const CachedLists moved = migrateOlderCache(readConfigsCache(json(older)).value());
    ASSERT_EQ(moved.groups.size(), 1u);
    EXPECT_EQ(moved.groups[0].id, QStringLiteral("sub_a"));
    ASSERT_EQ(moved.imported.size(), 3u);
    EXPECT_EQ(moved.imported[0].entry.uri, QStringLiteral("ss://1"));
    EXPECT_EQ(moved.imported[2].entry.uri, QStringLiteral("ss://3")) << "group by group, in order";

    Json kept = json(older);
    kept["imported"] = Json::array({Json{{"uri", "ss://9"}}});
    const CachedLists same = migrateOlderCache(readConfigsCache(kept).value());
    EXPECT_EQ(same.groups.size(), 3u) << "a non-empty imported list migrates nothing";
    EXPECT_EQ(same.imported.size(), 1u);
}

TEST(ConfigsState, EmptyCountsRowsNotGroupsAndCopyWithKeepsWhatIsNotGiven) {
    ConfigsState s;
    EXPECT_TRUE(s.isEmpty());
    ConfigGroup a;
    a.id = QStringLiteral("sub_a");
    ConfigGroup b;
    b.id = QStringLiteral("sub_b");
    s = s.copyWith({.groups = std::vector<ConfigGroup>{a, b}, .refreshing = true});
    EXPECT_TRUE(s.isEmpty()) << "two groups without rows";
    EXPECT_TRUE(s.refreshing);
    const ConfigsState t = s.copyWith({.cacheLoaded = true});
    EXPECT_TRUE(t.refreshing) << "kept";
    EXPECT_EQ(t.groups.size(), 2u);
    EXPECT_TRUE(t.cacheLoaded);
    const ConfigsState u = t.copyWith({.groups = std::vector<ConfigGroup>{a.withConfigs({PingedConfig{
                                           {QString(), QStringLiteral("ss://x")}, std::nullopt, false}})}});
    EXPECT_FALSE(u.isEmpty());
    EXPECT_EQ(u.groups[0].id, QStringLiteral("sub_a")) << "withConfigs keeps the other fields";
}

}  // namespace
}  // namespace harlix
