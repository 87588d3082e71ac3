/*
 * Checks how LiveWgKeys turns the WireGuard private keys in a configuration into short
 * fingerprints, and how it keeps that set in memory and in a file. The tests hand a configuration
 * to store() and then look at the result by two routes: read() on an object, and readAll() on the
 * file itself. An object that has stored a set, or has once read the file, answers from memory. A
 * test that wants the file's content therefore uses a new object, or writes the file before the
 * first successful read.
 */
#include "vpn_core/runtime/live_wg_keys.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/qt_app.h"
#include "support/test_paths.h"

using harlix::LiveWgKeys;
namespace t = harlix::test;

namespace {

// SHA-256 of "abc" and of "other", cut to 24 hex digits.
const QString kAbc = QStringLiteral("ba7816bf8f01cfea414140de");
// Computed by the same recipe the tests expect, since kAbc already pins the hash and the cut with
// a literal.
const QString kOther =
    QString::fromLatin1(QCryptographicHash::hash("other", QCryptographicHash::Sha256).toHex().left(24));

// Binary mode leaves line ends as they are, so sizes count real bytes. A file that cannot be
// opened also gives an empty string, so a check for an empty file has to ask separately whether it
// exists.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The key goes into the JSON text unescaped, so it must not hold quotes, backslashes or control
// characters.
QString wgEndpoint(const char* key) {
    return QStringLiteral(R"({"type":"wireguard","tag":"wg","private_key":"%1","peers":[]})").arg(key);
}

TEST(LiveWgKeys, FingerprintsTheTrimmedKey) {
    EXPECT_EQ(LiveWgKeys::fingerprint(QStringLiteral("abc")), kAbc);
    EXPECT_EQ(LiveWgKeys::fingerprint(QStringLiteral("  abc\t\n")), kAbc);
    EXPECT_EQ(LiveWgKeys::fingerprint(QStringLiteral("abc")).size(), 24);
}

TEST(LiveWgKeys, TakesTheKeysOfWireGuardEndpointsOnly) {
    struct Case {
        const char* name;
        QString config;
        QSet<QString> expected;
    };
    // "abc" and " abc " trim to the same key, so the first row gives one fingerprint. An unusable
    // entry is passed over without ending the search: the key 7 gives nothing, yet the endpoint
    // after it still counts.
    const Case cases[] = {
        {"two endpoints sharing a key",
         QStringLiteral(R"({"endpoints":[%1,%2]})").arg(wgEndpoint("abc"), wgEndpoint(" abc ")),
         {kAbc}},
        {"two keys",
         QStringLiteral(R"({"endpoints":[%1,%2]})").arg(wgEndpoint("abc"), wgEndpoint("other")),
         {kAbc, kOther}},
        {"no endpoints", QStringLiteral(R"({"outbounds":[{"type":"direct","tag":"direct"}]})"), {}},
        {"an empty key", QStringLiteral(R"({"endpoints":[%1]})").arg(wgEndpoint("")), {}},
        {"a key that is not text",
         QStringLiteral(R"({"endpoints":[{"type":"wireguard","private_key":7},%1]})")
             .arg(wgEndpoint("other")),
         {kOther}},
        {"another endpoint type",
         QStringLiteral(R"({"endpoints":[{"type":"tailscale","private_key":"abc"},"x",3]})"),
         {}},
        {"endpoints that are not a list", QStringLiteral(R"({"endpoints":{"type":"wireguard"}})"), {}},
        {"an OpenVPN profile", QStringLiteral("client\ndev tun\nremote vpn.example.com 1194\n"), {}},
        {"a JSON list", QStringLiteral("[1,2]"), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LiveWgKeys::fingerprintsOf(c.config), c.expected) << c.name;
}

TEST(LiveWgKeys, WritesFingerprintsNeverKeysAndALaterProcessReadsThem) {
    t::TempDir dir("live-wg");
    const auto file = dir / "live.txt";
    const QString path = QString::fromStdString(file.string());
    const QString config =
        QStringLiteral(R"({"endpoints":[%1,%2]})").arg(wgEndpoint("abc"), wgEndpoint("other"));

    LiveWgKeys recorder(path);
    t::await(recorder.store(config));
    const std::string written = readAll(file);
    // The digits of kAbc hold no run "abc", so the fingerprint itself does not trip this search.
    EXPECT_EQ(written.find("abc"), std::string::npos) << written;
    // 24 * 2 + 1 = 49 bytes. The length is compared rather than the text because a QSet has no
    // fixed order.
    EXPECT_EQ(written.size(), 24u * 2 + 1) << "two lines, no final line feed: " << written;
    EXPECT_EQ(t::await(recorder.read()), (QSet<QString>{kAbc, kOther}));

    // Another process has not recorded anything: it reads the file (lines trimmed, blanks dropped).
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "  " << kAbc.toStdString() << " \n\n\r\n";
    // The recorder would still answer from its own set, so only a new object shows what the file
    // holds.
    LiveWgKeys later(path);
    EXPECT_EQ(t::await(later.read()), QSet<QString>{kAbc});

    // A configuration without WireGuard empties both.
    t::await(recorder.store(QStringLiteral("client\n")));
    EXPECT_TRUE(t::await(recorder.read()).isEmpty());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(readAll(file), "");
}

TEST(LiveWgKeys, ReadsTheFileAgainUntilItCouldBeRead) {
    t::TempDir dir("live-wg");
    const auto file = dir / "live.txt";
    LiveWgKeys keys(QString::fromStdString(file.string()));
    // The missing file reads as an empty set, but that answer must not be kept, or the fingerprint
    // written next would go unseen.
    EXPECT_TRUE(t::await(keys.read()).isEmpty());
    std::ofstream(file, std::ios::binary) << kOther.toStdString();
    EXPECT_EQ(t::await(keys.read()), QSet<QString>{kOther});
    // Once read, the set is kept.
    std::filesystem::remove(file);
    EXPECT_EQ(t::await(keys.read()), QSet<QString>{kOther});
}

TEST(LiveWgKeys, KeepsTheRecordWhenTheFileCannotBeWritten) {
    t::TempDir dir("live-wg");
    LiveWgKeys keys(QString::fromStdString((dir / "missing" / "live.txt").string()));
    // The folder "missing" does not exist, so no file can be created there; store() must still
    // finish and fill the set in memory.
    t::await(keys.store(QStringLiteral(R"({"endpoints":[%1]})").arg(wgEndpoint("abc"))));
    EXPECT_EQ(t::await(keys.read()), QSet<QString>{kAbc});
}

TEST(LiveWgKeys, ReplacesALinkPlantedAtTheFileRatherThanFollowingIt) {
    t::TempDir dir("live-wg");
    const auto victim = dir / "victim.txt";
    std::ofstream(victim) << "precious";
    const auto file = dir / "live.txt";
    std::filesystem::create_symlink(victim, file);
    LiveWgKeys keys(QString::fromStdString(file.string()));
    t::await(keys.store(QStringLiteral(R"({"endpoints":[%1]})").arg(wgEndpoint("abc"))));
    // Writing through the link would have put the fingerprint here instead.
    EXPECT_EQ(readAll(victim), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    EXPECT_EQ(readAll(file), kAbc.toStdString());
}

TEST(LiveWgKeys, TheProcessRecordLivesInTheTemporaryFolder) {
    t::TempDir dir("live-wg");
    // Set before the first use of the process-wide record, so that its path falls into this test's
    // folder.
    t::ScopedEnv tmp("TMPDIR", dir.path().string());
    EXPECT_EQ(LiveWgKeys::defaultFilePath().toStdString(), (dir / "tolmar_live_wg.txt").string());
    t::await(LiveWgKeys::record(QStringLiteral(R"({"endpoints":[%1]})").arg(wgEndpoint("other"))));
    EXPECT_EQ(readAll(dir / "tolmar_live_wg.txt"), kOther.toStdString());
    // With the file gone, load() can only answer from what record() left in this process.
    std::filesystem::remove(dir / "tolmar_live_wg.txt");
    EXPECT_EQ(t::await(LiveWgKeys::load()), QSet<QString>{kOther});
}

}  // namespace
