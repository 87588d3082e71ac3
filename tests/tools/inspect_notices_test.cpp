// harlix-inspect notices: the queue on the environment's store, replies from files or from the
// fake backend.
#include "data/models/json.h"
#include "features/announcement/whats_new.h"
#include "support/fake_backend.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace harlix {
namespace {

namespace t = harlix::test;

const char* const kRelease =
    R"({"ok":true,"version":"1.4.6","files":{"Harlix-Setup-x64.exe":{"url":"https://dl.test/harlix/1.4.6/Harlix-Setup-x64.exe"}}})";
const char* const kDismissible =
    R"({"announcement":{"id":"n1","title":"<b>x</b><img src=\"https://evil.test/p.png\">","body":"Read me","buttonLabel":"Go","buttonUrl":"https://example.com/news"}})";
const char* const kStays =
    R"({"announcement":{"id":"n2","title":"Must read","buttonLabel":"Go","buttonUrl":"https://example.com/x","dismissible":false}})";
const char* const kDeadLink =
    R"json({"announcement":{"id":"n3","title":"Must read","buttonLabel":"Go","buttonUrl":"javascript:alert(1)","dismissible":false}})json";
constexpr long long kNow = 1767225600000;

struct NoticesRun {
    int code = -1;
    std::vector<Json> lines;
    std::string raw;
    Json step(const char* name) const {
        for (const Json& l : lines)
            if (l.value("step", "") == name) return l;
        return Json();
    }
};

class InspectNoticesTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::ofstream(dir_ / "builtin.json")
            << Json{{"downloadHost", "dl.test"}, {"defaultBackendOrigin", "https://127.0.0.1:1"}}.dump();
        env_.push_back(std::make_unique<t::ScopedEnv>("HARLIX_BUILTIN", (dir_ / "builtin.json").string()));
        env_.push_back(std::make_unique<t::ScopedEnv>("APPDATA", (dir_ / "roaming").string()));
        env_.push_back(std::make_unique<t::ScopedEnv>("XDG_CONFIG_HOME", (dir_ / "config").string()));
        env_.push_back(std::make_unique<t::ScopedEnv>("XDG_DATA_HOME", (dir_ / "xdg").string()));
        put("release.json", kRelease);
    }
    std::string put(const std::string& name, const std::string& body) {
        std::ofstream(dir_ / name) << body;
        return (dir_ / name).string();
    }
    NoticesRun notices(std::vector<std::string> args) {
        args.insert(args.begin(), {(t::binaryDir() / "bin" / "harlix-inspect").string(), "notices"});
        const t::RunResult r = t::runProgram(args);
        NoticesRun run{r.code, {}, r.output + r.errors};
        std::size_t start = 0;
        while (start < r.output.size()) {
            const std::size_t end = r.output.find('\n', start);
            const std::string line = r.output.substr(start, end - start);
            if (!line.empty()) run.lines.push_back(Json::parse(line, nullptr, false));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return run;
    }
    NoticesRun withFiles(const std::string& announcement, std::vector<std::string> more) {
        std::vector<std::string> args{"--now",          std::to_string(kNow),
                                      "--release",      (dir_ / "release.json").string(),
                                      "--announcement", put("announcement.json", announcement)};
        args.insert(args.end(), more.begin(), more.end());
        return notices(args);
    }

    t::TempDir dir_{"harlix-inspect-notices"};
    std::vector<std::unique_ptr<t::ScopedEnv>> env_;
};

TEST_F(InspectNoticesTest, LinesAreTheReleasesNotesInTheLanguage) {
    for (const auto& [version, language] : std::vector<std::pair<std::string, std::string>>{
             {"1.4.0", "de"}, {"1.4.5", "fa"}, {"1.4.4", "en"}}) {
        const t::RunResult r = t::runProgram(
            {(t::binaryDir() / "bin" / "harlix-inspect").string(), "notices", "lines", version, language});
        ASSERT_EQ(r.code, 0) << r.errors;
        Json expected = Json::array();
        for (const QString& l :
             WhatsNew::whatsNewLines(QString::fromStdString(version), QString::fromStdString(language)))
            expected.push_back(l.toStdString());
        EXPECT_EQ(Json::parse(r.output), expected) << version << " " << language;
    }
}

TEST_F(InspectNoticesTest, AFirstRunThenAnUpdatedOneOnTheSameStore) {
    const NoticesRun first = withFiles(kDismissible, {"--running", "1.4.3", "--update", "update"});
    ASSERT_EQ(first.code, 0) << first.raw;
    ASSERT_EQ(first.lines.size(), 3u) << first.raw;
    const Json a = first.step("announcement");
    EXPECT_EQ(a["shown"], true) << first.raw;
    // Markup in the backend's text is text.
    EXPECT_EQ(a["title"], "<b>x</b><img src=\"https://evil.test/p.png\">");
    EXPECT_EQ(a["buttons"], Json::parse(R"(["Go","Close"])"));
    EXPECT_EQ(a["closeBy"], "icon");
    EXPECT_EQ(a["opened"], nullptr);
    EXPECT_EQ(first.step("whatsNew"), Json::parse(R"({"t":)" + first.step("whatsNew")["t"].dump() +
                                                  R"(,"step":"whatsNew","shown":false})"))
        << "a fresh installation";
    const Json u = first.step("update");
    EXPECT_EQ(u["title"], "Version 1.4.6 is out");
    EXPECT_EQ(u["line"], "1.4.3 → 1.4.6");
    EXPECT_EQ(u["buttons"], Json::parse(R"(["Update","Later"])"));
    EXPECT_EQ(u["opened"], "https://dl.test/harlix/1.4.6/");
    EXPECT_GE(first.step("whatsNew")["t"].get<long long>() - a["t"].get<long long>(), 600);

    // The app updated to 1.4.5 an hour later: its notes, and the update page not again.
    const NoticesRun second =
        notices({"--now", std::to_string(kNow + 3600000), "--release", (dir_ / "release.json").string(),
                 "--announcement", put("none.json", R"({"announcement":null})"), "--running", "1.4.5",
                 "--language", "fa"});
    ASSERT_EQ(second.code, 0) << second.raw;
    EXPECT_EQ(second.step("announcement")["shown"], false);
    const Json w = second.step("whatsNew");
    ASSERT_EQ(w["shown"], true) << second.raw;
    Json expected = Json::array();
    for (const QString& l : WhatsNew::whatsNewLines("1.4.5", "fa")) expected.push_back(l.toStdString());
    EXPECT_EQ(w["lines"], expected);
    EXPECT_EQ(w["buttons"], Json::parse(R"(["باشه"])"));
    EXPECT_EQ(second.step("update")["shown"], false) << second.raw;
}

TEST_F(InspectNoticesTest, TheActionAndItsQuestion) {
    struct Case {
        const char* name;
        const char* announcement;
        const char* action;
        Json buttons;
        Json closeBy;
        Json opened;
    };
    const Case cases[] = {
        {"dismissible, open", kDismissible, "open", Json::parse(R"(["Go","Close"])"), "action",
         "https://example.com/news"},
        {"dismissible, cancel", kDismissible, "cancel", Json::parse(R"(["Go","Close"])"), "icon", nullptr},
        {"not dismissible, open: the dialog stays", kStays, "open", Json::parse(R"(["Go"])"), nullptr,
         "https://example.com/x"},
        {"not dismissible, no action: no way out", kStays, "none", Json::parse(R"(["Go"])"), nullptr,
         nullptr},
        {"not dismissible, a dead link: OK instead", kDeadLink, "open", Json::parse(R"(["OK"])"), "button",
         nullptr},
    };
    for (const Case& c : cases) {
        const NoticesRun run = withFiles(c.announcement, {"--action", c.action, "--update", "back"});
        ASSERT_EQ(run.code, 0) << c.name << run.raw;
        const Json a = run.step("announcement");
        EXPECT_EQ(a["buttons"], c.buttons) << c.name;
        EXPECT_EQ(a["closeBy"], c.closeBy) << c.name;
        EXPECT_EQ(a["opened"], c.opened) << c.name;
    }
    // "back" on the update page opens nothing, and the record keeps it quiet for a day.
    const NoticesRun again = withFiles(kDismissible, {"--update", "update"});
    EXPECT_EQ(again.step("update")["shown"], false) << again.raw;
}

TEST_F(InspectNoticesTest, BothRepliesFromTheFakeBackend) {
    const std::string site = std::string(R"(
        location = /api/announcement { default_type application/json; return 200 ')") +
                             kStays + R"('; }
        location = /api/apps/harlix { default_type application/json; return 200 ')" +
                             kRelease + R"('; }
    )";
    t::FakeBackend::Options options;
    options.sites.push_back({"127.0.0.2", 443, {}, site});
    t::FakeBackend backend(std::move(options));
    ASSERT_TRUE(backend.ok()) << backend.error();
    std::ofstream(dir_ / "builtin.json")
        << Json{{"downloadHost", "dl.test"}, {"defaultBackendOrigin", backend.origin(0)}}.dump();
    t::ScopedEnv ca("HARLIX_EXTRA_CA", backend.caFile().string());

    const NoticesRun run = notices({"--now", std::to_string(kNow), "--action", "open", "--update", "update"});
    ASSERT_EQ(run.code, 0) << run.raw;
    EXPECT_EQ(run.step("announcement")["title"], "Must read") << run.raw;
    EXPECT_EQ(run.step("announcement")["opened"], "https://example.com/x");
    EXPECT_EQ(run.step("update")["opened"], "https://dl.test/harlix/1.4.6/") << run.raw;
    bool askedWithVersion = false;
    for (const auto& r : backend.requests(0))
        if (r.uri.rfind("/api/announcement?v=1.4.5&platform=windows", 0) == 0) askedWithVersion = true;
    EXPECT_TRUE(askedWithVersion);
}

}  // namespace
}  // namespace harlix
