// How the two engines are invoked and how their version output reads; checked against the real
// OpenVPN program and the stand-in engine where they are on this machine.
#include "vpn_core/runtime/engine_facts.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QProcess>

using harlix::EngineFacts;

namespace {

// One row serves both version tables. A null raw means the reader must find no version at all;
// short_ is looked at only when raw is set, because the loops move on to the next row before
// reaching it.
struct Case {
    const char* name;
    const char* output;
    const char* raw;     // nullptr: none
    const char* short_;  // when raw is given
};

// The raw text is the word after "sing-box version", with a run of spaces skipped and a leading v
// kept. shortVersion then leaves the digits and dots: "v1.14.0-alpha.2" gives "1.14.0" and
// "1.11-custom" gives "1.11". Text with no digits passes through unchanged.
TEST(EngineFacts, SingBoxVersionOutput) {
    const Case cases[] = {
        {"release banner", "sing-box version 1.12.4\n\nEnvironment: go1.24.6 linux/amd64\n", "1.12.4",
         "1.12.4"},
        {"pre-release with a v", "sing-box version v1.14.0-alpha.2\n", "v1.14.0-alpha.2", "1.14.0"},
        {"two-part version among other text", "warning: x\nsing-box version   1.11-custom\n", "1.11-custom",
         "1.11"},
        {"no digits: the raw text stands", "sing-box version unknown\n", "unknown", "unknown"},
        {"no version word", "sing-box: command not found\n", nullptr, nullptr},
        {"empty output", "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto raw = EngineFacts::singBoxVersionText(QString::fromUtf8(c.output));
        // An assertion, not an expectation: going on after a mismatch would compare a value with a
        // null c.raw.
        ASSERT_EQ(raw.has_value(), c.raw != nullptr) << c.name;
        if (!raw) continue;
        EXPECT_EQ(raw->toStdString(), c.raw) << c.name;
        EXPECT_EQ(EngineFacts::shortVersion(*raw).toStdString(), c.short_) << c.name;
    }
}

// Here the raw text is the whole banner line without its line ending, not just the version word. A
// banner has to begin a line and carry a number, and shortVersion takes the first number, so the
// build hash and date further along do not count.
TEST(EngineFacts, OpenVpnVersionOutput) {
    const Case cases[] = {
        {"banner line with platform words",
         "OpenVPN 2.6.12 [git:v2.6.12/038a94bae57a446c] Windows [SSL (OpenSSL)] [LZO] [AEAD] built on Jul 18 "
         "2024\r\n"
         "library versions: OpenSSL 3.3.1 4 Jun 2024, LZO 2.10\r\n",
         "OpenVPN 2.6.12 [git:v2.6.12/038a94bae57a446c] Windows [SSL (OpenSSL)] [LZO] [AEAD] built on Jul 18 "
         "2024",
         "2.6.12"},
        {"banner not on the first line", "Options error: x\nOpenVPN 2.5.1 x86_64-pc-linux-gnu\n",
         "OpenVPN 2.5.1 x86_64-pc-linux-gnu", "2.5.1"},
        {"OpenVPN without a number is no banner", "OpenVPN Connect\n", nullptr, nullptr},
        {"the word mid-line is no banner", "this is OpenVPN 2.6\n", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto raw = EngineFacts::openVpnVersionText(QString::fromUtf8(c.output));
        ASSERT_EQ(raw.has_value(), c.raw != nullptr) << c.name;
        if (!raw) continue;
        EXPECT_EQ(raw->toStdString(), c.raw) << c.name;
        EXPECT_EQ(EngineFacts::shortVersion(*raw).toStdString(), c.short_) << c.name;
    }
}

// Without a working folder the -D option is left out altogether; it is not passed with an empty
// value.
TEST(EngineFacts, Invocations) {
    EXPECT_EQ(EngineFacts::singBoxRunArgs(QStringLiteral("/tmp/c.json")),
              (QStringList{QStringLiteral("run"), QStringLiteral("-c"), QStringLiteral("/tmp/c.json")}));
    EXPECT_EQ(EngineFacts::singBoxRunArgs(QStringLiteral("c.json"), QStringLiteral("/tmp/w")),
              (QStringList{QStringLiteral("run"), QStringLiteral("-c"), QStringLiteral("c.json"),
                           QStringLiteral("-D"), QStringLiteral("/tmp/w")}));
}

// Output as the callers collect it: standard output, a line feed, standard error.
QString runForOutput(const QString& program, const QStringList& args) {
    // The line feed added between the two streams lets a banner on standard error begin a line of
    // its own, which openVpnVersionText needs. The exit code is not looked at.
    QProcess p;
    p.start(program, args);
    // A program that does not start within 5 s or end within 10 s gives an empty string, which the
    // callers see as output without a version.
    if (!p.waitForStarted(5000) || !p.waitForFinished(10000)) return {};
    return QString::fromUtf8(p.readAllStandardOutput()) + QLatin1Char('\n') +
           QString::fromUtf8(p.readAllStandardError());
}

TEST(EngineFacts, ReadsTheInstalledOpenVpn) {
    const QString program = EngineFacts::openVpnSystemProgram();
    ASSERT_TRUE(QFileInfo(program).isExecutable()) << "openvpn is installed by scripts/setup.sh";
    const auto raw =
        EngineFacts::openVpnVersionText(runForOutput(program, EngineFacts::openVpnVersionArgs()));
    ASSERT_TRUE(raw);
    EXPECT_TRUE(raw->startsWith(QLatin1String("OpenVPN 2."))) << raw->toStdString();
    EXPECT_TRUE(EngineFacts::shortVersion(*raw).startsWith(QLatin1String("2."))) << raw->toStdString();
}

TEST(EngineFacts, ReadsTheStandInEngine) {
    const QString program =
        QString::fromStdString((harlix::test::binaryDir() / "bin" / "singbox-standin").string());
    if (!QFileInfo(program).isExecutable()) GTEST_SKIP() << "the stand-in engine is not built in this tree";
    const auto raw =
        EngineFacts::singBoxVersionText(runForOutput(program, EngineFacts::singBoxVersionArgs()));
    ASSERT_TRUE(raw);
    EXPECT_FALSE(EngineFacts::shortVersion(*raw).isEmpty());
}

}  // namespace
