#include "vpn_core/build/rule_set_cache.h"

#include <QCoreApplication>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "core/http/http_client.h"
#include "support/nginx_server.h"
#include "support/test_paths.h"

using namespace std::chrono_literals;
using harlix::HttpClient;
using harlix::RuleSetCache;
namespace fs = std::filesystem;
namespace t = harlix::test;

namespace {

QCoreApplication& qtApp() {
    static int argc = 1;
    static char name[] = "rule-set-cache-test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);
    return *app;
}

using Env = std::map<std::string, std::string>;

harlix::KnownFolders::Lookup lookup(Env env) {
    return [env = std::move(env)](const char* name) -> std::optional<QString> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return QString::fromStdString(it->second);
    };
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write(const fs::path& p, const std::string& content) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

void age(const fs::path& p, std::chrono::seconds by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
}

// "SRS" and then filler up to `size` bytes; `mark` tells versions apart.
std::string ruleSet(size_t size, char mark) {
    std::string s = "SRS";
    s.resize(std::max<size_t>(size, 3), mark);
    return s.substr(0, size);
}

constexpr auto kDay = std::chrono::seconds(24 * 3600);

TEST(RuleSetCacheFolderTest, WorksOutTheRulesFolder) {
    struct Case {
        const char* name;
        Env env;
        std::optional<QString> folder;
    };
    const Case cases[] = {
        {"APPDATA wins",
         {{"APPDATA", "/data/roam"}, {"HOME", "/home/u"}},
         QStringLiteral("/data/roam/Harlix/rules")},
        {"APPDATA with backslashes",
         {{"APPDATA", "C:\\Users\\u\\AppData\\Roaming"}},
         QStringLiteral("C:/Users/u/AppData/Roaming/Harlix/rules")},
        {"empty APPDATA falls back to the XDG data folder",
         {{"APPDATA", ""}, {"XDG_DATA_HOME", "/home/u/data"}, {"HOME", "/home/u"}},
         QStringLiteral("/home/u/data/Harlix/rules")},
        {"then to the home folder's data folder",
         {{"XDG_DATA_HOME", ""}, {"HOME", "/home/u"}},
         QStringLiteral("/home/u/.local/share/Harlix/rules")},
        {"HOME with backslashes",
         {{"HOME", "\\home\\u"}},
         QStringLiteral("/home/u/.local/share/Harlix/rules")},
        {"USERPROFILE alone is not a data folder", {{"USERPROFILE", "C:\\Users\\u"}}, std::nullopt},
        {"nothing known", {}, std::nullopt},
        {"all empty", {{"APPDATA", ""}, {"XDG_DATA_HOME", ""}, {"HOME", ""}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RuleSetCache::rulesFolder(lookup(c.env)), c.folder);
    }
}

// A TLS nginx on 127.0.0.2 serving /rules/<name>.srs, and a cache whose APPDATA is a temp folder.
class RuleSetCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qtApp();
        nginx_ = new t::NginxServer({t::NginxServer::tlsSite()});
        client_ = new HttpClient(QString::fromStdString(t::fixture("tls/ca.pem").string()));
    }
    static void TearDownTestSuite() {
        delete client_;
        delete nginx_;
    }
    void SetUp() override {
        ASSERT_TRUE(nginx_->ok()) << nginx_->error();
        fs::remove_all(nginx_->root() / "rules");
    }

    std::unique_ptr<RuleSetCache> makeCache(std::optional<QString> origin) {
        return std::make_unique<RuleSetCache>(lookup({{"APPDATA", appData_.path().string()}}), origin,
                                              *client_);
    }
    std::unique_ptr<RuleSetCache> makeCache() { return makeCache(QString::fromStdString(nginx_->origin())); }

    fs::path local(const std::string& name) const { return rules_ / (name + ".srs"); }
    void serve(const std::string& name, const std::string& content) {
        nginx_->put("rules/" + name + ".srs", content);
    }
    static void refresh(RuleSetCache& cache) { QCoro::waitFor(cache.refresh()); }

    // GETs nginx logged for a rule set after its first `from` lines; lines appear once answers
    // are sent, so wait for `atLeast`.
    static int downloads(std::size_t from, const std::string& name, int atLeast) {
        const std::string line = "GET /rules/" + name + ".srs";
        auto count = [&] {
            const auto all = nginx_->requests();
            int n = 0;
            for (std::size_t i = from; i < all.size(); ++i) n += all[i] == line;
            return n;
        };
        for (int i = 0; i < 200 && count() < atLeast; ++i) std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(100ms);  // room for lines that should not be there
        return count();
    }

    t::TempDir appData_;
    fs::path rules_ = appData_.path() / "Harlix" / "rules";
    static t::NginxServer* nginx_;
    static HttpClient* client_;
};
t::NginxServer* RuleSetCacheTest::nginx_ = nullptr;
HttpClient* RuleSetCacheTest::client_ = nullptr;

TEST_F(RuleSetCacheTest, ReportsTheFilesThatAreValidNow) {
    struct Case {
        const char* name;
        std::optional<std::string> site, ip;  // file contents; none: no file
        std::vector<QString> expected;
    };
    const Case cases[] = {
        {"none", {}, {}, {}},
        {"both", ruleSet(5000, 'a'), ruleSet(5000, 'b'), {"geosite-a", "geoip-a"}},
        {"four bytes are enough", std::string("SRS1"), {}, {"geosite-a"}},
        {"three bytes are not", std::string("SRS"), ruleSet(10, 'b'), {"geoip-a"}},
        {"foreign magic", std::string("SRT") + std::string(5000, 'x'), {}, {}},
        {"lower-case magic", std::string("srs1"), {}, {}},
    };
    auto cache = makeCache();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(rules_);
        fs::create_directories(rules_);
        if (c.site) write(local("geosite-a"), *c.site);
        if (c.ip) write(local("geoip-a"), *c.ip);
        const auto paths = cache->cachedPaths();
        std::vector<QString> names;
        for (const auto& [name, path] : paths) {
            names.push_back(name);
            EXPECT_EQ(path.toStdString(), local(name.toStdString()).string());
        }
        EXPECT_EQ(names, c.expected);
    }
    {
        SCOPED_TRACE("a folder by the file's name");
        fs::remove_all(rules_);
        fs::create_directories(local("geosite-a"));
        EXPECT_TRUE(cache->cachedPaths().empty());
    }
}

TEST_F(RuleSetCacheTest, DownloadsMissingRuleSetsIntoAFreshFolder) {
    const std::string site = ruleSet(6000, 's'), ip = ruleSet(4096, 'i');
    serve("geosite-a", site);
    serve("geoip-a", ip);
    auto cache = makeCache();
    EXPECT_TRUE(cache->cachedPaths().empty());
    refresh(*cache);
    EXPECT_EQ(readAll(local("geosite-a")), site);
    EXPECT_EQ(readAll(local("geoip-a")), ip);
    EXPECT_FALSE(fs::exists(local("geosite-a").string() + ".part"));
    EXPECT_FALSE(fs::exists(local("geoip-a").string() + ".part"));
    EXPECT_EQ(fs::status(local("geosite-a")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(cache->cachedPaths().size(), 2u);
}

TEST_F(RuleSetCacheTest, DownloadsOnlyWhatIsNotFresh) {
    struct Case {
        const char* name;
        size_t size;
        std::chrono::seconds age;
        char mark;
        bool downloaded;
    };
    const Case cases[] = {
        {"4096 bytes, six days old", 4096, 6 * kDay, 'o', false},
        {"4096 bytes, eight days old", 4096, 8 * kDay, 'o', true},
        {"just past seven days", 5000, 7 * kDay + 60s, 'o', true},
        {"4095 bytes, a day old", 4095, kDay, 'o', true},
        {"4 bytes, new", 4, 0s, 'o', true},
        // Freshness looks at size and age alone.
        {"foreign but fresh", 5000, kDay, 'F', false},
    };
    const std::string served = ruleSet(5000, 'n');
    serve("geosite-a", served);
    serve("geoip-a", served);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(rules_);
        std::string old = ruleSet(c.size, c.mark);
        if (c.mark == 'F') old[0] = 'X';
        write(local("geosite-a"), old);
        age(local("geosite-a"), c.age);
        write(local("geoip-a"), ruleSet(5000, 'g'));  // fresh: stays out of the way
        auto cache = makeCache();
        refresh(*cache);
        EXPECT_EQ(readAll(local("geosite-a")), c.downloaded ? served : old);
        EXPECT_EQ(readAll(local("geoip-a")), ruleSet(5000, 'g'));
    }
}

TEST_F(RuleSetCacheTest, KeepsTheOldFileWhenADownloadIsNotAccepted) {
    struct Case {
        const char* name;
        std::optional<std::string> served;  // none: 404
        bool replaced;
    };
    const size_t bound = size_t(RuleSetCache::kMaxDownloadBytes);
    const Case cases[] = {
        {"4095 bytes", ruleSet(4095, 'n'), false},
        {"foreign bytes", "SRX" + std::string(5000, 'n'), false},
        {"empty body", std::string(), false},
        {"status 404", std::nullopt, false},
        {"one byte past the bound", ruleSet(bound + 1, 'n'), false},
        {"exactly the bound", ruleSet(bound, 'n'), true},
        {"4096 bytes", ruleSet(4096, 'n'), true},
    };
    const std::string old = ruleSet(5000, 'o');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(nginx_->root() / "rules");
        if (c.served) serve("geosite-a", *c.served);
        fs::remove_all(rules_);
        write(local("geosite-a"), old);
        age(local("geosite-a"), 8 * kDay);
        auto cache = makeCache();
        refresh(*cache);
        if (c.replaced) {
            EXPECT_TRUE(readAll(local("geosite-a")) == *c.served) << "not replaced";
        } else {
            EXPECT_TRUE(readAll(local("geosite-a")) == old) << "old file changed";
        }
        EXPECT_FALSE(fs::exists(local("geosite-a").string() + ".part"));
        EXPECT_FALSE(fs::exists(local("geoip-a"))) << "nothing was served for it";
        EXPECT_FALSE(fs::exists(local("geoip-a").string() + ".part"));
    }
}

TEST_F(RuleSetCacheTest, CallersDuringARefreshShareIt) {
    serve("geosite-a", ruleSet(5000, 'n'));
    serve("geoip-a", ruleSet(5000, 'n'));
    auto cache = makeCache();
    const auto before = nginx_->requests().size();
    cache->kick();
    cache->kick();
    refresh(*cache);
    EXPECT_EQ(readAll(local("geosite-a")), ruleSet(5000, 'n'));
    EXPECT_EQ(downloads(before, "geosite-a", 1), 1);
    EXPECT_EQ(downloads(before, "geoip-a", 1), 1);
    EXPECT_EQ(nginx_->requests().size(), before + 2);

    // Once it ended it is forgotten: a later call starts a new one.
    age(local("geosite-a"), 8 * kDay);
    refresh(*cache);
    EXPECT_EQ(downloads(before, "geosite-a", 2), 2);
    EXPECT_EQ(downloads(before, "geoip-a", 1), 1);
}

TEST_F(RuleSetCacheTest, DoesNothingWithoutAnHttpsOriginOrAFolder) {
    serve("geosite-a", ruleSet(5000, 'n'));
    serve("geoip-a", ruleSet(5000, 'n'));
    const std::string hostPort = nginx_->address() + ":" + std::to_string(nginx_->port());
    struct Case {
        const char* name;
        std::optional<QString> origin;
        bool folderBlocked;
    };
    const Case cases[] = {
        {"no origin", std::nullopt, false},
        {"plain http origin", QString::fromStdString("http://" + hostPort), false},
        {"origin with a path", QString::fromStdString("https://" + hostPort + "/mirror"), false},
        {"origin with user info", QString::fromStdString("https://user:pw@" + hostPort), false},
        {"folder cannot be made", QString::fromStdString(nginx_->origin()), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(appData_.path() / "Harlix");
        const auto before = nginx_->requests().size();
        std::unique_ptr<RuleSetCache> cache;
        if (c.folderBlocked) {
            write(appData_.path() / "Harlix", "a file where the folder should be");
            cache = makeCache(c.origin);
        } else {
            cache = makeCache(c.origin);
        }
        refresh(*cache);
        EXPECT_TRUE(cache->cachedPaths().empty());
        if (!c.folderBlocked) {
            EXPECT_FALSE(fs::exists(rules_));
        }
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(nginx_->requests().size(), before);
    }
    fs::remove_all(appData_.path() / "Harlix");

    {
        SCOPED_TRACE("an origin with a trailing slash still works");
        auto cache = makeCache(QString::fromStdString(nginx_->origin() + "/"));
        refresh(*cache);
        EXPECT_EQ(cache->cachedPaths().size(), 2u);
    }
}

}  // namespace
