#include "features/configs/configs_bench.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace harlix {
namespace {

using test::cacheDoc;
using test::cacheGroup;
using test::cacheRow;
using test::ConfigsBench;
using test::Started;
using test::startTask;
using test::subEntry;
using test::subsDoc;
using test::vlessLink;

// The cache is encoded off the event loop; what lands in the data file must still follow the
// order in which the writes were asked for.
class CacheWrites : public ConfigsBench {
protected:
    void startWithOneGroup() {
        start({{subsKey(), subsDoc({subEntry("a", "A", {a1, a2})})},
               {cacheKey(), cacheDoc({cacheGroup("sub_a", {cacheRow(a1, 10), cacheRow(a2, 20)})}, {})}});
    }
    // The current state with a1's latency set, published at once.
    void setA1(int ms) {
        std::vector<ConfigGroup> groups = controller->current().groups;
        for (PingedConfig& row : groups.at(0).configs)
            if (row.entry.uri == a1) row.ping = ms;
        controller->setState(controller->current().copyWith({.groups = std::move(groups)}));
    }
    std::optional<int> storedA1() {
        const Json doc = Json::parse(storedCache());
        for (const Json& row : doc.at("groups").at(0).at("configs"))
            if (row.at("uri") == toStd(a1))
                return row.at("ping").is_null() ? std::nullopt : std::optional(row.at("ping").get<int>());
        return std::nullopt;
    }

    const QString a1 = vlessLink("198.51.100.1", "A1");
    const QString a2 = vlessLink("198.51.100.2", "A2");
};

TEST_F(CacheWrites, WritesAskedForBackToBackLandInTheirOrderAndEachReportsTheOutcome) {
    startWithOneGroup();
    std::vector<Started<bool>> writes;
    for (int ms : {31, 32, 33}) {
        setA1(ms);
        writes.push_back(startTask(controller->_persistCache()));
    }
    ASSERT_TRUE(waitFor([&] {
        for (const auto& w : writes)
            if (!w.done()) return false;
        return true;
    }));
    for (const auto& w : writes) EXPECT_EQ(*w.value, std::optional<bool>(true));
    EXPECT_EQ(storedA1(), 33);

    // A later write after those have ended replaces them.
    setA1(44);
    EXPECT_TRUE(test::await(controller->_persistCache()));
    EXPECT_EQ(storedA1(), 44);
}

}  // namespace
}  // namespace harlix
