/*
 * Checks how the log of a failed engine start becomes either an error code or one readable line,
 * and how an IPv6 fault on the TUN interface is recognised, taken out of the configuration and
 * remembered in a marker file. Most tests are tables that hand text straight to static functions,
 * and one goes through a real file to show that the same reading results. Two sample failures are
 * shared by the diagnosis and the classification tables, so a change to either text affects both.
 * The marker tests pass their own environment and never touch the user's folders.
 */
#include "vpn_core/runtime/start_diagnosis.h"

#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace harlix {
namespace {

using test::TempDir;

// Carries terminal colour sequences on purpose: the diagnosis has to remove them from the line it
// returns, while the failure tests below have to recognise the text with them still inside.
const QString kV6Fatal = QStringLiteral(
    "\x1b[31mFATAL\x1b[0m[0000] start service: start inbound/tun[tun-in]: configure tun interface: set ipv6 "
    "address: The object already exists.");
// The counterpart without any mention of IPv6: it counts as transient but not as an IPv6 failure.
const QString kTunExists = QStringLiteral(
    "FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: Cannot create a file "
    "when "
    "that file already exists.");

struct DiagnoseCase {
    const char* name;
    QString log;
    // Holds an error code or a log line, and is unset when nothing in the log is recognised.
    std::optional<QString> expected;
};

// The rows also fix the order of the rules: the xhttp log matches the "decode config" rule too,
// yet must give its own code. Rules without a code return the last line with visible text, even
// when another line matched.
TEST(StartDiagnosis, DiagnosesEngineLogs) {
    // 24 characters of prefix and 300 x make 324, so the expected result is the first 240
    // characters followed by an ellipsis.
    const QString longLine = QStringLiteral("ERROR[0000] create tun: ") + QString(300, QLatin1Char('x'));
    const DiagnoseCase cases[] = {
        {"xhttp wins over the config rule",
         "INFO[0000] loading\nFATAL[0000] decode config at run/config.json: outbounds[0].transport: unknown "
         "transport type: xhttp\n",
         QStringLiteral("xhttpUnsupported")},
        {"denied in any letter case",
         "INFO[0000] starting\nFATAL[0000] start service: open \\\\.\\Global\\WintunA: Access Is Denied.\n",
         QStringLiteral("errNeedsAdmin")},
        {"permission denied", "FATAL[0000] start service: open /dev/net/tun: permission denied\n",
         QStringLiteral("errNeedsAdmin")},
        {"tun failure gives its line", "INFO[0000] sing-box starting\r\n" + kTunExists + "\r\n\r\n",
         kTunExists},
        {"colour sequences leave the line", "INFO[0000] x\n" + kV6Fatal + "\n",
         QStringLiteral(
             "FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: set ipv6 "
             "address: The object already exists.")},
        {"config rule gives the last line, not the matching one",
         "FATAL[0000] decode config at config.json: json: cannot unmarshal string into Go value of type "
         "option._Options\nWARN[0000] sing-box exiting\n",
         QStringLiteral("WARN[0000] sing-box exiting")},
        {"a trailing line of colour codes only is skipped",
         "ERROR[0000] legacy wintun.dll missing\n\x1b[0m\x1b[0m  \n",
         QStringLiteral("ERROR[0000] legacy wintun.dll missing")},
        {"a long line is cut", longLine + "\n", longLine.left(240) + QChar(0x2026)},
        {"nothing recognised", "INFO[0000] sing-box started (0.31s)\nWARN[0012] connection reset\n",
         std::nullopt},
        {"empty", "", std::nullopt},
        {"blank", " \r\n\t\n ", std::nullopt},
        {"a match before the last 4000 characters is not seen",
         "FATAL[0000] configure tun interface: failed\n" + QString(4000, QLatin1Char('a')), std::nullopt},
        {"a match inside the last 4000 characters is",
         QString(5000, QLatin1Char('a')) + "\nFATAL[0000] invalid config: route",
         QStringLiteral("FATAL[0000] invalid config: route")},
    };
    // The two window rows sit on either side of the 4000-character limit. In the first, 4000
    // letters after the line break fill the window and push the failure out; in the second, the
    // failure comes after 5000 letters and is still inside it.
    for (const DiagnoseCase& c : cases) {
        EXPECT_EQ(StartDiagnosis::_diagnoseLog(c.log), c.expected) << c.name;
    }
}

// A lone carriage return ends a line just as a line feed does, so "b\rc" is two lines, and the
// spaces after c are trimmed.
TEST(StartDiagnosis, LastMeaningfulLineSplitsAtAnyLineBreakRun) {
    EXPECT_EQ(StartDiagnosis::_lastMeaningfulLine(QStringLiteral("a\r\r\nb\rc  \n\n")), QStringLiteral("c"));
    EXPECT_EQ(StartDiagnosis::_lastMeaningfulLine(QStringLiteral("\n \n")), std::nullopt);
    // The length limit is inclusive: exactly 240 characters come back whole, without an ellipsis.
    EXPECT_EQ(StartDiagnosis::_lastMeaningfulLine(QString(240, QLatin1Char('y'))),
              QString(240, QLatin1Char('y')));
}

// A missing file and a folder in place of the file both read as no diagnosis, so a caller needs no
// check of its own beforehand.
TEST(StartDiagnosis, DiagnosesALogFile) {
    TempDir dir;
    EXPECT_EQ(StartDiagnosis::_diagnoseExit(QString::fromStdString((dir / "missing.log").string())),
              std::nullopt);
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the next line reads it.
    std::ofstream(dir / "core.log") << "INFO[0000] start\r\n" << kTunExists.toStdString() << "\r\n";
    EXPECT_EQ(StartDiagnosis::_diagnoseExit(QString::fromStdString((dir / "core.log").string())), kTunExists);
    EXPECT_EQ(StartDiagnosis::_diagnoseExit(QString::fromStdString(dir.path().string())), std::nullopt);
}

// The two flags are independent: an IPv6 failure may be lasting, and a transient one may have
// nothing to do with IPv6.
struct FailureCase {
    QString text;
    bool v6;
    bool transient;
};

// The word ipv6 alone is not enough, as "ipv6 route added" shows; it has to come with a failure to
// set the address or configure the interface. Letter case does not matter. Access denied while
// configuring the interface is not transient, but a socket forbidden by its access permissions is.
TEST(StartDiagnosis, TellsTheTwoTunFailureKinds) {
    const FailureCase cases[] = {
        {kV6Fatal, true, true},
        {QStringLiteral("ERROR set IPv6 address: element not found"), true, false},
        {QStringLiteral("FATAL configure TUN interface: IPv6 is disabled"), true, true},
        {kTunExists, false, true},
        {QStringLiteral(
             "listen tcp 127.0.0.1:19090: Only one usage of each socket address is normally permitted."),
         false, true},
        {QStringLiteral(
             "bind: An attempt was made to access a socket in a way Forbidden by its access permissions."),
         false, true},
        {QStringLiteral("configure tun interface: Access is denied."), false, false},
        {QStringLiteral("ipv6 route added"), false, false},
        {QStringLiteral("errTunAdapterFailed"), false, false},
        {QString(), false, false},
    };
    for (const FailureCase& c : cases) {
        EXPECT_EQ(StartDiagnosis::isV6TunFailure(c.text), c.v6) << c.text.toStdString();
        EXPECT_EQ(StartDiagnosis::isTransientTunFailure(c.text), c.transient) << c.text.toStdString();
    }
}

struct StripCase {
    const char* name;
    QString config;
    // Compared as text, so key order and compact spacing are part of what is checked.
    QString expected;
};

// Only items in the address list of a tun inbound are judged, and a colon in an item's text marks
// it as IPv6: 7 stays, while {"a":"b:c"} goes. An address given as a plain string is left alone,
// and input that is not a JSON object comes back as it was.
TEST(StartDiagnosis, StripsIpv6FromTheTunInbound) {
    const StripCase cases[] = {
        {"v4 kept, v6 and inet6_address dropped, order kept",
         R"({"log":{"level":"info"},"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30","fdfe:dcba:9876::1/126"],"inet6_address":"fdfe::1/126","auto_route":true}]})",
         R"({"log":{"level":"info"},"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30"],"auto_route":true}]})"},
        {"other inbounds untouched",
         R"({"inbounds":[{"type":"mixed","listen":"::1","address":["::1"]},{"type":"tun","address":"fd00::1/126"}]})",
         R"({"inbounds":[{"type":"mixed","listen":"::1","address":["::1"]},{"type":"tun","address":"fd00::1/126"}]})"},
        {"non-text items judged by their text form",
         R"({"inbounds":[{"type":"tun","address":[7,{"a":"b:c"}]}]})",
         R"({"inbounds":[{"type":"tun","address":[7]}]})"},
        {"no inbounds: re-encoded compactly", "{ \"route\" : { } }", R"({"route":{}})"},
        {"not an object", R"(["inbounds"])", R"(["inbounds"])"},
        {"not JSON", "{inbounds", "{inbounds"},
    };
    for (const StripCase& c : cases) {
        EXPECT_EQ(StartDiagnosis::stripTunV6(c.config), c.expected) << c.name;
    }
}

struct MarkerCase {
    const char* name;
    // An initializer_list does not own its elements. They live as long as the local table does, so
    // a row must not be copied out of the test.
    std::initializer_list<std::pair<const char*, const char*>> env;
    std::optional<QString> expected;
};

// LOCALAPPDATA wins over APPDATA, and both APPDATA and XDG_STATE_HOME win over HOME, which alone
// gets .local/state added. With none of them set there is no path.
TEST(StartDiagnosis, NamesTheMarkerFromTheEnvironment) {
    const MarkerCase cases[] = {
        {"local first",
         {{"LOCALAPPDATA", "/l"}, {"APPDATA", "/r"}, {"HOME", "/h"}},
         QStringLiteral("/l/Harlix/tun_no_v6")},
        {"roaming without local", {{"APPDATA", "/r"}, {"HOME", "/h"}}, QStringLiteral("/r/Harlix/tun_no_v6")},
        {"empty local counts as unset",
         {{"LOCALAPPDATA", ""}, {"APPDATA", "/r"}},
         QStringLiteral("/r/Harlix/tun_no_v6")},
        {"state home", {{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}}, QStringLiteral("/s/Harlix/tun_no_v6")},
        {"home", {{"HOME", "/h"}}, QStringLiteral("/h/.local/state/Harlix/tun_no_v6")},
        {"nothing", {}, std::nullopt},
    };
    for (const MarkerCase& c : cases) {
        // Starts out empty, so the HOME of the machine running the test cannot slip into a row.
        QProcessEnvironment env;
        for (const auto& [name, value] : c.env)
            env.insert(QString::fromLatin1(name), QString::fromLatin1(value));
        EXPECT_EQ(StartDiagnosis::markerPath(env), c.expected) << c.name;
    }
}

TEST(StartDiagnosis, WritesTheMarkerAndItsFolder) {
    TempDir dir;
    QProcessEnvironment env;
    env.insert(QStringLiteral("LOCALAPPDATA"), QString::fromStdString((dir / "local").string()));
    // Neither "local" nor the Harlix folder in it exists yet; writeMarker has to create both.
    EXPECT_FALSE(StartDiagnosis::_tunNoV6(env));
    StartDiagnosis::writeMarker(env);
    EXPECT_TRUE(StartDiagnosis::_tunNoV6(env));
    QFile marker(*StartDiagnosis::markerPath(env));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), QByteArray("1"));

    // A folder that cannot be made (a file in its place) is ignored.
    std::ofstream(dir / "file") << "x";
    // LOCALAPPDATA names a regular file here, so no folder can be created below it. writeMarker
    // must return quietly and the marker must go on reading as absent.
    QProcessEnvironment blocked;
    blocked.insert(QStringLiteral("LOCALAPPDATA"), QString::fromStdString((dir / "file").string()));
    StartDiagnosis::writeMarker(blocked);
    EXPECT_FALSE(StartDiagnosis::_tunNoV6(blocked));
    EXPECT_FALSE(StartDiagnosis::_tunNoV6(QProcessEnvironment()));
}

}  // namespace
}  // namespace harlix
