// The editor sheet's model driven step by step as the user would: links of every kind, the
// WireGuard and OpenVPN fixtures and hand-written JSON, through the Link, Form and JSON tabs.
// Every link Save hands over is read back by the app's link reader.
#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/app_storage.h"
#include "core/win_store.h"
#include "data/models/json.h"
#include "features/vpn/editor/advanced_config_editor_state.h"
#include "features/vpn/editor/advanced_config_form_state.h"
#include "platform/data_protection.h"
#include "support/qt_app.h"
#include "support/test_paths.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/config_parser.h"
#include "vpn_core/parse/openvpn_profile.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

// Texts print as text in failures.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace harlix {
namespace {

using Editor = AdvancedConfigEditorState;
using config_builder::ManualConfig;
using config_builder::ProtoKind;

const Strings en(QLocale(QStringLiteral("en")));

QString q(const std::string& s) { return QString::fromStdString(s); }
QString fixture(const std::string& name) { return q(test::fixtureText(name)); }

const QString kUuid = QStringLiteral("5c4f2c47-2d7c-4b3e-9a51-7d1c6c3e2a10");

QString vmessLink(const QString& ps) {
    const QString body =
        QStringLiteral(R"({"v":"2","ps":"%1","add":"vm.example.com","port":"443","id":"%2","aid":"0",)"
                       R"("scy":"auto","net":"ws","type":"none","host":"vm.example.com","path":"/v",)"
                       R"("tls":"tls","sni":"vm.example.com"})")
            .arg(ps, kUuid);
    return QStringLiteral("vmess://") + QString::fromLatin1(body.toUtf8().toBase64());
}

// A link as the form writes it back.
QString written(const QString& link) { return ManualConfig::fromUri(link)->toShareUri(); }

QString wgLink() {
    const QString priv = fixture("wireguard/client.key").trimmed();
    const QString pub = fixture("wireguard/server.pub").trimmed();
    return QStringLiteral("wireguard://%1@wg.example.com:51820?publickey=%2&address=10.0.0.2%2F32#WG")
        .arg(QString::fromLatin1(priv.toUtf8().toPercentEncoding()),
             QString::fromLatin1(pub.toUtf8().toPercentEncoding()));
}

// One user action; false when its control is not on screen.
struct Step {
    std::string what;
    std::function<bool(Editor&)> run;
};

Step tab(int index) {
    return {"tab " + std::to_string(index), [index](Editor& e) { return e.setTab(index); }};
}
Step link(const QString& t) {
    return {"link " + t.left(40).toStdString(), [t](Editor& e) { return e.editLink(t); }};
}
Step name(const QString& t) {
    return {"name " + t.toStdString(), [t](Editor& e) { return e.editName(t); }};
}
Step json(const QString& t) {
    return {"json " + t.left(40).toStdString(), [t](Editor& e) { return e.editJson(t); }};
}
Step setField(const QString& field, const QString& t) {
    return {"set " + field.toStdString(),
            [field, t](Editor& e) { return e.form() && e.form()->setText(field, t); }};
}
Step pick(const QString& group, const QString& value) {
    return {"pick " + group.toStdString() + "=" + value.toStdString(),
            [group, value](Editor& e) { return e.form() && e.form()->pick(group, value); }};
}
const Step applyJson{"apply", [](Editor& e) { return e.apply(); }};
const Step revertJson{"revert", [](Editor& e) { return e.revert(); }};
const Step engineView{"view engine", [](Editor& e) { return e.setJsonView(1); }};
const Step configView{"view config", [](Editor& e) { return e.setJsonView(0); }};
const Step blank{"start blank", [](Editor& e) { return e.startBlank(); }};
const Step saveNow{"save", [](Editor& e) { return e.save(); }};

// What is on screen afterwards; an unset member is not looked at.
struct Want {
    std::optional<int> tab{};
    std::optional<QString> badge{};
    std::optional<QString> link{};
    std::optional<QString> name{};
    std::optional<QString> preview{};
    std::optional<QString> bar{};
    std::optional<QString> status{};     // empty: no status line
    std::optional<QString> jsonError{};  // empty: none
    std::optional<bool> hasForm{};
    std::optional<QString> jsonStarts{};
    std::optional<QString> engineStarts{};
    std::optional<QString> formField{};  // "name=text" of a form row
    std::optional<QStringList> toasts{};
    std::optional<QString> savedLink{};
    std::optional<QString> savedRemark{};
    bool nothingSaved = false;
    bool savedReadable = true;  // the saved link is one the app's reader takes
};

struct Case {
    const char* name;
    QString uri;
    QString remark;
    std::vector<Step> steps;
    Want want;
};

class EditorSheet : public ::testing::Test {
protected:
    EditorSheet() {
        test::qtApp();
        const QString d = q(dir.path().string());
        storage = std::make_shared<AppStorage>([d] {
            return std::make_unique<WinStore>(d + "/store.dat",
                                              std::make_shared<UserKeyProtection>(d + "/data.key"));
        });
        store = std::make_shared<OpenVpnCredentialStore>(*storage);
    }
    ~EditorSheet() override {
        // The OpenVPN sub-forms asked the store on their own; one more read after theirs lets
        // every answer come back before the store goes.
        QCoro::waitFor(store->read(QStringLiteral("ovpn://end")));
        QCoreApplication::processEvents();
        if (storage->store()) QCoro::waitFor(storage->store()->settled());
    }

    void run(const Case& c) {
        SCOPED_TRACE(c.name);
        Editor editor(c.uri, c.remark, en.t("editConfig"), store, en);
        QStringList toasts;
        QObject::connect(&editor, &Editor::toast, [&](const QString& t) { toasts << t; });
        int savedCalls = 0;
        QObject::connect(&editor, &Editor::saved, [&](const QString&, const QString&) { ++savedCalls; });
        for (const Step& s : c.steps) ASSERT_TRUE(s.run(editor)) << "not on screen: " << s.what;
        const Want& w = c.want;
        if (w.tab) {
            EXPECT_EQ(editor.tab(), *w.tab);
        }
        if (w.badge) {
            EXPECT_EQ(editor.badge(), *w.badge);
        }
        if (w.link) {
            EXPECT_EQ(editor.linkText(), *w.link);
        }
        if (w.name) {
            EXPECT_EQ(editor.nameText(), *w.name);
        }
        if (w.preview) {
            EXPECT_EQ(editor.preview(), *w.preview);
        }
        if (w.bar) {
            EXPECT_EQ(editor.previewLine(), *w.bar);
        }
        if (w.status) {
            EXPECT_EQ(editor.statusText(), *w.status);
        }
        if (w.jsonError) {
            EXPECT_EQ(editor.jsonErrorText(), *w.jsonError);
        }
        if (w.hasForm) {
            EXPECT_EQ(editor.form() != nullptr, *w.hasForm);
        }
        if (w.jsonStarts) {
            EXPECT_TRUE(editor.jsonText().startsWith(*w.jsonStarts)) << editor.jsonText().toStdString();
        }
        if (w.engineStarts) {
            EXPECT_TRUE(editor.engineText().startsWith(*w.engineStarts)) << editor.engineText().toStdString();
        }
        if (w.formField) {
            const QString field = w.formField->section(QLatin1Char('='), 0, 0);
            const auto* row = editor.form() ? editor.form()->row(field) : nullptr;
            ASSERT_NE(row, nullptr) << field.toStdString();
            EXPECT_EQ(field + "=" + row->text, *w.formField);
        }
        if (w.toasts) {
            EXPECT_EQ(toasts, *w.toasts);
        }
        if (w.nothingSaved) {
            EXPECT_FALSE(editor.lastSaved().has_value());
            EXPECT_EQ(savedCalls, 0);
        }
        if (w.savedLink || w.savedRemark) {
            ASSERT_TRUE(editor.lastSaved().has_value()) << "status: " << editor.statusText().toStdString();
            EXPECT_EQ(savedCalls, 1);
            if (w.savedLink) {
                EXPECT_EQ(editor.lastSaved()->link, *w.savedLink);
            }
            if (w.savedRemark) {
                EXPECT_EQ(editor.lastSaved()->remark, *w.savedRemark);
            }
        }
        if (editor.lastSaved() && w.savedReadable) {
            EXPECT_TRUE(ConfigParser::parse(editor.lastSaved()->link).has_value())
                << "unreadable: " << editor.lastSaved()->link.toStdString();
        }
    }

    test::TempDir dir{"harlix-editor-sheet"};
    std::shared_ptr<AppStorage> storage;
    std::shared_ptr<OpenVpnCredentialStore> store;
};

// Open, leave the form for the link, save: the badge names the kind, the link comes back as the
// form writes it and the name rides along.
TEST_F(EditorSheet, EveryKindOpensOnTheFormAndSavesItsLink) {
    struct KindCase {
        const char* name;
        QString uri;
        QString badge;
        QString remark;
    };
    const QString ss = QStringLiteral("ss://") +
                       QString::fromLatin1(QByteArray("aes-256-gcm:pass").toBase64()) +
                       QStringLiteral("@ss.example.com:8388#SS");
    const KindCase cases[] = {
        {"vless over ws with tls",
         QStringLiteral(
             "vless://%1@v.example.com:443?encryption=none&security=tls&sni=v.example.com&type=ws&path=%2Fws"
             "&host=v.example.com#Work")
             .arg(kUuid),
         "VLESS", "Work"},
        {"vmess, named in ps", vmessLink("VM one"), "VMess", "VM one"},
        {"trojan", QStringLiteral("trojan://secret@t.example.com:443?sni=t.example.com#Trojan"), "Trojan",
         "Trojan"},
        {"shadowsocks with base64 user info", ss, "Shadowsocks", "SS"},
        {"hysteria2", QStringLiteral("hysteria2://pw@h2.example.com:443?sni=h2.example.com#H2"), "Hysteria2",
         "H2"},
        {"tuic",
         QStringLiteral(
             "tuic://%1:pw@tu.example.com:443?congestion_control=bbr&alpn=h3&sni=tu.example.com#TUIC")
             .arg(kUuid),
         "TUIC", "TUIC"},
        {"anytls", QStringLiteral("anytls://pw@a.example.com:443?sni=a.example.com#Any"), "AnyTLS", "Any"},
        {"socks5", QStringLiteral("socks5://dXNlcjpwYXNz@198.51.100.9:1080#Socks"), "SOCKS", "Socks"},
        {"http proxy", QStringLiteral("http://u:p@proxy.example:3128#Proxy"), "HTTP", "Proxy"},
        {"ssh", QStringLiteral("ssh://root:pw@ssh.example.com:22#Shell"), "SSH", "Shell"},
        {"hysteria",
         QStringLiteral("hysteria://h1.example.com:36712?protocol=udp&auth=a&peer=h1.example.com#H1"),
         "Hysteria", "H1"},
        {"wireguard link with the fixture keys", wgLink(), "WireGuard", "WG"},
        {"dns over tls", QStringLiteral("dns://dns.example:853?type=tls#My%20DNS"), "DNS", "My DNS"},
        {"the OpenVPN fixture as text keeps the stored name", fixture("openvpn/userpass_tcp.ovpn"), "OpenVPN",
         "Office"},
        {"the OpenVPN fixture as a link",
         OpenVpnProfile::toShareUri(fixture("openvpn/cert_udp.ovpn"), QStringLiteral("Lab")), "OpenVPN",
         "Lab"},
    };
    for (const KindCase& k : cases) {
        SCOPED_TRACE(k.name);
        // The stored name only counts where the text has no name of its own.
        Editor editor(k.uri, QStringLiteral("Office"), en.t("editConfig"), store, en);
        EXPECT_EQ(editor.tab(), Editor::formTab);
        EXPECT_EQ(editor.badge(), k.badge);
        ASSERT_NE(editor.form(), nullptr);
        ASSERT_TRUE(editor.setTab(Editor::linkTab));
        EXPECT_EQ(editor.statusText(), "");
        ASSERT_TRUE(editor.save());
        ASSERT_TRUE(editor.lastSaved().has_value()) << editor.statusText().toStdString();
        EXPECT_EQ(editor.lastSaved()->remark, k.remark);
        const auto read = ConfigParser::parse(editor.lastSaved()->link);
        ASSERT_TRUE(read.has_value()) << editor.lastSaved()->link.toStdString();
        const auto again = ManualConfig::fromUri(editor.lastSaved()->link);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->kind, editor.config()->kind);
    }
}

TEST_F(EditorSheet, NamesInsideLinks) {
    struct NameCase {
        const char* name;
        QString text;
        QString newName;
        QString remark;   // read back
        QString renamed;  // after withRemark(text, newName)
    };
    const QString ovpnWithUrl =
        QStringLiteral("client\nremote vpn.example.com 1194\n# help: https://example.com/faq#setup\n");
    const QString vm = vmessLink("Old");
    const NameCase cases[] = {
        {"fragment decoded, plus kept", "trojan://p@h.example:443#Caf%C3%A9+Bar", "New name", "Café+Bar",
         "trojan://p@h.example:443#New%20name"},
        {"bad escape gives the text as written", "trojan://p@h.example:443#50%zz", "", "50%zz",
         "trojan://p@h.example:443"},
        {"bad UTF-8 gives the text as written", "trojan://p@h.example:443#%C3%28", "x", "%C3%28",
         "trojan://p@h.example:443#x"},
        {"a lone # is no name", "trojan://p@h.example:443#", " A  B ", "",
         "trojan://p@h.example:443#A%20%20B"},
        {"component set kept", "socks5://h.example:1080", "a-_.!~*'()b/ü", "",
         "socks5://h.example:1080#a-_.!~*'()b%2F%C3%BC"},
        {"a line break after the name is not part of it", "trojan://p@h.example:443#Name\n", "N", "Name",
         "trojan://p@h.example:443#N"},
        {"trailing line break not before the name", "trojan://p@h.example:443\n", "N", "",
         "trojan://p@h.example:443#N"},
        {"an .ovpn text with a URL inside is no link", ovpnWithUrl, "Name", "", ovpnWithUrl},
        {"JSON naming a URL is no link", R"({"server":"https://a.example/#x"})", "Name", "",
         R"({"server":"https://a.example/#x"})"},
        {"an INI comment is no fragment", "[Interface]\n# Name = A\n", "B", "", "[Interface]\n# Name = A\n"},
        {"vmess: the name is the record's", vm, "", "Old", ""},
        {"an unreadable vmess link stays as it is", "vmess://!!!", "Name", "", "vmess://!!!"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Editor::remarkFromUri(c.text), c.remark);
        if (QString(c.name).startsWith("vmess: ")) continue;
        EXPECT_EQ(Editor::withRemark(c.text, c.newName), c.renamed);
    }
    // A vmess rename goes through its record: "ps" changes, no fragment appears.
    const QString renamed = Editor::withRemark(vm, QStringLiteral("  New one "));
    EXPECT_FALSE(renamed.contains('#'));
    EXPECT_EQ(Editor::remarkFromUri(renamed), "New one");
    const auto profile = ConfigParser::parse(renamed);
    ASSERT_TRUE(profile.has_value());
    EXPECT_EQ(profile->tag, "New one");
}

TEST_F(EditorSheet, StepsThroughTheTabs) {
    const QString vless =
        QStringLiteral("vless://%1@v.example.com:443?encryption=none&security=tls&sni=v.example.com#Work")
            .arg(kUuid);
    const QString plainVless =
        QStringLiteral("vless://%1@v.example.com:443?encryption=none&security=tls&sni=v.example.com")
            .arg(kUuid);
    const QString trojan = QStringLiteral("trojan://secret@t.example.com:443?sni=t.example.com");
    const QString outbound =
        R"({"type":"vless","server":"o.example.com","server_port":443,"uuid":")" + kUuid + R"("})";
    // Leaving the JSON tab applies it, and a raw entry's object goes back re-indented.
    const QString indentedOutbound = dumpJson(*parseJson(outbound), 2);
    const QString wgIni = fixture("wireguard/wg-quick.conf");
    const QString ovpn = fixture("openvpn/userpass_tcp.ovpn");
    const QString raw = QStringLiteral("  not a config at all  ");
    const Case cases[] = {
        {"a fragment wins over the stored name",
         vless,
         "Stored",
         {saveNow},
         {.tab = Editor::formTab, .name = "Work", .savedRemark = "Work"}},
        {"a stored name is folded into a link without one, trimmed and encoded",
         trojan,
         "  My box ",
         {tab(Editor::linkTab)},
         {.link = written(trojan + "#My%20box"), .name = "My box", .preview = written(trojan + "#My%20box")}},
        {"an INI text keeps its comment name and gains no fragment",
         wgIni,
         "Stored",
         {tab(Editor::linkTab), saveNow},
         {.badge = "WireGuard", .name = "", .savedRemark = "Frankfurt 1"}},
        {"a name typed for an INI text replaces the comment's",
         wgIni,
         "",
         {tab(Editor::linkTab), name("Berlin"), saveNow},
         {.savedRemark = "Berlin"}},
        {"a JSON outbound opens on JSON as raw",
         outbound,
         "Raw",
         {},
         {.tab = Editor::jsonTab,
          .badge = "JSON",
          .hasForm = false,
          .jsonStarts = "{\n  \"type\": \"vless\""}},
        {"a raw entry's JSON applied goes into the link re-indented",
         outbound,
         "Raw",
         {json(R"({"type":"vless","server":"p.example.com"})"), applyJson},
         {.link = "{\n  \"type\": \"vless\",\n  \"server\": \"p.example.com\"\n}",
          .hasForm = false,
          .toasts = QStringList{"JSON applied"}}},
        {"Save on the raw notice hands the text over",
         outbound,
         "Raw",
         {tab(Editor::formTab), saveNow},
         {.tab = Editor::formTab, .savedLink = indentedOutbound, .savedRemark = "Raw"}},
        {"start blank on the raw notice, then Save finds the empty address",
         outbound,
         "Raw",
         {tab(Editor::formTab), blank, saveNow},
         {.badge = "VLESS",
          .link = indentedOutbound,
          .status = "Fix the highlighted fields before saving",
          .hasForm = true,
          .formField = "remark=Raw",
          .nothingSaved = true}},
        {"start blank, fill it in, Save writes the new link with the old name",
         outbound,
         "Raw",
         {tab(Editor::formTab), blank, setField("address", "n.example.com"), setField("authId", kUuid),
          saveNow},
         {.name = "Raw", .status = "", .savedRemark = "Raw"}},
        {"unreadable text in the link field is saved as typed, trimmed",
         vless,
         "",
         {tab(Editor::linkTab), link(raw), saveNow},
         {.badge = "JSON",
          .status = "Could not read this config. Saving keeps the text exactly as typed.",
          .hasForm = false,
          .jsonStarts = "not a config at all",
          .savedLink = raw.trimmed(),
          .savedRemark = "Work",
          .savedReadable = false}},
        {"a readable link typed again clears the status and brings the form back",
         vless,
         "",
         {tab(Editor::linkTab), link(raw), link(trojan + "#T"), tab(Editor::formTab)},
         {.badge = "Trojan", .status = "", .hasForm = true, .formField = "address=t.example.com"}},
        {"a name edit rewrites the fragment and the form takes it on entry",
         vless,
         "",
         {tab(Editor::linkTab), name("  Home "), tab(Editor::formTab)},
         {.link = written(plainVless + "#Home"),
          .name = "  Home ",
          .status = "",
          .formField = "remark=Home"}},
        {"an invalid field keeps the preview at the last good link and Save says why",
         vless,
         "",
         {setField("port", "70000"), saveNow},
         {.link = vless,
          .preview = vless,
          .status = "Fix the highlighted fields before saving",
          .nothingSaved = true}},
        {"leaving the form with an invalid field leaves the link as it was",
         vless,
         "",
         {setField("port", "70000"), tab(Editor::linkTab)},
         {.link = vless, .name = "Work"}},
        {"a valid field edit shows in the preview and reaches the link on leaving",
         vless,
         "",
         {setField("port", "8443"), tab(Editor::linkTab)},
         {.link = written(QString(vless).replace(":443?", ":8443?")),
          .preview = written(QString(vless).replace(":443?", ":8443?"))}},
        {"a kind picked in the form changes the badge at once",
         vless,
         "",
         {pick("kind", "trojan")},
         {.badge = "Trojan"}},
        {"JSON that is no object",
         vless,
         "",
         {tab(Editor::jsonTab), json("[1, 2]"), applyJson},
         {.jsonError = "This JSON is not a single config object", .toasts = QStringList{}}},
        {"JSON naming an unknown protocol",
         vless,
         "",
         {tab(Editor::jsonTab), json(R"({"protocol":"v2ray"})"), applyJson},
         {.link = written(vless), .jsonError = "Unknown protocol in this JSON"}},
        {"JSON that does not parse names the reader's complaint",
         vless,
         "",
         {tab(Editor::jsonTab), json("{\"protocol\": "), applyJson},
         {.jsonError = "Not valid JSON: parse error at line 1, column 13: syntax error while parsing value - "
                       "unexpected end of input; expected '[', '{', or a literal"}},
        {"empty JSON",
         vless,
         "",
         {tab(Editor::jsonTab), json("  \n"), applyJson},
         {.jsonError = "The config is empty"}},
        {"applied JSON renames the link and the name field",
         vless,
         "",
         {tab(Editor::jsonTab),
          json(
              R"({"protocol":"trojan","server":"j.example.com","port":443,"password":"pw","name":"From JSON"})"),
          applyJson},
         {.badge = "Trojan",
          .link = "trojan://pw@j.example.com:443?type=tcp&security=none#From%20JSON",
          .name = "From JSON",
          .jsonError = "",
          .toasts = QStringList{"JSON applied"}}},
        {"a dirty JSON survives tab changes until Revert",
         vless,
         "",
         {tab(Editor::jsonTab), json("{ broken"), tab(Editor::linkTab), tab(Editor::jsonTab), revertJson},
         {.link = written(vless),
          .jsonError = "",
          .jsonStarts = "{\n  \"protocol\": \"vless\"",
          .toasts = QStringList{"Back to the saved config"}}},
        {"a dirty JSON that does not apply blocks Save on the JSON tab",
         vless,
         "",
         {tab(Editor::jsonTab), json("{ broken"), saveNow},
         {.status = "Fix the JSON before saving", .nothingSaved = true}},
        {"leaving the JSON tab applies it silently",
         vless,
         "",
         {tab(Editor::jsonTab),
          json(R"({"protocol":"trojan","server":"j.example.com","port":443,"password":"pw"})"),
          tab(Editor::linkTab)},
         {.badge = "Trojan",
          .link = "trojan://pw@j.example.com:443?type=tcp&security=none#j.example.com",
          .name = "j.example.com",
          .toasts = QStringList{}}},
        {"the engine view applies a dirty JSON first",
         vless,
         "",
         {tab(Editor::jsonTab),
          json(R"({"protocol":"trojan","server":"j.example.com","port":443,"password":"pw"})"), engineView},
         {.badge = "Trojan", .engineStarts = "{\n  \"type\": \"trojan\""}},
        {"the engine view of an OpenVPN profile is the builder's refusal",
         ovpn,
         "",
         {tab(Editor::jsonTab), engineView},
         {.badge = "OpenVPN", .engineStarts = "// "}},
        {"the engine view of a DNS link is the builder's refusal",
         "dns://dns.example:853?type=tls#D",
         "",
         {tab(Editor::jsonTab), engineView, configView, engineView},
         {.engineStarts = "// "}},
        {"the engine view of a WireGuard link is an endpoint",
         wgLink(),
         "",
         {tab(Editor::jsonTab), engineView},
         {.engineStarts = "{\n  \"type\": \"wireguard\""}},
        {"an empty link cannot be saved and the bar shows a dash",
         vless,
         "",
         {tab(Editor::linkTab), link("   "), saveNow},
         {.bar = "-", .status = "The config is empty", .nothingSaved = true}},
        {"the bar writes line breaks as middle dots",
         "[Interface]\n  PrivateKey = x  \n\n[Peer]\n",
         "",
         {},
         {.bar = "[Interface] · PrivateKey = x · [Peer] ·"}},
    };
    for (const Case& c : cases) run(c);
}

TEST_F(EditorSheet, StepsThatAreNotOnScreen) {
    const QString vless = QStringLiteral("vless://%1@v.example.com:443?security=tls#V").arg(kUuid);
    const QString outbound = R"({"type":"vless","server":"o.example.com"})";
    struct Off {
        const char* name;
        QString uri;
        std::vector<Step> before;
        Step step;
    };
    const Off cases[] = {
        {"the link field off the Link tab", vless, {}, link("x")},
        {"the name field off the Link tab", vless, {tab(Editor::jsonTab)}, name("x")},
        {"Apply off the JSON tab", vless, {tab(Editor::linkTab)}, applyJson},
        {"Revert in the engine view", vless, {tab(Editor::jsonTab), engineView}, revertJson},
        {"a JSON edit in the engine view", vless, {tab(Editor::jsonTab), engineView}, json("{}")},
        {"the view switch of a raw entry", outbound, {}, engineView},
        {"start blank while the form is there", vless, {}, blank},
        {"start blank off the Form tab", outbound, {}, blank},
    };
    for (const Off& c : cases) {
        SCOPED_TRACE(c.name);
        Editor editor(c.uri, {}, {}, store, en);
        for (const Step& s : c.before) ASSERT_TRUE(s.run(editor)) << s.what;
        const QString linkBefore = editor.linkText();
        const QString jsonBefore = editor.jsonText();
        EXPECT_FALSE(c.step.run(editor));
        EXPECT_EQ(editor.linkText(), linkBefore);
        EXPECT_EQ(editor.jsonText(), jsonBefore);
    }
    Editor empty(QString(), {}, {}, store, en);
    EXPECT_FALSE(empty.openQr(nullptr));
}

// A kept unknown key and the link's spellings survive a trip through every view untouched.
TEST_F(EditorSheet, UntouchedLinkSurvivesEveryView) {
    const QString link =
        QStringLiteral(
            "vless://%1@v.example.com:443?encryption=none&security=reality&sni=www.example.com&fp=chrome"
            "&pbk=SIIyWuMJIJiDX_6x4XvEn5rBwbkFTmqZ-rAZX9oi40M&sid=ab12&type=grpc&serviceName=svc&x-keep=1#R")
            .arg(kUuid);
    Editor editor(link, {}, {}, store, en);
    ASSERT_TRUE(editor.setTab(Editor::jsonTab));
    ASSERT_TRUE(editor.editJson(editor.jsonText()));
    ASSERT_TRUE(editor.apply());
    ASSERT_TRUE(editor.setTab(Editor::formTab));
    ASSERT_TRUE(editor.setTab(Editor::linkTab));
    ASSERT_TRUE(editor.save());
    ASSERT_TRUE(editor.lastSaved().has_value()) << editor.statusText().toStdString();
    const auto before = ManualConfig::fromUri(link);
    const auto after = ManualConfig::fromUri(editor.lastSaved()->link);
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(after.has_value()) << editor.lastSaved()->link.toStdString();
    EXPECT_EQ(static_cast<const config_builder::ManualConfigFields&>(*after),
              static_cast<const config_builder::ManualConfigFields&>(*before))
        << editor.lastSaved()->link.toStdString();
    EXPECT_TRUE(editor.lastSaved()->link.contains("x-keep=1"));
}

}  // namespace
}  // namespace harlix
