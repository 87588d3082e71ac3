/*
 * Tests the encrypted key-value store on real files: a main file, a backup with the content before
 * the last save, and damaged files set aside with the suffix .bad. Values live in memory and each
 * write saves them in the background, so a write can fail on disk and still be readable. The tests
 * plant or damage files before a store opens, break protection or renaming midway, then decode the
 * files independently of the store. A restart is played by destroying one store and opening
 * another with the same key. The first must go before the next opens, since an open store locks
 * its files.
 */
#include "core/win_store.h"
#include "core/data_file.h"

#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace harlix;
using harlix::test::await;
using harlix::test::TempDir;
namespace fs = std::filesystem;

namespace {

// Protection that can be switched off, to see what the store does when it fails.
class SwitchableProtection : public DataProtection {
public:
    explicit SwitchableProtection(QString key) : real_(std::move(key)) {}
    ProtectionResult protect(const QByteArray& plain) const override {
        // Only protect fails while broken is set; unprotect goes on working, so the tests can
        // still decode what was saved earlier.
        if (broken) return {std::nullopt, QStringLiteral("protection is off")};
        return real_.protect(plain);
    }
    ProtectionResult unprotect(const QByteArray& blob) const override { return real_.unprotect(blob); }
    bool broken = false;

private:
    UserKeyProtection real_;
};

// Short pauses and a short lock wait, so tests that run into retries or a held store finish
// quickly.
WinStoreTimings fast() {
    WinStoreTimings t;
    t.readPause = std::chrono::milliseconds(1);
    t.renameBase = std::chrono::milliseconds(1);
    t.lockWait = std::chrono::milliseconds(200);
    t.lockPoll = std::chrono::milliseconds(5);
    return t;
}

class WinStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        harlix::test::qtApp();
        // All stores of one test share this object and its key file, which is why a reopened store
        // can read what an earlier one wrote.
        protection =
            std::make_shared<SwitchableProtection>(QString::fromStdString((dir / "key/data.key").string()));
    }
    // Returns the store even when loading went wrong; a test that expects trouble asks loadError
    // or unreadableAtLoad.
    std::unique_ptr<WinStore> open() {
        auto s = std::make_unique<WinStore>(mainFile(), protection, fast());
        await(s->load());
        return s;
    }
    QString mainFile() const { return QString::fromStdString((dir / "data/store.dat").string()); }
    std::string path(const char* suffix = "") const { return (dir / "data/store.dat").string() + suffix; }
    // A missing file reads as empty bytes, so check that it exists where the difference matters.
    QByteArray bytesOf(const std::string& p) const {
        QFile f(QString::fromStdString(p));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Writes past the store, unprotected and replacing what was there. The stream closes within
    // the statement, so the content is on disk on return.
    void put(const std::string& p, const std::string& content) {
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    // Reads a file without going through a store, so it shows what is really on disk and works
    // while a store is open.
    std::optional<StoreEntries> decodeFile(const std::string& p) const {
        auto r = data_file::read(QString::fromStdString(p), *protection, fast());
        return r.entries;
    }

    TempDir dir;
    std::shared_ptr<SwitchableProtection> protection;
};

TEST_F(WinStoreTest, ValuesSurviveARestartProtectedAndOwnerOnly) {
    {
        // The inner scope ends this store and frees its lock before the reopening below.
        auto s = open();
        EXPECT_TRUE(s->fresh());
        EXPECT_TRUE(await(s->write("tolmar_settings", "{\"theme\":\"dark\"}")));
        EXPECT_TRUE(await(s->write("tolmar_token", "tok-SECRET-123")));
        EXPECT_TRUE(await(s->write("tolmar_token", "tok-SECRET-456")));
    }
    auto s = open();
    EXPECT_FALSE(s->fresh());
    EXPECT_EQ(s->read("tolmar_token"), QStringLiteral("tok-SECRET-456"));
    EXPECT_EQ(s->read("tolmar_settings"), QStringLiteral("{\"theme\":\"dark\"}"));

    const QByteArray onDisk = bytesOf(path());
    // A first byte of '{' would mean plain JSON.
    EXPECT_NE(onDisk.front(), '{');
    EXPECT_FALSE(onDisk.contains("SECRET"));
    // Key names are hidden as well as values.
    EXPECT_FALSE(onDisk.contains("tolmar"));
    EXPECT_FALSE(bytesOf(path(".bak")).contains("SECRET"));
    for (const char* suffix : {"", ".bak"}) {
        struct stat st {};
        ASSERT_EQ(::stat(path(suffix).c_str(), &st), 0) << suffix;
        // Read and write for the owner, nothing for group or others; the backup needs this as much
        // as the main file.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
    }
    // The backup holds the content before the last save.
    auto bak = decodeFile(path(".bak"));
    ASSERT_TRUE(bak);
    // The third write saved 456, so the backup is the state after the second one, with 123.
    EXPECT_EQ(bak->value("tolmar_token"), QStringLiteral("tok-SECRET-123"));
}

TEST_F(WinStoreTest, PlainFileIsReadNonStringsDroppedAndNextSaveProtects) {
    // Of six members only a and b are strings; number, list, object and null are dropped, which
    // leaves 2 entries, and 3 after the write of c.
    put(path(), R"({"a":"1","n":5,"l":[1],"o":{},"z":null,"b":"2"})");
    auto s = open();
    EXPECT_EQ(s->entries().size(), 2u);
    EXPECT_EQ(s->read("b"), QStringLiteral("2"));
    EXPECT_FALSE(s->read("n"));
    ASSERT_TRUE(await(s->write("c", "3")));
    EXPECT_NE(bytesOf(path()).front(), '{');
    auto back = decodeFile(path());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 3u);
    EXPECT_FALSE(back->contains("n"));
}

TEST_F(WinStoreTest, DamagedMainWithGoodBackupUsesBackupAndSetsMainAside) {
    {
        auto s = open();
        ASSERT_TRUE(await(s->write("k", "old")));
        // The second save moves the first one's file to the backup, so "old" is what can be
        // recovered.
        ASSERT_TRUE(await(s->write("k", "new")));
    }
    put(path(), "\x01garbage");
    auto s = open();
    EXPECT_EQ(s->read("k"), QStringLiteral("old"));
    // Loading from the backup does not write a new main file; the damaged one is moved to .bad
    // with its bytes unchanged.
    EXPECT_FALSE(fs::exists(path()));
    EXPECT_EQ(bytesOf(path(".bad")), QByteArray("\x01garbage"));
}

TEST_F(WinStoreTest, BothDamagedHoldBackTwoSavesThenSetBothAside) {
    put(path(), "junk-main");
    // An empty backup counts as damaged too, so there is nothing to fall back on.
    put(path(".bak"), "");
    auto s = open();
    EXPECT_TRUE(s->unreadableAtLoad());
    EXPECT_TRUE(s->entries().empty());

    // The first two saves report failure and leave both files untouched, which gives a file that
    // was unreadable for a moment time to come back. The changes stay in memory.
    EXPECT_FALSE(await(s->write("a", "1")));
    EXPECT_FALSE(await(s->write("b", "2")));
    EXPECT_EQ(bytesOf(path()), QByteArray("junk-main"));
    EXPECT_TRUE(fs::exists(path(".bak")));

    EXPECT_TRUE(await(s->write("c", "3")));
    EXPECT_EQ(bytesOf(path(".bad")), QByteArray("junk-main"));
    EXPECT_TRUE(fs::exists(path(".bak.bad")));
    auto saved = decodeFile(path());
    ASSERT_TRUE(saved);
    // The third save carries a and b, held back before, along with c.
    EXPECT_EQ(saved->size(), 3u);
}

TEST_F(WinStoreTest, FileThatComesBackBeforeTheThirdSaveIsMergedUnderMemory) {
    put(path(), "junk");
    auto s = open();
    ASSERT_TRUE(s->unreadableAtLoad());
    EXPECT_FALSE(await(s->write("shared", "memory")));
    // The file becomes readable between the first save and the second, which reads it again.
    // Memory wins for "shared", while "only" is taken over from disk.
    put(path(), R"({"shared":"disk","only":"disk"})");
    EXPECT_TRUE(await(s->write("mine", "1")));
    EXPECT_FALSE(s->unreadableAtLoad());
    EXPECT_EQ(s->read("shared"), QStringLiteral("memory"));
    EXPECT_EQ(s->read("only"), QStringLiteral("disk"));
    // Nothing was lost, so nothing had to be set aside.
    EXPECT_FALSE(fs::exists(path(".bad")));
}

TEST_F(WinStoreTest, FailedProtectionNeverWritesPlainAndRetriesLater) {
    auto s = open();
    ASSERT_TRUE(await(s->write("k", "v1")));
    const QByteArray before = bytesOf(path());
    protection->broken = true;
    // The write fails, yet memory holds the new value and dirty stays set; the file keeps its old
    // bytes rather than receiving plain text.
    EXPECT_FALSE(await(s->write("k", "plain-SECRET")));
    EXPECT_TRUE(s->dirty());
    EXPECT_EQ(s->read("k"), QStringLiteral("plain-SECRET"));
    EXPECT_EQ(bytesOf(path()), before);
    EXPECT_FALSE(fs::exists(path(".tmp")) && bytesOf(path(".tmp")).contains("plain-SECRET"));

    protection->broken = false;
    // Writing any other key saves the whole content, so the failed change to k goes along with it.
    EXPECT_TRUE(await(s->write("other", "x")));
    auto saved = decodeFile(path());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("k"), QStringLiteral("plain-SECRET"));
}

TEST_F(WinStoreTest, RenameThatKeepsFailingFailsTheSaveAndKeepsTheChange) {
    auto s = open();
    ASSERT_TRUE(await(s->write("k", "v1")));
    fs::remove(path(".bak"));
    // The save has to move the main file onto the backup's name; this folder makes that rename
    // fail on each retry.
    fs::create_directories(path(".bak") + "/blocker");  // a non-empty folder cannot be replaced
    EXPECT_FALSE(await(s->write("k", "v2")));
    EXPECT_TRUE(s->dirty());
    fs::remove_all(path(".bak"));
    EXPECT_TRUE(await(s->settled()));  // nothing new to carry: the failed change waits for a write
    EXPECT_TRUE(await(s->write("j", "1")));
    auto saved = decodeFile(path());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("k"), QStringLiteral("v2"));
}

TEST_F(WinStoreTest, BurstOfWritesCostsOneFlushBehindTheRunningOne) {
    auto s = open();
    std::vector<QCoro::Task<bool>> pending;
    // None of the 1000 writes is awaited inside the loop, so they pile up behind the first save.
    // They touch only ten keys, and the last one, i = 999, sets k9.
    for (int i = 0; i < 1000; ++i)
        pending.push_back(s->write(QStringLiteral("k%1").arg(i % 10), QString::number(i)));
    for (auto& t : pending) EXPECT_TRUE(await(std::move(t)));
    // One flush may already be running with early values; a single further one takes all the rest.
    EXPECT_LE(s->flushCount(), 2);
    auto saved = decodeFile(path());
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->value("k9"), QStringLiteral("999"));
}

TEST_F(WinStoreTest, AStoreThatGoesDuringASaveIsLeftAloneWhenTheSaveEnds) {
    auto s = open();
    // Nobody waits for this save (as with a write made in passing); the store goes before it ends.
    s->write(QStringLiteral("k"), QStringLiteral("v"));
    s.reset();
    // The save's steps resume on the loop after the store is gone (ASan tells a use after free).
    QElapsedTimer waited;
    // Runs the event loop for 300 ms so that the orphaned save can finish, then the reopened store
    // must find its value on disk.
    waited.start();
    while (waited.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    auto again = open();
    EXPECT_EQ(again->read(QStringLiteral("k")), QStringLiteral("v"));
}

TEST_F(WinStoreTest, DeletingAnAbsentKeyWritesNothingAndSameValueRewrites) {
    auto s = open();
    ASSERT_TRUE(await(s->write("k", "v")));
    // Counted from here, since the write above has flushed already.
    const int flushes = s->flushCount();
    EXPECT_TRUE(await(s->remove("absent")));
    EXPECT_EQ(s->flushCount(), flushes);
    // An unchanged value is still written, unlike the removal of an absent key, which succeeds
    // without a flush.
    EXPECT_TRUE(await(s->write("k", "v")));
    EXPECT_EQ(s->flushCount(), flushes + 1);
    EXPECT_TRUE(await(s->remove("k")));
    EXPECT_FALSE(decodeFile(path())->contains("k"));
}

TEST_F(WinStoreTest, AdoptKeepsPresentValues) {
    auto s = open();
    ASSERT_TRUE(await(s->write("a", "mine")));
    StoreEntries incoming;
    incoming["a"] = "theirs";
    incoming["b"] = "new";
    // Adopting only fills gaps: a is already present and keeps "mine", b is new and comes in.
    EXPECT_TRUE(await(s->adopt(incoming)));
    EXPECT_EQ(s->read("a"), QStringLiteral("mine"));
    EXPECT_EQ(s->read("b"), QStringLiteral("new"));
}

// The lock is per open file, so a second store in this process stands for a second process.
TEST_F(WinStoreTest, SecondOpenWhileTheFirstHoldsTheStoreFailsAndWritesNothing) {
    auto first = open();
    ASSERT_TRUE(await(first->write("k", "first")));
    EXPECT_TRUE(first->loadError().isEmpty());
    const QByteArray before = bytesOf(path());

    auto second = open();
    EXPECT_EQ(second->loadError(), QStringLiteral("store in use by another process"));
    EXPECT_FALSE(second->read("k"));
    // A store that could not get the lock refuses to save, or it would overwrite the first one's
    // data with its own empty content.
    EXPECT_FALSE(await(second->write("k", "second")));
    EXPECT_EQ(bytesOf(path()), before);

    // Destroying the holder releases the lock, and the next open can both read and write.
    first.reset();
    auto third = open();
    EXPECT_TRUE(third->loadError().isEmpty());
    EXPECT_EQ(third->read("k"), QStringLiteral("first"));
    EXPECT_TRUE(await(third->write("k", "third")));
}

struct PlantCase {
    const char* name;
    // Puts something at the name earlier versions saved through, beside the file target.
    std::function<void(const std::string& at, const std::string& target)> plant;
};

// GoogleTest finds this by name and prints the row's name instead of its raw bytes.
void PrintTo(const PlantCase& c, std::ostream* os) { *os << c.name; }

class SaveTemporary : public WinStoreTest, public ::testing::WithParamInterface<PlantCase> {};

// Every save writes a new file of its own, so what lies at a known name is neither written
// through nor replaced, and no temporary file stays behind.
TEST_P(SaveTemporary, IsAFreshFileEachTime) {
    auto s = open();
    ASSERT_TRUE(await(s->write("k", "v1")));
    const std::string target = (dir / "outside").string();
    put(target, "outside content");
    // Planted after the first save, so the next two saves run with something already at that name.
    GetParam().plant(path(".tmp"), target);
    // symlink_status looks at the link itself, whereas bytesOf follows it and reads the target.
    // Both are needed to tell a replaced link from one that was written through.
    const auto linkState = fs::symlink_status(path(".tmp")).type();
    const QByteArray planted = bytesOf(path(".tmp"));

    ASSERT_TRUE(await(s->write("k", "v2")));
    // Two saves, so that main and backup both come from saves made after the planting: v3 and v2.
    ASSERT_TRUE(await(s->write("k", "v3")));
    EXPECT_EQ(decodeFile(path())->value("k"), QStringLiteral("v3"));
    EXPECT_EQ(decodeFile(path(".bak"))->value("k"), QStringLiteral("v2"));
    EXPECT_EQ(bytesOf(target), QByteArray("outside content"));
    EXPECT_EQ(fs::symlink_status(path(".tmp")).type(), linkState);
    EXPECT_EQ(bytesOf(path(".tmp")), planted);
    // Looks for the prefix of the save's own temporary names; the planted store.dat.tmp has no
    // final dot and does not match.
    for (const auto& e : fs::directory_iterator(dir / "data"))
        EXPECT_EQ(e.path().filename().string().find("store.dat.tmp."), std::string::npos) << e.path();
}

// The row names become part of the test names, where only letters, digits and underscores are
// allowed.
INSTANTIATE_TEST_SUITE_P(Plants, SaveTemporary,
                         ::testing::Values(PlantCase{"file_at_the_old_name",
                                                     [](const std::string& at, const std::string&) {
                                                         std::ofstream(at) << "planted";
                                                     }},
                                           PlantCase{"symlink_at_the_old_name",
                                                     [](const std::string& at, const std::string& target) {
                                                         fs::create_symlink(target, at);
                                                     }}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(WinStoreTest, LeftoversOfACrashedSaveGoAtOpenOthersStay) {
    // Six characters after ".tmp." mark a leftover of the store's own save, which goes at open
    // before any write. The bare .tmp and the longer ending do not fit that form and stay.
    put(path(".tmp.Ab12Cd"), "half a save");
    put(path(".tmp"), "not ours");
    put(path(".tmp.toolongname"), "not ours either");
    auto s = open();
    EXPECT_FALSE(fs::exists(path(".tmp.Ab12Cd")));
    EXPECT_EQ(bytesOf(path(".tmp")), QByteArray("not ours"));
    EXPECT_TRUE(fs::exists(path(".tmp.toolongname")));
}

}  // namespace
