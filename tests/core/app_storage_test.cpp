/*
 * Exercises AppStorage on a real data file in a temporary folder, from the first start to calls
 * made before loading has ended. The fixture points APPDATA and the XDG variables into that folder
 * before a test creates its storage. Tests of a restart destroy the first AppStorage at the end of
 * a block and make a second, which has to read back what the first saved.
 */
#include "core/app_storage.h"

#include "core/data_file.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <filesystem>
#include <fstream>

using namespace harlix;
using harlix::test::await;
using harlix::test::ScopedEnv;
using harlix::test::TempDir;
namespace fs = std::filesystem;

namespace {

class AppStorageTest : public ::testing::Test {
protected:
    void SetUp() override { harlix::test::qtApp(); }

    // Declared first because the initialisers below build their paths from it.
    TempDir dir;
    ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    std::string storeFile() const { return (dir / "roaming/com.harlix/Harlix/store.dat").string(); }
};

TEST_F(AppStorageTest, FirstStartWritesAnEmptyProtectedFileWithTheKeyElsewhere) {
    AppStorage storage;
    // Waiting for this read also waits for the load, so the file checks below do not run too
    // early.
    EXPECT_FALSE(await(storage.read("anything")));
    ASSERT_TRUE(fs::exists(storeFile()));
    EXPECT_TRUE(fs::exists(dir / "config/harlix/data.key"));
    EXPECT_FALSE(fs::exists(fs::path(storeFile()).parent_path() / "data.key"));
}

TEST_F(AppStorageTest, FirstStartAdoptsTheOldFileStoreWithoutReplacingPresentKeys) {
    fs::create_directories(dir / "xdg/quindle");
    std::ofstream(dir / "xdg/quindle/store.json") << R"({"tolmar_settings":"{}","num":3,"tolmar_token":"t"})";
    {
        AppStorage storage;
        EXPECT_EQ(await(storage.read("tolmar_token")), QStringLiteral("t"));
        // The old store holds the number 3 here, and only its string values can be read back.
        EXPECT_FALSE(await(storage.read("num")));
        EXPECT_TRUE(await(storage.write("tolmar_token", "mine")));
    }
    // Not fresh any more: the old store is not read again.
    AppStorage again;
    // The old file was written with "t" under this key, which must not come back over the saved
    // value.
    EXPECT_EQ(await(again.readToken()), QStringLiteral("mine"));
}

TEST_F(AppStorageTest, ReadJsonGivesObjectsOnly) {
    AppStorage storage;
    ASSERT_TRUE(await(storage.writeJson("obj", Json{{"b", 1}, {"a", 2}})));
    ASSERT_TRUE(await(storage.write("list", "[1,2]")));
    ASSERT_TRUE(await(storage.write("bad", "{nope")));
    auto obj = await(storage.readJson("obj"));
    ASSERT_TRUE(obj);
    // b still stands before a, so the order of keys survives the write and the read.
    EXPECT_EQ(obj->dump(), R"({"b":1,"a":2})");
    // Valid JSON that is no object, text that does not parse and a missing key all give the same
    // empty result.
    EXPECT_FALSE(await(storage.readJson("list")));
    EXPECT_FALSE(await(storage.readJson("bad")));
    EXPECT_FALSE(await(storage.readJson("missing")));
}

TEST_F(AppStorageTest, DeviceIdIsMadeOnceEvenForCallersAtTheSameTime) {
    QString first, second;
    {
        AppStorage storage;
        // Both calls start before either is awaited, so the second cannot rely on an id the first
        // has already returned.
        auto a = storage.deviceId();
        auto b = storage.deviceId();
        first = await(std::move(a));
        second = await(std::move(b));
        EXPECT_EQ(first, second);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(first).hasMatch());
    }
    AppStorage again;
    EXPECT_EQ(await(again.deviceId()), first);
}

TEST_F(AppStorageTest, OperationsBeforeTheLoadEndsWaitForIt) {
    AppStorage storage;
    // Neither call is awaited yet. The read is issued after the write and must see its value, so
    // waiting for the load must also keep the order of calls.
    auto w = storage.write("k", "v");
    auto r = storage.read("k");
    EXPECT_TRUE(await(std::move(w)));
    EXPECT_EQ(await(std::move(r)), QStringLiteral("v"));
}

}  // namespace
