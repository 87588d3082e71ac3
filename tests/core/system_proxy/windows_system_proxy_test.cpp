#include "core/system_proxy/windows_system_proxy.h"

#include "support/qt_app.h"
#include "support/test_paths.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <QProcess>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace harlix {
namespace {

using test::await;

const char* const kSchemas[] = {"org.gnome.system.proxy", "org.gnome.system.proxy.http",
                                "org.gnome.system.proxy.https", "org.gnome.system.proxy.ftp",
                                "org.gnome.system.proxy.socks"};

// GLib picks its settings backend and the user's folders once per process, so the whole
// program shares one keyfile in a folder of its own.
const test::TempDir& session() {
    static test::TempDir dir("harlix-gsettings");
    static const bool ready = [] {
        setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        return true;
    }();
    (void)ready;
    return dir;
}

// One key, set in this process as the desktop's settings panel would: `value` in GVariant text.
struct Setting {
    const char* schema;
    const char* key;
    const char* value;
};

void set(const Setting& s) {
    GSettings* settings = g_settings_new(s.schema);
    GSettingsSchema* schema = nullptr;
    g_object_get(settings, "settings-schema", &schema, nullptr);
    GSettingsSchemaKey* key = g_settings_schema_get_key(schema, s.key);
    GError* error = nullptr;
    GVariant* value =
        g_variant_parse(g_settings_schema_key_get_value_type(key), s.value, nullptr, nullptr, &error);
    ASSERT_NE(value, nullptr) << s.schema << " " << s.key << ": " << (error ? error->message : "");
    EXPECT_TRUE(g_settings_set_value(settings, s.key, value)) << s.schema << " " << s.key;
    g_settings_sync();
    g_settings_schema_key_unref(key);
    g_settings_schema_unref(schema);
    g_object_unref(settings);
}

void resetAll() {
    for (const char* id : kSchemas) {
        GSettings* settings = g_settings_new(id);
        GSettingsSchema* schema = nullptr;
        g_object_get(settings, "settings-schema", &schema, nullptr);
        gchar** keys = g_settings_schema_list_keys(schema);
        for (gchar** k = keys; *k; ++k) g_settings_reset(settings, *k);
        g_strfreev(keys);
        g_settings_schema_unref(schema);
        g_object_unref(settings);
    }
    g_settings_sync();
}

// "schema key" of every key the user holds a value of, rather than the default.
std::vector<std::string> userKeys() {
    std::vector<std::string> held;
    for (const char* id : kSchemas) {
        GSettings* settings = g_settings_new(id);
        GSettingsSchema* schema = nullptr;
        g_object_get(settings, "settings-schema", &schema, nullptr);
        gchar** keys = g_settings_schema_list_keys(schema);
        for (gchar** k = keys; *k; ++k) {
            if (GVariant* v = g_settings_get_user_value(settings, *k)) {
                held.push_back(std::string(id) + " " + *k);
                g_variant_unref(v);
            }
        }
        g_strfreev(keys);
        g_settings_schema_unref(schema);
        g_object_unref(settings);
    }
    return held;
}

QProcessEnvironment desktopEnvironment() {
    session();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DESKTOP_SESSION"), QStringLiteral("gnome"));
    for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "ALL_PROXY", "NO_PROXY"})
        env.remove(QString::fromLatin1(name));
    return env;
}

QString run(const QString& program, const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(desktopEnvironment());
    p.start(program, args);
    if (!p.waitForStarted()) return QStringLiteral("<%1 did not start>").arg(program);
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("<%1 did not finish>").arg(program);
    }
    return QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
}

// The settings as another program of the desktop reads them.
std::string listed() {
    return run(QStringLiteral("gsettings"),
               {QStringLiteral("list-recursively"), QStringLiteral("org.gnome.system.proxy")})
        .toStdString();
}

class WindowsSystemProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        session();
        test::qtApp();
        resetAll();
    }
    WindowsSystemProxy proxy;
};

struct RoundTripCase {
    const char* name;
    std::vector<Setting> earlier;
    int flags;
    Json server, bypass, pac;
};

TEST_F(WindowsSystemProxyTest, PutsBackExactlyWhatItCaptured) {
    const RoundTripCase cases[] = {
        {"manual, a server per scheme",
         {{"org.gnome.system.proxy", "mode", "'manual'"},
          {"org.gnome.system.proxy", "ignore-hosts", "['localhost', '*.corp']"},
          {"org.gnome.system.proxy", "use-same-proxy", "false"},
          {"org.gnome.system.proxy.http", "host", "'proxy.corp'"},
          {"org.gnome.system.proxy.http", "port", "3128"},
          {"org.gnome.system.proxy.http", "use-authentication", "true"},
          {"org.gnome.system.proxy.http", "authentication-user", "'ann'"},
          {"org.gnome.system.proxy.https", "host", "'secure.corp'"},
          {"org.gnome.system.proxy.https", "port", "3129"},
          {"org.gnome.system.proxy.socks", "host", "'socks.corp'"},
          {"org.gnome.system.proxy.socks", "port", "1080"}},
         3,
         "http=proxy.corp:3128;https=secure.corp:3129;socks=socks.corp:1080",
         "localhost;*.corp",
         nullptr},
        {"manual, one server for all",
         {{"org.gnome.system.proxy", "mode", "'manual'"},
          {"org.gnome.system.proxy.http", "host", "'127.0.0.1'"},
          {"org.gnome.system.proxy.http", "port", "8888"},
          {"org.gnome.system.proxy.https", "host", "'127.0.0.1'"},
          {"org.gnome.system.proxy.https", "port", "8888"}},
         3,
         "127.0.0.1:8888",
         "localhost;127.0.0.0/8;::1",
         nullptr},
        {"auto with a script URL",
         {{"org.gnome.system.proxy", "mode", "'auto'"},
          {"org.gnome.system.proxy", "autoconfig-url", "'http://wpad.corp/proxy.pac'"},
          {"org.gnome.system.proxy.http", "host", "'proxy.corp'"}},
         5,
         "proxy.corp:8080",
         "localhost;127.0.0.0/8;::1",
         "http://wpad.corp/proxy.pac"},
        {"auto-detect",
         {{"org.gnome.system.proxy", "mode", "'auto'"}},
         9,
         nullptr,
         "localhost;127.0.0.0/8;::1",
         nullptr},
        {"none, all at defaults", {}, 1, nullptr, "localhost;127.0.0.0/8;::1", nullptr},
        // The port equals its default but is the user's own: it must stay the user's.
        {"none, a server kept for later",
         {{"org.gnome.system.proxy", "mode", "'none'"},
          {"org.gnome.system.proxy", "ignore-hosts", "@as []"},
          {"org.gnome.system.proxy.http", "host", "'old.proxy'"},
          {"org.gnome.system.proxy.http", "port", "8080"}},
         1,
         "old.proxy:8080",
         nullptr,
         nullptr},
    };
    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        for (const Setting& s : c.earlier) set(s);
        const std::string before = listed();
        const std::vector<std::string> heldBefore = userKeys();

        std::optional<Json> snapshot = await(proxy.capture());
        ASSERT_TRUE(snapshot);
        EXPECT_EQ((*snapshot)["backend"], "gnome");
        EXPECT_EQ((*snapshot)["flags"], c.flags);
        EXPECT_EQ((*snapshot)["server"], c.server);
        EXPECT_EQ((*snapshot)["bypass"], c.bypass);
        EXPECT_EQ((*snapshot)["pac"], c.pac);
        EXPECT_FALSE(dumpJson(*snapshot).contains(QStringLiteral("authentication-user")))
            << "credentials stay out of the session file";

        ASSERT_TRUE(await(proxy.apply(QStringLiteral("127.0.0.1"), 10808)));
        EXPECT_NE(listed(), before);

        // The snapshot travels through the session file.
        std::optional<Json> stored = parseJson(dumpJson(*snapshot));
        ASSERT_TRUE(stored);
        await(proxy.restore(*stored));
        EXPECT_EQ(listed(), before);
        EXPECT_EQ(userKeys(), heldBefore);
    }
}

struct RouteCase {
    const char* name;
    const char* url;
    bool proxied;
};

TEST_F(WindowsSystemProxyTest, PointsTheDesktopAtTheLocalProxyAndLeavesLocalNetworksDirect) {
    ASSERT_TRUE(await(proxy.apply(QStringLiteral("127.0.0.1"), 10808)));
    const RouteCase cases[] = {
        {"an outside http site", "http://example.com/", true},
        {"an outside https site", "https://example.org/path", true},
        {"an outside address", "http://203.0.113.7/", true},
        {"loopback", "http://127.0.0.1:8000/", false},
        {"another loopback address", "http://127.5.6.7/", false},
        {"localhost", "http://localhost:3000/", false},
        {"10.x", "http://10.20.30.40/", false},
        {"192.168.x", "https://192.168.1.1/", false},
        {"172.16.x", "http://172.16.0.1/", false},
        {"172.31.x", "http://172.31.255.254/", false},
        {"172.32.x is not private", "http://172.32.0.1/", true},
        {"link-local", "http://169.254.10.1/", false},
        {"a plain host name", "http://intranet/", false},
    };
    QByteArray input;
    for (const RouteCase& c : cases) input += QByteArray(c.url) + '\n';
    QStringList answers =
        run(QStringLiteral("proxy"), {}, input).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(answers.size(), static_cast<qsizetype>(std::size(cases)))
        << answers.join(QLatin1Char('\n')).toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const RouteCase& c = cases[i];
        QString first = answers[static_cast<qsizetype>(i)].split(QLatin1Char(' ')).first();
        EXPECT_EQ(first.toStdString(), c.proxied ? "http://127.0.0.1:10808" : "direct://")
            << c.name << " " << c.url;
    }
}

TEST_F(WindowsSystemProxyTest, ReadsItsOwnSettingsAsALocalProxy) {
    ASSERT_TRUE(await(proxy.apply(QStringLiteral("127.0.0.1"), 10808)));
    std::optional<Json> snapshot = await(proxy.capture());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ((*snapshot)["flags"], 3);
    EXPECT_EQ((*snapshot)["server"], "127.0.0.1:10808");
    EXPECT_EQ((*snapshot)["pac"], nullptr);
    QStringList bypass = toQ((*snapshot)["bypass"].get<std::string>()).split(QLatin1Char(';'));
    EXPECT_EQ(bypass.size(), 23) << "the 22 entries and the IPv6 loopback";
    EXPECT_EQ(bypass.mid(0, 3), (QStringList{"localhost", "127.0.0.0/8", "::1"}));
    EXPECT_EQ(bypass.last(), QStringLiteral("<local>"));
    EXPECT_TRUE(WindowsSystemProxy::isLocalProxy(*snapshot));
}

TEST_F(WindowsSystemProxyTest, RefusesAPortOutsideTheKeysRangeAndWritesNothing) {
    const std::string before = listed();
    EXPECT_FALSE(await(proxy.apply(QStringLiteral("127.0.0.1"), 70000)));
    EXPECT_EQ(listed(), before);
}

struct WindowsSnapshotCase {
    const char* name;
    Json snapshot;
    std::vector<std::string> lines;  // lines of the listing after the restore
};

// Snapshots of the Windows members alone (made elsewhere, or before the "gnome" member).
TEST_F(WindowsSystemProxyTest, RestoresWindowsMembersAsFarAsGnomeCanSayThem) {
    const std::string defaults = listed();
    const WindowsSnapshotCase cases[] = {
        {"no flags is a direct connection", Json{{"backend", "windows"}}, {}},
        {"null members are a direct connection",
         Json{{"backend", "windows"},
              {"flags", nullptr},
              {"server", nullptr},
              {"bypass", nullptr},
              {"pac", nullptr}},
         {}},
        {"automatic detection only",
         Json{{"flags", 9}, {"server", nullptr}, {"bypass", nullptr}, {"pac", nullptr}},
         {"org.gnome.system.proxy mode 'auto'", "org.gnome.system.proxy autoconfig-url ''"}},
        {"automatic detection with an unused script",
         Json{{"flags", 9}, {"pac", "http://wpad.corp/x.pac"}},
         {"org.gnome.system.proxy mode 'auto'", "org.gnome.system.proxy autoconfig-url ''"}},
        {"a configuration script",
         Json{{"flags", 5}, {"pac", "http://wpad.corp/x.pac"}},
         {"org.gnome.system.proxy mode 'auto'",
          "org.gnome.system.proxy autoconfig-url 'http://wpad.corp/x.pac'"}},
        {"one server for all, with a bypass list",
         Json{{"flags", 3}, {"server", "corp:3128"}, {"bypass", "<local>;*.corp;10.*;192.168.1.*"}},
         {"org.gnome.system.proxy mode 'manual'",
          "org.gnome.system.proxy ignore-hosts ['<local>', '*.corp', '10.0.0.0/8', '192.168.1.0/24']",
          "org.gnome.system.proxy use-same-proxy true", "org.gnome.system.proxy.http host 'corp'",
          "org.gnome.system.proxy.http port 3128", "org.gnome.system.proxy.https host 'corp'",
          "org.gnome.system.proxy.ftp port 3128", "org.gnome.system.proxy.socks host 'corp'"}},
        {"a server per scheme",
         Json{{"flags", 3}, {"server", "http=a.corp:81;https=b.corp:82; socks=c.corp:1080"}},
         {"org.gnome.system.proxy mode 'manual'", "org.gnome.system.proxy use-same-proxy false",
          "org.gnome.system.proxy.http host 'a.corp'", "org.gnome.system.proxy.http port 81",
          "org.gnome.system.proxy.https host 'b.corp'", "org.gnome.system.proxy.https port 82",
          "org.gnome.system.proxy.socks host 'c.corp'", "org.gnome.system.proxy.socks port 1080",
          "org.gnome.system.proxy.ftp host ''", "org.gnome.system.proxy.ftp port 0"}},
        {"a server without a port takes 80",
         Json{{"flags", 3}, {"server", "corp"}},
         {"org.gnome.system.proxy mode 'manual'", "org.gnome.system.proxy.http port 80"}},
        {"a server held but not in use",
         Json{{"flags", 1}, {"server", "corp:3128"}},
         {"org.gnome.system.proxy mode 'none'", "org.gnome.system.proxy.http host 'corp'"}},
        {"a proxy flag without a usable server",
         Json{{"flags", 3}, {"server", "corp:99999"}},
         {"org.gnome.system.proxy mode 'none'", "org.gnome.system.proxy.http host ''"}},
        {"fractional flags are truncated",
         Json{{"flags", 3.9}, {"server", "corp:3128"}},
         {"org.gnome.system.proxy mode 'manual'"}},
    };
    for (const WindowsSnapshotCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetAll();
        ASSERT_TRUE(await(proxy.apply(QStringLiteral("127.0.0.1"), 10808)));
        await(proxy.restore(c.snapshot));
        const std::string after = listed();
        if (c.lines.empty()) {
            EXPECT_EQ(after, defaults);
            continue;
        }
        const QStringList shown = toQ(after).split(QLatin1Char('\n'));
        for (const std::string& line : c.lines)
            EXPECT_TRUE(shown.contains(toQ(line))) << line << "\nin\n" << after;
        EXPECT_EQ(after.find("10808"), std::string::npos) << "nothing of ours is left";
    }
}

struct RefusedCase {
    const char* name;
    Json snapshot;
};

TEST_F(WindowsSystemProxyTest, WritesNothingOfASnapshotWithAValueOfTheWrongKind) {
    const RefusedCase cases[] = {
        {"not an object", Json::array({1, 2})},
        {"flags as text", Json{{"flags", "1"}, {"server", nullptr}}},
        {"server as a number", Json{{"flags", 1}, {"server", 3128}}},
        {"bypass as a list", Json{{"flags", 1}, {"bypass", Json::array({"localhost"})}}},
        {"pac as a boolean", Json{{"flags", 1}, {"pac", true}}},
        {"gnome as a list", Json{{"flags", 1}, {"gnome", Json::array()}}},
        {"a scheme as text", Json{{"gnome", {{"mode", "none"}, {"http", "proxy:80"}}}}},
        {"a mode GNOME does not have", Json{{"gnome", {{"autoconfig-url", ""}, {"mode", "sometimes"}}}}},
        {"a port out of range",
         Json{{"gnome", {{"mode", "none"}, {"http", {{"host", ""}, {"port", 70000}}}}}}},
        {"a port as text", Json{{"gnome", {{"mode", "none"}, {"socks", {{"port", "1080"}}}}}}},
        {"a host list with a number",
         Json{{"gnome", {{"mode", "none"}, {"ignore-hosts", Json::array({"a", 1})}}}}},
        {"a switch as a number", Json{{"gnome", {{"mode", "none"}, {"use-same-proxy", 1}}}}},
    };
    ASSERT_TRUE(await(proxy.apply(QStringLiteral("127.0.0.1"), 10808)));
    const std::string ours = listed();
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        await(proxy.restore(c.snapshot));
        EXPECT_EQ(listed(), ours);
    }
}

struct LocalCase {
    const char* name;
    Json snapshot;
    bool local;
};

TEST(WindowsSystemProxyStatic, TellsALocalProxyByFlagsAndServer) {
    const LocalCase cases[] = {
        {"proxy flag and loopback server", Json{{"flags", 3}, {"server", "127.0.0.1:10808"}}, true},
        {"LOCALHOST in capitals", Json{{"flags", 3}, {"server", "LOCALHOST:8080"}}, true},
        {"per-scheme entry on loopback", Json{{"flags", 2}, {"server", "socks=127.0.0.1:1080"}}, true},
        {"flags without 2", Json{{"flags", 1}, {"server", "127.0.0.1:10808"}}, false},
        {"script and detection only", Json{{"flags", 13}, {"server", "127.0.0.1:10808"}}, false},
        {"no server", Json{{"flags", 3}}, false},
        {"null server", Json{{"flags", 3}, {"server", nullptr}}, false},
        {"a remote server", Json{{"flags", 3}, {"server", "proxy.corp:3128"}}, false},
        {"flags as text", Json{{"flags", "3"}, {"server", "127.0.0.1:1"}}, false},
        {"fractional flags", Json{{"flags", 3.5}, {"server", "127.0.0.1:1"}}, true},
        {"not an object", Json::array({3, "127.0.0.1:1"}), false},
    };
    for (const LocalCase& c : cases)
        EXPECT_EQ(WindowsSystemProxy::isLocalProxy(c.snapshot), c.local) << c.name;
}

TEST(WindowsSystemProxyStatic, BypassesLoopbackPrivateAndLinkLocalNetworks) {
    QStringList entries = WindowsSystemProxy::bypassList().split(QLatin1Char(';'));
    ASSERT_EQ(entries.size(), 22);
    EXPECT_EQ(entries.mid(0, 3), (QStringList{"localhost", "127.*", "10.*"}));
    for (int n = 16; n <= 31; ++n) EXPECT_EQ(entries[n - 13], QStringLiteral("172.%1.*").arg(n));
    EXPECT_EQ(entries.mid(19), (QStringList{"192.168.*", "169.254.*", "<local>"}));
}

struct HostCase {
    const char* name;
    const char* windows;
    const char* gnome;
};

TEST(WindowsSystemProxyStatic, WritesBypassEntriesInGnomesGrammar) {
    const HostCase cases[] = {
        {"one octet", "127.*", "127.0.0.0/8"},
        {"two octets", "172.16.*", "172.16.0.0/16"},
        {"three octets", "192.168.1.*", "192.168.1.0/24"},
        {"plain host names", "<local>", "<local>"},
        {"a domain pattern", "*.corp", "*.corp"},
        {"a host", "localhost", "localhost"},
        {"not an octet", "300.*", "300.*"},
        {"a whole address", "10.1.2.3", "10.1.2.3"},
    };
    for (const HostCase& c : cases)
        EXPECT_EQ(WindowsSystemProxy::_gnomeHost(QString::fromLatin1(c.windows)).toStdString(), c.gnome)
            << c.name;
}

}  // namespace
}  // namespace harlix
