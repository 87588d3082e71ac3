#include "platform/data_protection.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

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
