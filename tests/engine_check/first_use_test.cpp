// The definitions are read on first use; threads that all start with a check must all get it.
// Its own program, so that nothing has used the check before.
#include "engine_check/engine_check.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace harlix::engine_check {
namespace {

TEST(EngineCheckFirstUse, ThreadsStartingTogetherAllSeeTheSameDefinitions) {
    const nlohmann::json doc = nlohmann::json::parse(R"({"outbounds":[{"type":"vles","tag":"a"}]})");
    constexpr int kThreads = 8;
    std::vector<std::vector<Problem>> found(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&, i] { found[i] = checkDocument(doc); });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(found[i].size(), 1u) << i;
        EXPECT_EQ(found[i][0].path, "outbounds[0].type") << i;
        EXPECT_EQ(found[i][0].message, "unknown outbound type \"vles\" (did you mean \"vless\"?)") << i;
    }
}

}  // namespace
}  // namespace harlix::engine_check
