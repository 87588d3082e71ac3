// The backup through harlix-inspect: exported from one data file, restored into another, and put
// on a real X clipboard under Xvfb, read back with xclip.
#include "data/models/json.h"
#include "support/child_program.h"
#include "support/net_namespace.h"
#include "support/poll.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

std::string inspectPath() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

// The three links differ in protocol and host, so in the merge below none can be taken for a copy
// of another.
const char* kVless =
    "vless://"
    "11111111-2222-3333-4444-555555555555@de.example.com:443?security=tls&sni=de.example.com&type=ws#DE";
const char* kTrojan = "trojan://secret@fr.example.com:443#FR";
const char* kSocks = "socks5://198.51.100.20:1080#S";

// One installation's data file: every run of the tool inside `use()` reads and writes it.
class Installation {
public:
    // The variables are set for this one call and put back on return, so two installations can
    // take turns in the same test without seeing each other's data.
    test::RunResult run(std::vector<std::string> args, const std::string& input = {}) {
        test::ScopedEnv a{"APPDATA", (dir_ / "roaming").string()};
        test::ScopedEnv c{"XDG_CONFIG_HOME", (dir_ / "config").string()};
        test::ScopedEnv d{"XDG_DATA_HOME", (dir_ / "xdg").string()};
        args.insert(args.begin(), inspectPath());
        return test::runProgram(args, input);
    }
    // ASSERT returns from this helper alone; the test is marked as failed but carries on after the
    // call.
    void set(const std::string& key, const Json& value) {
        const test::RunResult r = run({"store", "set", key, value.dump()});
        ASSERT_EQ(r.code, 0) << r.errors;
    }
    std::string exported() {
        const test::RunResult r = run({"backup", "export"});
        EXPECT_EQ(r.code, 0) << r.errors;
        return r.output;
    }
    const test::TempDir& dir() const { return dir_; }

private:
    test::TempDir dir_;
};

// The id doubles as the remark, and the date is fixed, so two configs made here differ just in
// what the test passes in.
Json config(const std::string& id, const std::string& uri, const std::string& group = "") {
    return Json{
        {"id", id}, {"remark", id}, {"uri", uri}, {"addedAt", "2026-05-01T10:00:00.000"}, {"groupId", group}};
}
Json sub(const std::string& id, const std::string& url) {
    return Json{
        {"id", id}, {"name", id}, {"url", url}, {"configUris", Json::array({kTrojan})}, {"userNamed", true}};
}

TEST(InspectBackup, AnotherInstallationTakesWhatIsNewOnce) {
    // Sets up clashes of two kinds against the second installation: config id c1 is used there for
    // another link, and subscription id a is used there for the address that b has here.
    Installation from;
    from.set(
        "tolmar_imported_configs",
        Json{{"items", Json::array({config("c1", kVless, "g1"), config("c2", kTrojan)})},
             {"groups", Json::array({Json{
                            {"id", "g1"}, {"name", "Work"}, {"createdAt", "2026-05-01T10:00:00.000"}}})}});
    from.set(
        "tolmar_subscriptions",
        Json{{"items", Json::array({sub("a", "https://a.example/s"), sub("b", "https://b.example/s")})}});
    ASSERT_EQ(from.run({"settings", "set", "accent", "\"rose\""}).code, 0);
    const std::string text = from.exported();
    const Json doc = Json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << text;
    EXPECT_EQ(doc["app"], "quindle");
    EXPECT_FALSE(doc["settings"].contains("backendOrigin"));

    Installation to;
    to.set("tolmar_imported_configs",
           Json{{"items", Json::array({config("c1", kSocks)})}, {"groups", Json::array()}});
    to.set("tolmar_subscriptions", Json{{"items", Json::array({sub("a", "https://b.example/s")})}});

    const test::RunResult first = to.run({"backup", "restore"}, text);
    ASSERT_EQ(first.code, 0) << first.errors;
    // Both configs are new by their links, although c1 is taken as an id. Of the subscriptions one
    // is new: the address of b is already there under another id.
    EXPECT_EQ(Json::parse(first.output), (Json{{"configsAdded", 2}, {"subscriptionsAdded", 1}}));
    const test::RunResult second = to.run({"backup", "restore"}, text);
    ASSERT_EQ(second.code, 0) << second.errors;
    // The second restore adds nothing, even though the first gave c1 a new id, so a match by id
    // alone would not have found it. Links and addresses decide what is already present.
    EXPECT_EQ(Json::parse(second.output), (Json{{"configsAdded", 0}, {"subscriptionsAdded", 0}}));

    const Json merged = Json::parse(to.exported());
    std::vector<std::string> links, ids, urls;
    for (const Json& c : merged["imported"]) {
        links.push_back(c["uri"]);
        ids.push_back(c["id"]);
    }
    // The restored entries come before the one that was there, in the order of the backup.
    EXPECT_EQ(links, (std::vector<std::string>{kVless, kTrojan, kSocks}));
    EXPECT_NE(ids[0], "c1") << "the clashing id was replaced";
    // The config keeps its group although its own id was replaced, and the group itself came along
    // with it.
    EXPECT_EQ(merged["imported"][0]["groupId"], "g1");
    EXPECT_EQ(merged["importedGroups"].size(), 1u);
    for (const Json& s : merged["subscriptions"]) urls.push_back(s["url"]);
    EXPECT_EQ(urls, (std::vector<std::string>{"https://a.example/s", "https://b.example/s"}));
    EXPECT_NE(merged["subscriptions"][0]["id"], "a");
    EXPECT_EQ(merged["settings"]["accent"], "rose");
}

TEST(InspectBackup, TextsThatAreNoBackupAndFailedRestoresExitOne) {
    Installation to;
    // Valid JSON that is not an object is no backup: the tool prints null. The second text is an
    // object with a setting of the wrong type, so the restore itself fails: nothing on standard
    // output, and the reason on standard error names the settings part.
    const test::RunResult array = to.run({"backup", "restore"}, "[1, 2]");
    EXPECT_EQ(array.code, 1);
    EXPECT_EQ(array.output, "null\n");

    const test::RunResult bad =
        to.run({"backup", "restore"}, R"({"imported": [], "settings": {"mtu": "x"}})");
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.output, "");
    EXPECT_NE(bad.errors.find("restore failed: settings: "), std::string::npos) << bad.errors;
}

// A file that does not exist yet reads as an empty string, so a poll can start before the log has
// been created.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The members are built in the order they are declared, and that order is needed: the display uses
// the directory, and DISPLAY takes its value from the running display. The copier comes last so
// that it is destroyed first, while the display and the directory still exist.
class InspectBackupClipboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.ok()) << "Xvfb did not start";
        install.set("tolmar_imported_configs",
                    Json{{"items", Json::array({config("c1", kVless)})}, {"groups", Json::array()}});
    }
    // Starts `backup copy` and waits until it has put the text there.
    bool startCopy(std::vector<std::string> extra = {}) {
        // The folders are passed through env because the copy keeps running after this function
        // returns, whereas Installation::run() waits for its program to end. On X11 the program
        // that owns the clipboard has to stay alive to hand out the text.
        std::vector<std::string> args = {"env",
                                         "APPDATA=" + (install.dir() / "roaming").string(),
                                         "XDG_CONFIG_HOME=" + (install.dir() / "config").string(),
                                         "XDG_DATA_HOME=" + (install.dir() / "xdg").string(),
                                         inspectPath(),
                                         "backup",
                                         "copy"};
        args.insert(args.end(), extra.begin(), extra.end());
        // The poll also ends if the tool exits, so an early failure does not use up the 20
        // seconds. The last check then turns that exit into false, even if the text had been put
        // there before.
        return copier.start(args, log.string()) &&
               test::pollUntil(
                   [&] { return fileText(log).find("copied\n") != std::string::npos || copier.exited(); },
                   std::chrono::seconds(20)) &&
               !copier.exited();
    }
    // Extra arguments pick a format: -t TARGETS lists the formats on offer, and -t with a name
    // reads that one.
    test::RunResult clip(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"xclip", "-o", "-selection", "clipboard"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::runProgram(args);
    }

    test::TempDir dir;
    test::XvfbDisplay x{dir};
    test::ScopedEnv display{"DISPLAY", x.display()};
    test::ScopedEnv platform{"QT_QPA_PLATFORM", "xcb"};
    Installation install;
    std::filesystem::path log = dir / "copy.log";
    test::ChildProgram copier;
};

TEST_F(InspectBackupClipboard, TheTextIsMarkedSecretAndClearedAfterItsTime) {
    const std::string text = install.exported();
    ASSERT_TRUE(startCopy({"--clear-after", "1500"})) << fileText(log);
    const test::RunResult pasted = clip();
    EXPECT_EQ(pasted.code, 0) << pasted.errors;
    // The export ends its output with a newline that is not part of the copied text, so it is
    // added back before comparing.
    EXPECT_EQ(pasted.output + "\n", text) << "the backup text, unchanged";
    const test::RunResult targets = clip({"-t", "TARGETS"});
    EXPECT_NE(targets.output.find("x-kde-passwordManagerHint"), std::string::npos) << targets.output;
    // Clipboard managers that know this KDE hint leave a text marked secret out of their history.
    EXPECT_EQ(clip({"-t", "x-kde-passwordManagerHint"}).output, "secret");

    // The tool's exit is the signal that the clearing is over, so the clipboard is read after it
    // and not after a fixed sleep.
    EXPECT_TRUE(test::pollUntil([&] { return copier.exited(); }, std::chrono::seconds(20)))
        << "the clipboard is cleared, and the tool ends with it";
    const test::RunResult after = clip();
    EXPECT_EQ(after.output, "") << "nothing is left to paste";
}

TEST_F(InspectBackupClipboard, AnotherCopyIsNeverCleared) {
    ASSERT_TRUE(startCopy()) << fileText(log);
    const std::filesystem::path other = dir / "other.txt";
    std::ofstream(other) << "something else";
    test::ChildProgram holder;
    // With -quiet xclip stays in the foreground and keeps owning the clipboard as this child
    // process; without it, it would move itself to the background.
    ASSERT_TRUE(holder.start({"xclip", "-quiet", "-selection", "clipboard", other.string()},
                             (dir / "xclip.log").string()));
    EXPECT_TRUE(test::pollUntil([&] { return copier.exited(); }, std::chrono::seconds(20)))
        << "the tool sees the clipboard hold another text";
    // Read after the copier has ended, so the other text has outlived the tool's way out, the
    // moment when it could have been cleared.
    EXPECT_EQ(clip().output, "something else");
}

}  // namespace
}  // namespace harlix
