/*
 * Checks how KnownFolders picks its folders from environment variables. The variables come from a
 * map through an injected lookup, so the real environment of the test run plays no part in what
 * the lookup answers.
 */
#include "platform/known_folders.h"

#include <gtest/gtest.h>

#include <map>

using harlix::KnownFolders;

namespace {
// The lookup holds its own copy of the map and so outlives this call. A name not in the map is
// unset (nullopt), while one mapped to "" is set but empty.
KnownFolders withEnv(std::map<std::string, QString> vars) {
    return KnownFolders([vars](const char* name) -> std::optional<QString> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    });
}
}  // namespace

TEST(KnownFolders, DesignVariablesWinOverXdg) {
    auto f = withEnv({{"HOME", "/home/u"},
                      {"APPDATA", "/x/roaming"},
                      {"XDG_DATA_HOME", "/x/data"},
                      {"LOCALAPPDATA", "/x/local"},
                      {"ProgramData", "/x/pd"}});
    EXPECT_EQ(f.roamingAppData(), "/x/roaming");
    EXPECT_EQ(f.localAppData(), "/x/local");
    EXPECT_EQ(f.serviceState(), "/x/pd/Harlix");
    EXPECT_EQ(f.appDataFolder(), "/x/roaming/com.harlix/Harlix");
}

TEST(KnownFolders, LinuxDefaults) {
    auto f = withEnv({{"HOME", "/home/u"}});
    EXPECT_EQ(f.roamingAppData(), "/home/u/.local/share");
    EXPECT_EQ(f.localAppData(), "/home/u/.local/state");
    EXPECT_EQ(f.configHome(), "/home/u/.config");
    EXPECT_EQ(f.temp(), "/tmp");
    EXPECT_EQ(f.serviceState(), "/var/lib/harlix");
    EXPECT_EQ(f.programFiles(), "/opt");
}

TEST(KnownFolders, EmptyVariableCountsAsUnset) {
    // The empty APPDATA is passed over for the next choice, XDG_DATA_HOME, not straight for the
    // default under HOME.
    auto f = withEnv({{"HOME", "/home/u"}, {"APPDATA", ""}, {"XDG_DATA_HOME", "/d"}});
    EXPECT_EQ(f.roamingAppData(), "/d");
}
