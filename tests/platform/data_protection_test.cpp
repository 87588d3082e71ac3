#include "platform/data_protection.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

using harlix::UserKeyProtection;
using harlix::test::TempDir;

namespace {
QString keyIn(const TempDir& dir) { return QString::fromStdString((dir / "cfg/harlix/data.key").string()); }
}  // namespace

TEST(UserKeyProtection, RoundTripsAndNeverStartsWithBrace) {
    TempDir dir;
    UserKeyProtection p(keyIn(dir));
    for (const QByteArray& plain : {QByteArray(), QByteArray("{\"a\":\"b\"}"), QByteArray(100000, 'x')}) {
        auto sealed = p.protect(plain);
        ASSERT_TRUE(sealed.bytes) << sealed.error.toStdString();
        EXPECT_NE(sealed.bytes->front(), '{');
        EXPECT_FALSE(sealed.bytes->contains("\"a\":\"b\""));
        auto opened = p.unprotect(*sealed.bytes);
        ASSERT_TRUE(opened.bytes) << opened.error.toStdString();
        EXPECT_EQ(*opened.bytes, plain);
    }
}

TEST(UserKeyProtection, KeyFileIsOwnerOnlyAndReusedByANewInstance) {
    TempDir dir;
    auto sealed = UserKeyProtection(keyIn(dir)).protect("secret");
    ASSERT_TRUE(sealed.bytes);
    struct stat st {};
    ASSERT_EQ(::stat(keyIn(dir).toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((dir / "cfg/harlix").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto opened = UserKeyProtection(keyIn(dir)).unprotect(*sealed.bytes);
    ASSERT_TRUE(opened.bytes);
    EXPECT_EQ(*opened.bytes, "secret");
}

TEST(UserKeyProtection, RefusesOtherKeysTamperingAndJunk) {
    TempDir a, b;
    auto sealed = UserKeyProtection(keyIn(a)).protect("secret");
    ASSERT_TRUE(sealed.bytes);
    UserKeyProtection other(keyIn(b));
    ASSERT_TRUE(other.protect("x").bytes);  // makes b's own key
    EXPECT_FALSE(other.unprotect(*sealed.bytes).bytes);

    QByteArray tampered = *sealed.bytes;
    tampered[tampered.size() - 20] ^= 1;
    EXPECT_FALSE(UserKeyProtection(keyIn(a)).unprotect(tampered).bytes);
    EXPECT_FALSE(UserKeyProtection(keyIn(a)).unprotect({}).bytes);
    EXPECT_FALSE(UserKeyProtection(keyIn(a)).unprotect("HXP1short").bytes);
}

TEST(UserKeyProtection, UnprotectWithoutKeyFileFailsAndMakesNoKey) {
    TempDir dir;
    UserKeyProtection p(keyIn(dir));
    EXPECT_FALSE(p.unprotect(QByteArray("HXP1") + QByteArray(40, 'z')).bytes);
    EXPECT_FALSE(std::filesystem::exists(keyIn(dir).toStdString()));
}

TEST(UserKeyProtection, ProtectFailsWhenTheKeyCannotBeMade) {
    TempDir dir;
    std::ofstream(dir / "blocker") << "file, not a folder";
    UserKeyProtection p(QString::fromStdString((dir / "blocker/harlix/data.key").string()));
    auto sealed = p.protect("x");
    EXPECT_FALSE(sealed.bytes);
    EXPECT_FALSE(sealed.error.isEmpty());
}

namespace {

// Collects the debug console's lines while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() { previous_ = qInstallMessageHandler(&ConsoleCapture::handle); }
    ~ConsoleCapture() {
        qInstallMessageHandler(previous_);
        lines().clear();
    }
    static QStringList& lines() {
        static QStringList collected;
        return collected;
    }

private:
    static void handle(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
    QtMessageHandler previous_;
};

void writeKey(const std::filesystem::path& p) { std::ofstream(p, std::ios::binary) << std::string(32, 'k'); }

struct KeyFileCase {
    const char* name;
    // Puts something at the key's path; returns the fault the key file must be refused with.
    std::function<std::string(const std::filesystem::path& key)> plant;
};

void PrintTo(const KeyFileCase& c, std::ostream* os) { *os << c.name; }

class KeyFileRefusal : public ::testing::TestWithParam<KeyFileCase> {};

// Names and sizes in the folder, links not followed.
std::map<std::string, std::uintmax_t> listing(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out[e.path().filename().string()] = e.is_regular_file() && !e.is_symlink() ? e.file_size() : 0;
    return out;
}

// Neither protecting (which would make a key) nor unprotecting may use, replace or write
// through what is there.
TEST_P(KeyFileRefusal, NamesTheFileAndTheFault) {
    TempDir dir;
    const std::filesystem::path key = dir / "cfg/harlix/data.key";
    std::filesystem::create_directories(key.parent_path());
    const std::string fault = GetParam().plant(key);
    const std::string expected = "key file " + key.string() + " " + fault;
    const auto before = listing(key.parent_path());

    UserKeyProtection p(QString::fromStdString(key.string()));
    const auto sealed = p.protect("secret");
    EXPECT_FALSE(sealed.bytes);
    EXPECT_EQ(sealed.error.toStdString(), expected);
    const auto opened = p.unprotect(QByteArray("HXP1") + QByteArray(40, 'z'));
    EXPECT_FALSE(opened.bytes);
    EXPECT_EQ(opened.error.toStdString(), expected);
    EXPECT_EQ(listing(key.parent_path()), before);
}

std::vector<KeyFileCase> keyFileCases() {
    namespace fs = std::filesystem;
    return {
        {"symlink_to_a_key",
         [](const fs::path& key) {
             writeKey(key.parent_path() / "elsewhere.key");
             fs::create_symlink("elsewhere.key", key);
             return "is a symbolic link";
         }},
        // A new key would otherwise be written through the link to wherever it points.
        {"dangling_symlink",
         [](const fs::path& key) {
             fs::create_symlink(key.parent_path() / "made-through-the-link", key);
             return "is a symbolic link";
         }},
        {"owned_by_another_user",
         [](const fs::path& key) {
             writeKey(key);
             ::chmod(key.c_str(), 0600);
             if (::chown(key.c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown: " << std::strerror(errno);
             return "is owned by another user (uid 65534)";
         }},
        {"directory",
         [](const fs::path& key) {
             fs::create_directory(key);
             return "is not a regular file";
         }},
        // Opening a FIFO for reading would wait for a writer without end.
        {"fifo",
         [](const fs::path& key) {
             ::mkfifo(key.c_str(), 0600);
             return "is not a regular file";
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Plants, KeyFileRefusal, ::testing::ValuesIn(keyFileCases()),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(UserKeyProtection, OwnKeyFileOpenToOthersIsMadeOwnerOnlyWithAWarning) {
    TempDir dir;
    const QString key = keyIn(dir);
    const auto sealed = UserKeyProtection(key).protect("secret");
    ASSERT_TRUE(sealed.bytes);
    ASSERT_EQ(::chmod(key.toLocal8Bit().constData(), 0644), 0);

    ConsoleCapture console;
    const auto opened = UserKeyProtection(key).unprotect(*sealed.bytes);
    ASSERT_TRUE(opened.bytes) << opened.error.toStdString();
    EXPECT_EQ(*opened.bytes, "secret");
    struct stat st {};
    ASSERT_EQ(::stat(key.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ConsoleCapture::lines(),
              QStringList{"[storage] warning: key file " + key + " had mode 0644; made it owner-only"});
}

}  // namespace
