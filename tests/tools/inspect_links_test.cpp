/*
 * Runs the links command of harlix-inspect as separate processes that meet on one data file and
 * one runtime folder: runs that handle a link themselves, a listener that plays the first
 * instance, and launches that hand links or a connect request to it. The fixture sets the folders
 * in this process's environment, and the children inherit them. A launch may return before the
 * listener has dealt with its link, so the tests poll the listener's log for JSON lines. Where the
 * stored result is checked after that, the listener is stopped first and a new process lists the
 * store.
 */
#include "data/models/json.h"
#include "support/child_program.h"
#include "support/net_namespace.h"
#include "support/poll.h"
#include "support/subscription_server.h"
#include "support/test_paths.h"
#include "support/xvfb_display.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace harlix {
namespace {

using namespace std::chrono_literals;

std::string inspectPath() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

// Has no name of its own; the tests add one as a fragment, such as "#A", to tell their links apart
// in the log.
const std::string kVless = "vless://11111111-2222-3333-4444-555555555555@de.example.com:443?security=tls";

// A file that doesn't exist yet reads as empty text, so the log can be polled from the moment the
// listener is started.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Leaves the characters that a URL never needs to escape and writes every other byte as %XX: ":"
// becomes %3A and a blank %20. It works on bytes, so a letter of two bytes in UTF-8 becomes two
// escapes.
std::string percent(const std::string& text) {
    std::string out;
    // Unsigned, because isalnum() is undefined for the negative values that a plain char can hold.
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the closing zero.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Every run is a start of the app's logic on the same data file and the same runtime folder.
class InspectLinks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(panel.ok()) << panel.error();
        // The runtime folder must exist before the first launch. Its mode is set in a step of its
        // own, since the umask decides what a newly created folder gets.
        std::filesystem::create_directories(dir / "run");
        ::chmod((dir / "run").c_str(), 0700);
    }

    test::RunResult links(std::vector<std::string> args) {
        args.insert(args.begin(), {inspectPath(), "links"});
        return test::runProgram(args);
    }

    // The JSON lines the listener printed so far.
    std::vector<Json> heard() const {
        // Reads the log from its start on each call, so the result holds all lines so far in their
        // order. Lines that don't open with a brace are other log text and are skipped. A last
        // line that is only half written doesn't parse and is left for the next call.
        std::vector<Json> out;
        std::istringstream lines(readAll(dir / "listener.log"));
        for (std::string line; std::getline(lines, line);) {
            if (line.empty() || line[0] != '{') continue;
            Json j = Json::parse(line, nullptr, false);
            if (!j.is_discarded()) out.push_back(j);
        }
        return out;
    }
    // Polls for up to 15 seconds and gives nothing if no line matches. Lines logged before the
    // call count too, and of several matches the last one wins, so a test should wait for
    // something that it hasn't caused before.
    std::optional<Json> waitFor(const std::function<bool(const Json&)>& match) const {
        std::optional<Json> found;
        test::pollUntil(
            [&] {
                for (const Json& j : heard())
                    if (match(j)) found = j;
                return found.has_value();
            },
            15s);
        return found;
    }
    // Compares the full text of the link, so one that was changed on its way to the listener isn't
    // found.
    std::optional<Json> heardLink(const std::string& link) const {
        return waitFor([&](const Json& j) { return j.contains("link") && j["link"] == link; });
    }

    // Returns only once the listener has reported its socket. A launch sent earlier could find no
    // instance and exit with 3.
    void listen(const char* answer) {
        ASSERT_TRUE(listener.start({inspectPath(), "links", "listen", "--answer", answer},
                                   (dir / "listener.log").string()));
        const std::optional<Json> up = waitFor([](const Json& j) { return j.contains("listening"); });
        ASSERT_TRUE(up.has_value()) << readAll(dir / "listener.log");
        // Pins the socket's place below the runtime folder; the test with another user changes the
        // modes along this same path.
        EXPECT_EQ((*up)["listening"], (dir / "run" / "harlix" / "instance").string());
    }

    test::SubscriptionServer panel;
    // Comes before the variables below because their values are built from it. They also keep the
    // runs away from the data and settings of the user who starts the tests.
    test::TempDir dir{"harlix-links"};
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
    test::ScopedEnv xdgData{"XDG_DATA_HOME", (dir / "xdg").string()};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (dir / "run").string()};
    test::ScopedEnv ca{"HARLIX_EXTRA_CA", test::SubscriptionServer::caFile()};
    // Last, so it is destroyed first, while the folder and the environment it works in still
    // exist.
    test::ChildProgram listener;
};

// The cases build on each other and must stay in order. Each runs in its own process, so a
// repeated link can only be recognised from the data file.
TEST_F(InspectLinks, HandlePrintsTheToastOfEachLink) {
    // The panel's address is escaped so that its own punctuation can't be read as part of the
    // outer link's query, which goes on with the name.
    const std::string sub = "harlix://import?url=" + percent(panel.url("/raw-title")) + "&name=Work";
    struct Case {
        const char* name;
        std::string link;
        Json printed;
    };
    const std::vector<Case> cases = {
        {"a share link", kVless + "#A", {{"toast", "importedCount"}, {"text", "Added 1 config(s)"}}},
        {"the same again",
         kVless + "#A",
         {{"toast", "alreadyAdded"}, {"text", "You already added this config"}}},
        {"no kind", "hello", {{"toast", "noValidConfigFound"}, {"text", "No valid config found"}}},
        {"blank text", "  ", {{"toast", nullptr}, {"text", nullptr}}},
        {"a subscription", sub, {{"toast", "subAddedNamed"}, {"text", "Subscription «Work» added"}}},
        {"the subscription again",
         sub,
         {{"toast", "alreadyAdded"}, {"text", "You already added this config"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::RunResult r = links({"handle", c.link});
        ASSERT_EQ(r.code, 0) << r.errors;
        EXPECT_EQ(Json::parse(r.output, nullptr, false), c.printed) << r.output;
    }
    // The add was waited for: the subscription is on the data file with the panel's links.
    const test::RunResult listed = test::runProgram({inspectPath(), "subs", "list"});
    ASSERT_EQ(listed.code, 0) << listed.errors;
    const Json subs = Json::parse(listed.output, nullptr, false);
    // Still one, although the link was handled twice.
    ASSERT_EQ(subs.size(), 1u) << listed.output;
    EXPECT_EQ(subs[0]["name"], "Work") << "the app link's name is the user's choice, not the server's title";
    EXPECT_EQ(subs[0]["configCount"], test::SubscriptionServer::linkList().size() - 1);
}

TEST_F(InspectLinks, ASecondLaunchHandsItsLinkAndConnectRequestOver) {
    // Exit 3 stands for nobody to hand over to. This run doesn't import the link either: further
    // down the same link still gives importedCount and not alreadyAdded.
    const test::RunResult alone = links({"launch", kVless + "#A"});
    EXPECT_EQ(alone.code, 3) << "no instance runs yet: " << alone.errors;

    listen("yes");
    const test::RunResult launched = links({"launch", kVless + "#A"});
    ASSERT_EQ(launched.code, 0) << launched.errors;
    EXPECT_EQ(Json::parse(launched.output, nullptr, false), (Json{{"handedOver", true}}));
    // The launch only reports the handover; what became of the link is in the listener's log.
    // There "asked" shows that the question was put, and the "yes" given to listen() answered it.
    const std::optional<Json> got = heardLink(kVless + "#A");
    ASSERT_TRUE(got.has_value()) << readAll(dir / "listener.log");
    EXPECT_EQ((*got)["asked"], true);
    EXPECT_EQ((*got)["toast"], "importedCount");

    // A launch without a link: the line in the log must hold the connect request and nothing else.
    ASSERT_EQ(links({"launch", "--quick-connect"}).code, 0);
    EXPECT_TRUE(waitFor([](const Json& j) {
        return j == Json{{"quickConnect", true}};
    })) << readAll(dir / "listener.log");

    // A bare subscription address, without the app's own link around it, takes the same way and is
    // added as a subscription.
    const std::string sub = panel.url("/raw-title");
    ASSERT_EQ(links({"launch", sub}).code, 0);
    const std::optional<Json> added = heardLink(sub);
    ASSERT_TRUE(added.has_value()) << readAll(dir / "listener.log");
    EXPECT_EQ((*added)["toast"], "subAddedNamed");
    // Ends the listener before the list is read, so the list shows what it left on the data file.
    listener.stop();
    const Json subs = Json::parse(test::runProgram({inspectPath(), "subs", "list"}).output, nullptr, false);
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_EQ(subs[0]["url"], sub);
    EXPECT_EQ(subs[0]["configCount"], test::SubscriptionServer::linkList().size() - 1);
}

TEST_F(InspectLinks, ADismissedQuestionAddsNothing) {
    listen("no");
    ASSERT_EQ(links({"launch", kVless + "#A"}).code, 0);
    const std::optional<Json> got = heardLink(kVless + "#A");
    ASSERT_TRUE(got.has_value()) << readAll(dir / "listener.log");
    // The whole line is compared: the question was asked, and the null toast shows that nothing
    // was reported as added.
    EXPECT_EQ(*got, (Json{{"link", kVless + "#A"}, {"asked", true}, {"toast", nullptr}}));
    listener.stop();
    const test::RunResult listed = test::runProgram({inspectPath(), "imported", "list"});
    EXPECT_EQ(Json::parse(listed.output, nullptr, false)["items"], Json::array()) << listed.output;
}

TEST_F(InspectLinks, AnotherUserIsRefused) {
    listen("yes");
    // Changing the user takes root's rights, and the log check below names uid 0 as the owner, so
    // this test passes only when run as root. Clearing the groups takes away access that root's
    // other groups would still give.
    const std::vector<std::string> asNobody = {"setpriv",        "--reuid=65534",     "--regid=65534",
                                               "--clear-groups", inspectPath(),       "links",
                                               "launch",         kVless + "#Intruder"};
    // The private folder keeps another user from reaching the socket at all: no instance to be
    // found there.
    const test::RunResult blocked = test::runProgram(asNobody);
    EXPECT_EQ(blocked.code, 3) << blocked.output << blocked.errors;

    // Opened up, the socket takes the connection, and the peer check refuses it.
    ASSERT_EQ(::chmod((dir).path().c_str(), 0755), 0);
    // Another user needs the search right on every folder down to the socket, and the write right
    // on the socket itself to connect. Missing any of them, the launch would be stopped by the
    // file system again and never reach the peer check.
    ASSERT_EQ(::chmod((dir / "run").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "run" / "harlix").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "run" / "harlix" / "instance").c_str(), 0666), 0);
    const test::RunResult refused = test::runProgram(asNobody);
    // Exit 1 and not 3: an instance was found this time, but it turned the launch down.
    EXPECT_EQ(refused.code, 1) << refused.output << refused.errors;
    EXPECT_NE(refused.errors.find("did not take it"), std::string::npos) << refused.errors;
    // The refusal is written by the listener's process, which may lag behind the launch, so the
    // log is polled.
    EXPECT_TRUE(test::pollUntil(
        [&] {
            return readAll(dir / "listener.log").find("runs as uid 65534, not as uid 0") != std::string::npos;
        },
        5s))
        << readAll(dir / "listener.log");

    // The user's own launch still gets through, and the intruder's link was never taken.
    ASSERT_EQ(links({"launch", kVless + "#Mine"}).code, 0);
    // Waiting for this link first gives the next check its meaning: the listener has worked on
    // past the refused launch, so a missing line isn't just a late one.
    ASSERT_TRUE(heardLink(kVless + "#Mine").has_value());
    for (const Json& j : heard()) EXPECT_NE(j.value("link", ""), kVless + "#Intruder");
}

TEST_F(InspectLinks, XdgOpenReachesTheInstanceThroughTheDesktopFile) {
    if (test::runProgram({"sh", "-c", "command -v xdg-open && command -v xdg-mime"}).code != 0)
        GTEST_SKIP() << "xdg-utils is not installed";
    test::XvfbDisplay x(dir);
    ASSERT_TRUE(x.ok()) << "Xvfb did not start";
    // The desktop file as installed, and a Harlix on PATH that is the inspect tool's start.
    std::filesystem::create_directories(dir / "xdg" / "applications");
    std::filesystem::create_directories(dir / "config");  // where xdg-mime keeps the default
    std::filesystem::copy_file(test::sourceDir() / "src" / "app" / "harlix.desktop",
                               dir / "xdg" / "applications" / "harlix.desktop");
    std::filesystem::create_directories(dir / "bin");
    {
        // The block closes the script before it is used; Linux refuses to run a file that is still
        // open for writing.
        std::ofstream script(dir / "bin" / "Harlix");
        // "$@" passes the arguments on unsplit, so a link arrives as the one argument it was.
        script << "#!/bin/sh\nexec " << inspectPath() << " links launch \"$@\"\n";
    }
    ::chmod((dir / "bin" / "Harlix").c_str(), 0755);
    // The script's folder goes first so that the name Harlix finds it; the rest stays, as xdg-open
    // and the shell have to be found as well.
    test::ScopedEnv path{"PATH", (dir / "bin").string() + ":" + std::getenv("PATH")};
    test::ScopedEnv display{"DISPLAY", x.display()};
    test::ScopedEnv noDesktop{"XDG_CURRENT_DESKTOP", ""};
    // Takes the place of the system's data folders, so a desktop file installed on the host for
    // the same scheme can't be chosen.
    test::ScopedEnv dataDirs{"XDG_DATA_DIRS", (dir / "xdg").string()};
    const test::RunResult registered =
        test::runProgram({"xdg-mime", "default", "harlix.desktop", "x-scheme-handler/harlix"});
    ASSERT_EQ(registered.code, 0) << registered.errors;

    listen("yes");
    // The share link brings its own "?" and "=", so it is escaped as a whole before it goes into
    // the outer link's query.
    const std::string link = "harlix://install-config?url=" + percent(kVless) + "&name=" + percent("Via xdg");
    const test::RunResult opened = test::runProgram({"xdg-open", link});
    ASSERT_EQ(opened.code, 0) << opened.output << opened.errors;
    // Found only if the link came through xdg-open, the desktop file and the script without a
    // change.
    const std::optional<Json> got = heardLink(link);
    ASSERT_TRUE(got.has_value()) << readAll(dir / "listener.log");
    EXPECT_EQ((*got)["toast"], "importedCount");

    // The "Connect now" action's command line, as a launcher runs it.
    const std::string desktop = readAll(dir / "xdg" / "applications" / "harlix.desktop");
    const std::size_t action = desktop.find("[Desktop Action ");
    ASSERT_NE(action, std::string::npos);
    // Searched from the action's heading on; from the top, the Exec line of the main entry would
    // be found first.
    const std::size_t exec = desktop.find("\nExec=", action);
    ASSERT_NE(exec, std::string::npos);
    // The searched text is six characters long with its line break, so the value starts at exec +
    // 6. With exec at 100 and the next line break at 130, it takes 130 - 106 = 24 characters.
    const std::string line = desktop.substr(exec + 6, desktop.find('\n', exec + 6) - exec - 6);
    ASSERT_EQ(test::runProgram({"sh", "-c", line}).code, 0) << line;
    EXPECT_TRUE(waitFor([](const Json& j) {
        return j == Json{{"quickConnect", true}};
    })) << readAll(dir / "listener.log");
    listener.stop();
    const Json imported =
        Json::parse(test::runProgram({inspectPath(), "imported", "list"}).output, nullptr, false);
    // One item: the connect request that followed added nothing.
    ASSERT_EQ(imported["items"].size(), 1u);
    // The name from the outer link ends up as the fragment of the stored link, escaped again.
    EXPECT_EQ(imported["items"][0]["uri"], kVless + "#Via%20xdg");
}

}  // namespace
}  // namespace harlix
