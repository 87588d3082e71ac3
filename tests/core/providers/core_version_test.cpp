#include "core/providers/core_version.h"

#include "platform/program_runner.h"
#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace harlix;
using harlix::test::await;
using harlix::test::TempDir;
namespace fs = std::filesystem;

namespace {

void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

// Debian's OpenVPN banner as the program itself prints it, read here without the code under test.
std::string systemOpenVpnBanner() {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen("/usr/sbin/openvpn --version 2>&1", "r"), ::pclose);
    if (!pipe) return {};
    std::array<char, 512> line{};
    while (std::fgets(line.data(), line.size(), pipe.get())) {
        std::string text(line.data());
        if (text.rfind("OpenVPN ", 0) == 0) {
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
                text.pop_back();
            return text;
        }
    }
    return {};
}

QString describe(const QList<CoreVersion>& list) {
    QStringList parts;
    for (const auto& v : list) parts << v.name + u'|' + v.version + u'|' + v.raw;
    return parts.join(QStringLiteral("; "));
}

struct Case {
    const char* name;
    const char* singBox;  // script body, or null for no file
    const char* openVpn;
    QList<CoreVersion> expected;
};

class CoreVersionsTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override { harlix::test::qtApp(); }
    TempDir dir{"harlix-core-versions"};
    ChildProgramRunner runner;
};

const Case kCases[] = {
    {"no engines at all", nullptr, nullptr, {}},
    {"only OpenVPN",
     nullptr,
     "echo 'OpenVPN 2.6.12 x86_64-pc-linux-gnu [SSL (OpenSSL)] [LZO] [EPOLL] built on Nov 11 2024'\n"
     "echo 'library versions: OpenSSL 3.0.15'",
     {{"OpenVPN", "2.6.12",
       "OpenVPN 2.6.12 x86_64-pc-linux-gnu [SSL (OpenSSL)] [LZO] [EPOLL] built on Nov 11 2024"}}},
    {"both, sing-box first",
     "echo 'sing-box version 1.12.4'; echo; echo 'Environment: go1.24.1 linux/amd64'",
     "echo 'OpenVPN 2.5.1 x86_64'",
     {{"sing-box", "1.12.4", "1.12.4"}, {"OpenVPN", "2.5.1", "OpenVPN 2.5.1 x86_64"}}},
    {"a version written on standard error",
     "echo 'sing-box version v1.11.0-beta.3' >&2",
     nullptr,
     {{"sing-box", "1.11.0", "v1.11.0-beta.3"}}},
    {"a version without digits keeps the raw text",
     "echo 'sing-box version unknown'",
     nullptr,
     {{"sing-box", "unknown", "unknown"}}},
    {"output without a version line",
     "echo 'usage: sing-box [command]'; exit 1",
     "echo 'Options error: x'",
     {}},
    {"a banner line inside other output",
     "exit 0",
     "echo 'note: OpenVPN 2.6 here'; echo 'OpenVPN 2.6.3 arm64 [SSL]'; echo 'OpenVPN 9.9.9 later'",
     {{"OpenVPN", "2.6.3", "OpenVPN 2.6.3 arm64 [SSL]"}}},
    {"sing-box that outlives the limit, OpenVPN still asked",
     "sleep 10; echo 'sing-box version 1.0.0'",
     "echo 'OpenVPN 2.6.1 x'",
     {{"OpenVPN", "2.6.1", "OpenVPN 2.6.1 x"}}},
};

TEST_P(CoreVersionsTest, FindsTheEnginesOfTheFolder) {
    const Case& c = GetParam();
    if (c.singBox) writeScript(dir / "sing-box", c.singBox);
    if (c.openVpn) writeScript(dir / "openvpn", c.openVpn);
    CoreVersions versions(runner, QString::fromStdString(dir.path().string()),
                          QString::fromStdString((dir / "no-system-openvpn").string()));
    const QList<CoreVersion> found = await(versions.query());
    EXPECT_EQ(found, c.expected) << describe(found).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, CoreVersionsTest, ::testing::ValuesIn(kCases), [](const auto& row) {
    std::string n = row.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

TEST(CoreVersionsSystem, AsksTheSystemsOpenVpnWhenTheFolderHasNone) {
    harlix::test::qtApp();
    const std::string banner = systemOpenVpnBanner();
    ASSERT_FALSE(banner.empty()) << "Debian's openvpn is needed here";
    const QString raw = QString::fromStdString(banner);
    const QString version =
        QRegularExpression(QStringLiteral("^OpenVPN (\\d+\\.\\d+(?:\\.\\d+)?)")).match(raw).captured(1);
    ASSERT_FALSE(version.isEmpty()) << banner;

    TempDir dir{"harlix-core-versions"};
    ChildProgramRunner runner;
    CoreVersions versions(runner, QString::fromStdString(dir.path().string()),
                          QStringLiteral("/usr/sbin/openvpn"));
    const QList<CoreVersion> found = await(versions.query());
    ASSERT_EQ(found.size(), 1) << describe(found).toStdString();
    EXPECT_EQ(found[0], (CoreVersion{"OpenVPN", version, raw}));
}

}  // namespace
