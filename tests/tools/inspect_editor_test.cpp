// harlix-inspect editor creds through the built program, on a store in a temporary folder: the
// pre-fill, what each button leaves stored, the errors of a refused save, and the password kept
// out of the output unless asked for.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fstream>
#include <string>
#include <vector>

#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"
#include "vpn_core/parse/openvpn_profile.h"

namespace harlix {
namespace {

std::string tool() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

std::string linkOf(const char* fixture) {
    return OpenVpnProfile::toShareUri(QString::fromStdString(test::fixtureText(fixture)),
                                      QStringLiteral("Office"))
        .toStdString();
}

class InspectEditorCreds : public ::testing::Test {
protected:
    test::RunResult creds(const std::vector<std::string>& args) {
        std::vector<std::string> line = {tool(), "editor", "creds"};
        line.insert(line.end(), args.begin(), args.end());
        return test::runProgram(line);
    }
    test::TempDir dir{"harlix-inspect-editor"};
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv platform{"QT_QPA_PLATFORM", "offscreen"};
};

TEST_F(InspectEditorCreds, StepsOnOneStore) {
    const std::string link = linkOf("openvpn/userpass_tcp.ovpn");
    const std::string inlineLink = linkOf("openvpn/inline_auth.ovpn");
    struct Step {
        const char* name;
        std::vector<std::string> args;
        int code;
        Json expected;
    };
    const Step steps[] = {
        {"nothing known, a refused save shows the user error",
         {link, "--password", "pw", "save"},
         0,
         {{"initial", {{"user", ""}, {"password", nullptr}}},
          {"hasStored", false},
          {"userError", "Enter the username"},
          {"passError", nullptr},
          {"result", false}}},
        {"a line break in the password is refused",
         {link, "--user", "u", "--password", "a\nb", "save"},
         0,
         {{"initial", {{"user", ""}, {"password", nullptr}}},
          {"hasStored", false},
          {"userError", nullptr},
          {"passError", "Must be a single line"},
          {"result", false}}},
        {"clear is not on screen without stored credentials", {link, "clear"}, 2, nullptr},
        {"save stores",
         {link, "--user", "bob", "--password", "hunter2", "save"},
         0,
         {{"initial", {{"user", ""}, {"password", nullptr}}},
          {"hasStored", false},
          {"userError", nullptr},
          {"passError", nullptr},
          {"result", true}}},
        {"stored pre-fills, revealed on request; cancel keeps them",
         {link, "--reveal", "--user", "eve", "cancel"},
         0,
         {{"initial", {{"user", "bob"}, {"password", "hunter2"}}},
          {"hasStored", true},
          {"userError", nullptr},
          {"passError", nullptr},
          {"result", false}}},
        {"clear removes them",
         {link, "clear"},
         0,
         {{"initial", {{"user", "bob"}, {"password", nullptr}}},
          {"hasStored", true},
          {"userError", nullptr},
          {"passError", nullptr},
          {"result", false}}},
        {"gone after clear",
         {link, "cancel"},
         0,
         {{"initial", {{"user", ""}, {"password", nullptr}}},
          {"hasStored", false},
          {"userError", nullptr},
          {"passError", nullptr},
          {"result", false}}},
        {"inline credentials pre-fill without a clear button",
         {inlineLink, "cancel"},
         0,
         {{"initial", {{"user", "alice"}, {"password", nullptr}}},
          {"hasStored", false},
          {"userError", nullptr},
          {"passError", nullptr},
          {"result", false}}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const test::RunResult r = creds(s.args);
        ASSERT_EQ(r.code, s.code) << r.errors;
        if (s.expected.is_null()) continue;
        const auto got = parseJson(QString::fromStdString(r.output));
        ASSERT_TRUE(got) << r.output;
        EXPECT_EQ(*got, s.expected) << r.output;
        EXPECT_EQ(r.output.find("hunter2") != std::string::npos, s.args[1] == "--reveal") << r.output;
    }
}

TEST_F(InspectEditorCreds, UnwritableStoreExitsOne) {
    std::ofstream(dir / "blocked") << "a file where the data folder should be";
    test::ScopedEnv blocked{"APPDATA", (dir / "blocked").string()};
    test::ScopedEnv blockedXdg{"XDG_DATA_HOME", (dir / "blocked").string()};
    const test::RunResult r =
        creds({linkOf("openvpn/userpass_tcp.ovpn"), "--user", "u", "--password", "SECRET-pw", "save"});
    EXPECT_EQ(r.code, 1) << r.errors;
    const auto got = parseJson(QString::fromStdString(r.output));
    ASSERT_TRUE(got) << r.output;
    EXPECT_EQ((*got)["result"], false);
    EXPECT_EQ(r.errors.find("SECRET-pw"), std::string::npos) << r.errors;
}

}  // namespace
}  // namespace harlix
