// The protocol form's rows for each kind and its settings, the user's steps (typing, pasting,
// pills, switches, section taps, kind switches, flushes) and what they leave on screen, and the
// links a successful flush writes, read back by the link parser.
#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>

#include <functional>
#include <string>
#include <vector>

#include "features/vpn/editor/advanced_config_form_state.h"
#include "features/vpn/editor/dns_config_form_state.h"
#include "features/vpn/editor/openvpn_config_form_state.h"
#include "features/vpn/editor/wireguard_config_form_state.h"
#include "support/qt_app.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {
namespace {

using config_builder::ManualConfig;
using config_builder::ManualConfigFields;
using config_builder::ProtoKind;
using config_builder::SecurityKind;
using config_builder::TransportKind;
using Form = AdvancedConfigFormState;

const Strings en(QLocale(QStringLiteral("en")));

std::unique_ptr<Form> makeForm(ManualConfig c) {
    test::qtApp();
    return std::make_unique<Form>(std::move(c), QString(), nullptr, en);
}

// "kind | server: remark address ... | security: ..." — the built rows by name, each section
// header starting a group (a closed one in brackets).
std::string shape(const Form& form) {
    std::string out;
    for (const Form::Row& r : form.rows()) {
        if (r.kind == Form::RowKind::section) {
            out += " | " + std::string(r.open ? "" : "(") + r.name.toStdString() + (r.open ? ":" : "):");
        } else {
            out += (out.empty() ? "" : " ") + r.name.toStdString();
        }
    }
    return out;
}

// The label of each shown text field whose label depends on the kind.
std::string label(const Form& form, const char* name) {
    const Form::Row* r = form.row(QString::fromLatin1(name), Form::RowKind::field);
    return r ? r->label.toStdString() : "<none>";
}

std::string selectedPills(const Form& form, const char* group) {
    const Form::Row* r = form.row(QString::fromLatin1(group), Form::RowKind::pills);
    if (!r) return "<none>";
    std::string out;
    for (const auto& p : r->pills)
        if (p.selected) out += (out.empty() ? "" : ",") + p.label.toStdString();
    return out;
}

std::string pillLabels(const Form& form, const char* group) {
    const Form::Row* r = form.row(QString::fromLatin1(group), Form::RowKind::pills);
    if (!r) return "<none>";
    std::string out;
    for (const auto& p : r->pills) out += (out.empty() ? "" : " ") + p.label.toStdString();
    return out;
}

std::string error(const Form& form, const char* name) {
    const Form::Row* r = form.row(QString::fromLatin1(name), Form::RowKind::field);
    return r ? r->error.toStdString() : "<none>";
}

std::string text(const char* key) { return en.t(QString::fromLatin1(key)).toStdString(); }

void openAll(Form& form) {
    for (const char* key : {"security", "transport", "options"})
        if (form.row(QString::fromLatin1(key))) form.toggleSection(QString::fromLatin1(key));
}

TEST(AdvancedConfigForm, RowsPerKindAndSettings) {
    struct Case {
        const char* name;
        ManualConfigFields fields;
        std::string rows;  // with every section opened
        std::string authLabel;
    };
    const Case cases[] = {
        {"vless over tls and tcp",
         {.kind = ProtoKind::vless},
         "kind | server: remark address port authId flow | security: security sni alpn fingerprint "
         "allowInsecure"
         " | transport: transport headerType | options: encryption",
         "UUID"},
        {"vless with reality over grpc",
         {.kind = ProtoKind::vless, .transport = TransportKind::grpc, .security = SecurityKind::reality},
         "kind | server: remark address port authId flow | security: security sni alpn fingerprint "
         "allowInsecure"
         " publicKey shortId spiderX | transport: transport grpcServiceName | options: encryption",
         "UUID"},
        {"vless without security over websocket",
         {.kind = ProtoKind::vless, .transport = TransportKind::ws, .security = SecurityKind::none},
         "kind | server: remark address port authId flow | security: security | transport: transport wsPath "
         "wsHost"
         " | options: encryption",
         "UUID"},
        {"vmess over xhttp",
         {.kind = ProtoKind::vmess, .transport = TransportKind::xhttp},
         "kind | server: remark address port authId | security: security sni alpn fingerprint allowInsecure"
         " | transport: transport wsPath wsHost xhttpMode | options: vmessAid vmessScy",
         "UUID"},
        {"trojan over tcp with header camouflage",
         {.kind = ProtoKind::trojan, .headerType = "HTTP"},
         "kind | server: remark address port authId | security: security sni alpn fingerprint allowInsecure"
         " | transport: transport headerType wsPath wsHost",
         "Password"},
        {"trojan keeping reality from another kind",
         {.kind = ProtoKind::trojan,
          .transport = TransportKind::httpUpgrade,
          .security = SecurityKind::reality},
         "kind | server: remark address port authId | security: security sni alpn fingerprint allowInsecure"
         " publicKey shortId spiderX | transport: transport wsPath wsHost",
         "Password"},
        {"shadowsocks",
         {.kind = ProtoKind::shadowsocks},
         "kind | server: remark address port authId ssMethod | options: ssPlugin",
         "Password"},
        {"hysteria2",
         {.kind = ProtoKind::hysteria2},
         "kind | server: remark address port authId | security: sni alpn allowInsecure"
         " | options: hy2Obfs hy2ObfsPassword hy2Up hy2Down hopPorts hopInterval",
         "Password"},
        {"tuic",
         {.kind = ProtoKind::tuic},
         "kind | server: remark address port authId tuicPassword | security: sni alpn allowInsecure"
         " | options: tuicCongestion tuicUdpRelayMode",
         "UUID"},
        {"anytls",
         {.kind = ProtoKind::anytls},
         "kind | server: remark address port authId | security: sni alpn fingerprint allowInsecure",
         "Password"},
        {"socks 5",
         {.kind = ProtoKind::socks},
         "kind | server: remark address port username authId | options: socksCaption socks",
         "Password"},
        {"socks 4a has no password",
         {.kind = ProtoKind::socks, .socksVersion = "4a"},
         "kind | server: remark address port username | options: socksCaption socks",
         "<none>"},
        {"socks 4 has no password",
         {.kind = ProtoKind::socks, .socksVersion = "4"},
         "kind | server: remark address port username | options: socksCaption socks",
         "<none>"},
        {"http with tls",
         {.kind = ProtoKind::http},
         "kind | server: remark address port username authId | security: security sni alpn fingerprint"
         " allowInsecure",
         "Password"},
        {"http without security has no reality pill and no tls fields",
         {.kind = ProtoKind::http, .security = SecurityKind::none},
         "kind | server: remark address port username authId | security: security",
         "Password"},
        {"ssh",
         {.kind = ProtoKind::ssh},
         "kind | server: remark address port username authId sshPrivateKey sshPassphrase sshTcpOnly"
         " | options: sshHostKeys",
         "Password"},
        {"hysteria",
         {.kind = ProtoKind::hysteria},
         "kind | server: remark address port authId | security: sni alpn allowInsecure"
         " | options: hy2ObfsPassword hy2Up hy2Down hopPorts hopInterval",
         "Password"},
        {"wireguard: its sub-form stands for the sections", {.kind = ProtoKind::wireguard}, "kind", "<none>"},
        {"dns: its sub-form stands for the sections", {.kind = ProtoKind::dns}, "kind", "<none>"},
        {"openvpn: its sub-form stands for the sections", {.kind = ProtoKind::openvpn}, "kind", "<none>"},
        {"unrecognised link keys add the kept-as-is card",
         {.kind = ProtoKind::anytls, .extra = TextMap{{"zeta", "1"}, {"alpha", "x y"}}},
         "kind | server: remark address port authId | security: sni alpn fingerprint allowInsecure keptAsIs",
         "Password"},
        {"a wireguard record never shows its kept keys",
         {.kind = ProtoKind::wireguard, .extra = TextMap{{"zeta", "1"}}},
         "kind",
         "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = makeForm(ManualConfig(c.fields));
        openAll(*form);
        EXPECT_EQ(shape(*form), c.rows);
        EXPECT_EQ(label(*form, "authId"), c.authLabel);
    }
}

TEST(AdvancedConfigForm, KindPills) {
    struct Case {
        const char* name;
        ProtoKind kind;
        bool offersOpenVpn;
        std::string labels;
        std::string selected;
    };
    const std::string proxies =
        "VLESS VMess Trojan Shadowsocks Hysteria2 TUIC AnyTLS SOCKS HTTP SSH Hysteria WireGuard DNS";
    const Case cases[] = {
        {"the editor offers no openvpn pill", ProtoKind::vmess, false, proxies, "VMess"},
        {"the add sheet ends the row with openvpn", ProtoKind::vless, true, proxies + " OpenVPN", "VLESS"},
        {"an openvpn record has its pill alone", ProtoKind::openvpn, false, "OpenVPN", "OpenVPN"},
        {"an openvpn record in the add sheet too", ProtoKind::openvpn, true, "OpenVPN", "OpenVPN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = makeForm(ManualConfig({.kind = c.kind}));
        form->setOffersOpenVpn(c.offersOpenVpn);
        EXPECT_EQ(pillLabels(*form, "kind"), c.labels);
        EXPECT_EQ(selectedPills(*form, "kind"), c.selected);
    }
}

TEST(AdvancedConfigForm, OpenVpnPillAsksTheHostAndKeepsTheKind) {
    auto form = makeForm(ManualConfig({.kind = ProtoKind::vless}));
    form->setOffersOpenVpn(true);
    QSignalSpy asked(form.get(), &Form::pickOpenVpn);
    QSignalSpy edited(form.get(), &Form::edited);
    EXPECT_TRUE(form->pick("kind", "OpenVPN"));
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(form->config().kind, ProtoKind::vless);

    auto ovpn = makeForm(ManualConfig({.kind = ProtoKind::openvpn}));
    QSignalSpy ovpnEdited(ovpn.get(), &Form::edited);
    EXPECT_TRUE(ovpn->pick("kind", "openvpn"));
    EXPECT_EQ(ovpnEdited.count(), 0);
    EXPECT_FALSE(ovpn->pick("kind", "vless")) << "only the openvpn pill is on the row";
}

TEST(AdvancedConfigForm, SectionSummariesAndFlags) {
    struct Case {
        const char* name;
        ManualConfigFields fields;
        std::vector<std::string> summaries;  // section:summary
    };
    const Case cases[] = {
        {"an empty address leaves the server summary empty",
         {.kind = ProtoKind::vless, .port = "8443", .sni = "cdn.example"},
         {"server:", "security:TLS, cdn.example", "transport:TCP", "options:"}},
        {"address and port, reality and its sni, a websocket",
         {.kind = ProtoKind::vless,
          .address = "a.example",
          .transport = TransportKind::ws,
          .security = SecurityKind::reality,
          .sni = "x.example"},
         {"server:a.example:443", "security:Reality, x.example", "transport:WebSocket", "options:"}},
        {"a kind without a security choice is always TLS",
         {.kind = ProtoKind::hysteria2, .address = "h", .port = "1", .security = SecurityKind::none},
         {"server:h:1", "security:TLS", "options:"}},
        {"no security on a kind that offers the choice",
         {.kind = ProtoKind::http, .security = SecurityKind::none},
         {"server:", "security:None"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = makeForm(ManualConfig(c.fields));
        std::vector<std::string> got;
        for (const auto& r : form->rows())
            if (r.kind == Form::RowKind::section) got.push_back((r.name + ":" + r.summary).toStdString());
        EXPECT_EQ(got, c.summaries);
    }
}

// One user action; false when the form refused it (not on screen).
using Step = std::function<bool(Form&)>;
Step setText(const char* name, const char* value) {
    return [=](Form& f) { return f.setText(QString::fromLatin1(name), QString::fromUtf8(value)); };
}
Step paste(const char* name, const char* clip) {
    return [=](Form& f) { return f.paste(QString::fromLatin1(name), QString::fromUtf8(clip)); };
}
Step pick(const char* group, const char* value) {
    return [=](Form& f) { return f.pick(QString::fromLatin1(group), QString::fromLatin1(value)); };
}
Step toggle(const char* key) {
    return [=](Form& f) { return f.toggleSection(QString::fromLatin1(key)); };
}
Step flip(const char* name, bool on) {
    return [=](Form& f) { return f.setSwitch(QString::fromLatin1(name), on); };
}
Step flush() {
    return [](Form& f) { return f.flush().link.has_value(); };
}

TEST(AdvancedConfigForm, StepsAndWhatTheyShow) {
    struct Case {
        const char* name;
        ManualConfigFields fields;
        std::vector<Step> steps;
        std::vector<bool> accepted;  // each step's answer
        std::function<void(const Form&)> check;
    };
    const Case cases[] = {
        {"a new form shows no messages although required fields are empty",
         {.kind = ProtoKind::vless, .port = "x"},
         {},
         {},
         [](const Form& f) {
             EXPECT_EQ(shape(f),
                       "kind | server: remark address port authId flow | (security): security sni alpn"
                       " fingerprint allowInsecure | (transport): transport headerType | (options): "
                       "encryption");
             EXPECT_EQ(error(f, "address"), "");
             EXPECT_EQ(error(f, "port"), "");
             EXPECT_EQ(f.formError().toStdString(), "");
             EXPECT_FALSE(f.row("server")->danger);
         }},
        {"emptying the address shows its message at once, the untouched port stays quiet",
         {.kind = ProtoKind::vless, .address = "a", .port = "70000", .authId = "u"},
         {setText("address", "")},
         {true},
         [](const Form& f) {
             EXPECT_EQ(error(f, "address"), text("cfgErrAddress"));
             EXPECT_EQ(error(f, "port"), "");
             EXPECT_TRUE(f.row("server")->danger);
         }},
        {"an edited port shows its message",
         {.kind = ProtoKind::vless, .address = "a", .authId = "u"},
         {setText("port", "0")},
         {true},
         [](const Form& f) { EXPECT_EQ(error(f, "port"), text("cfgErrPort")); }},
        {"a failed flush on a missing reality key opens and colours security",
         {.kind = ProtoKind::vless, .address = "a", .authId = "u", .security = SecurityKind::reality},
         {flush()},
         {false},
         [](const Form& f) {
             const Form::Row* sec = f.row("security");
             EXPECT_TRUE(sec->open);
             EXPECT_TRUE(sec->danger);
             EXPECT_TRUE(f.onScreen("publicKey"));
             EXPECT_EQ(error(f, "publicKey"), text("cfgErrRealityKey"));
             EXPECT_EQ(f.formError().toStdString(), text("cfgErrRealityKey"));
         }},
        {"typing after a failed flush clears the form error but keeps field messages",
         {.kind = ProtoKind::vless, .address = "a", .authId = "u", .security = SecurityKind::reality},
         {flush(), setText("remark", "n")},
         {false, true},
         [](const Form& f) {
             EXPECT_EQ(f.formError().toStdString(), "");
             EXPECT_EQ(error(f, "publicKey"), text("cfgErrRealityKey"));
             EXPECT_TRUE(f.showAllErrors());
         }},
        {"a successful flush ends show-all",
         {.kind = ProtoKind::vless, .address = "a", .port = "0", .authId = "u"},
         {flush(), setText("port", "443"), setText("address", ""), setText("address", "b"), flush(),
          setText("port", "1"), setText("port", "1")},
         {false, true, true, true, true, true, true},
         [](const Form& f) {
             EXPECT_FALSE(f.showAllErrors());
             EXPECT_EQ(error(f, "authId"), "");
         }},
        {"with several faults the form error is the first one's",
         {.kind = ProtoKind::trojan, .port = "0"},
         {flush()},
         {false},
         [](const Form& f) {
             EXPECT_EQ(f.formError().toStdString(), text("cfgErrAddress"));
             EXPECT_EQ(error(f, "port"), text("cfgErrPort"));
             EXPECT_EQ(error(f, "authId"), text("cfgErrAuth"));
         }},
        {"a plugin fault opens and colours the options section after a failed flush",
         {.kind = ProtoKind::shadowsocks, .address = "a", .authId = "p", .ssPlugin = "nonsense-plugin"},
         {flush()},
         {false},
         [](const Form& f) {
             EXPECT_TRUE(f.row("options")->open);
             EXPECT_TRUE(f.row("options")->danger);
             EXPECT_EQ(error(f, "ssPlugin"), text("cfgErrSsPlugin"));
         }},
        {"a hop-ports fault opens options once typed",
         {.kind = ProtoKind::hysteria2, .address = "a", .authId = "p"},
         {toggle("options"), setText("hopPorts", "20000-x"), toggle("options")},
         {true, true, true},
         [](const Form& f) {
             EXPECT_TRUE(f.row("options")->open);
             EXPECT_TRUE(f.row("options")->danger);
             EXPECT_EQ(error(f, "hopPorts"), text("cfgErrHopPorts"));
         }},
        {"a header tap on a section held open by an error leaves it open",
         {.kind = ProtoKind::vless, .address = "a", .authId = "u"},
         {setText("authId", ""), toggle("server"), toggle("server"), toggle("server")},
         {true, true, true, true},
         [](const Form& f) {
             EXPECT_TRUE(f.row("server")->open);
             EXPECT_TRUE(f.onScreen("authId"));
         }},
        {"fields of a closed section cannot be reached",
         {.kind = ProtoKind::vless},
         {setText("sni", "x"), pick("security", "none"), toggle("security"), setText("sni", "x"),
          toggle("server"), setText("address", "a")},
         {false, false, true, true, true, false},
         [](const Form& f) {
             EXPECT_EQ(f.config().sni.toStdString(), "x");
             EXPECT_EQ(f.config().address.toStdString(), "");
         }},
        {"hidden fields and unknown pills are refused",
         {.kind = ProtoKind::vless},
         {setText("tuicPassword", "x"), setText("kind", "x"), pick("transport", "quic"), pick("socks", "5"),
          flip("allowInsecure", true), paste("remark", "x"), setText("nonsense", "x")},
         {false, false, false, false, false, false, false},
         [](const Form& f) { EXPECT_EQ(f.config(), ManualConfig({.kind = ProtoKind::vless})); }},
        {"from vless with reality to trojan: reality stays, no security pill selected",
         {.kind = ProtoKind::vless, .security = SecurityKind::reality, .sni = "s.example", .publicKey = "pk"},
         {pick("kind", "trojan"), toggle("security")},
         {true, true},
         [](const Form& f) {
             EXPECT_EQ(f.config().security, SecurityKind::reality);
             EXPECT_EQ(selectedPills(f, "security"), "");
             EXPECT_EQ(pillLabels(f, "security"), "None TLS");
             EXPECT_EQ(f.row("security")->summary.toStdString(), "Reality, s.example");
             EXPECT_TRUE(f.onScreen("publicKey"));
             EXPECT_EQ(f.row("publicKey")->text.toStdString(), "pk");
         }},
        {"a kind switch resets nothing and back restores every field",
         {.kind = ProtoKind::vless, .transport = TransportKind::ws, .extra = TextMap{{"k", "v"}}},
         {setText("address", "a.example"), setText("authId", "uuid-1"), setText("flow", "xtls-rprx-vision"),
          pick("kind", "shadowsocks"), setText("authId", "secret"), pick("kind", "wireguard"),
          pick("kind", "VLESS")},
         {true, true, true, true, true, true, true},
         [](const Form& f) {
             const ManualConfig& c = f.config();
             EXPECT_EQ(c.address.toStdString(), "a.example");
             EXPECT_EQ(c.authId.toStdString(), "secret");
             EXPECT_EQ(c.flow.toStdString(), "xtls-rprx-vision");
             EXPECT_EQ(c.transport, TransportKind::ws);
             EXPECT_EQ(f.row("flow")->text.toStdString(), "xtls-rprx-vision");
             EXPECT_TRUE(f.touched().contains("authId"));
             EXPECT_NE(f.row("keptAsIs"), nullptr);
         }},
        {"socks 4 hides the password and socks 5 brings it back with its text",
         {.kind = ProtoKind::socks, .authId = "pw"},
         {toggle("options"), pick("socks", "SOCKS4"), setText("authId", "x"), pick("socks", "5")},
         {true, true, false, true},
         [](const Form& f) {
             EXPECT_EQ(f.config().socksVersion.toStdString(), "5");
             EXPECT_EQ(f.row("authId")->text.toStdString(), "pw");
         }},
        {"camouflage shows path and host; grpc hides the switch and keeps the value",
         {.kind = ProtoKind::vmess},
         {toggle("transport"), flip("headerType", true), setText("wsPath", "/p"), pick("transport", "grpc"),
          flip("headerType", false)},
         {true, true, true, true, false},
         [](const Form& f) {
             EXPECT_EQ(f.config().headerType.toStdString(), "http");
             EXPECT_EQ(f.config().wsPath.toStdString(), "/p");
             EXPECT_EQ(shape(f).find("wsPath"), std::string::npos);
             EXPECT_TRUE(f.onScreen("grpcServiceName"));
         }},
        {"a security pick clears the spelling the link used",
         {.kind = ProtoKind::vless, .securityLiteral = "xtls"},
         {toggle("security"), pick("security", "TLS")},
         {true, true},
         [](const Form& f) { EXPECT_EQ(f.config().securityLiteral.toStdString(), ""); }},
        {"paste trims once and an empty clipboard changes nothing",
         {.kind = ProtoKind::vless, .authId = "old"},
         {paste("authId", "   "), paste("address", "a"), paste("authId", "  \t new-id \n")},
         {true, false, true},
         [](const Form& f) {
             EXPECT_EQ(f.config().authId.toStdString(), "new-id");
             EXPECT_EQ(f.row("authId")->text.toStdString(), "new-id");
         }},
        {"fields hidden for the kind keep their seeded text through a sync",
         {.kind = ProtoKind::trojan, .tuicPassword = "kept", .sshHostKeys = "ssh-ed25519 AAAA"},
         {setText("address", "a")},
         {true},
         [](const Form& f) {
             EXPECT_EQ(f.config().tuicPassword.toStdString(), "kept");
             EXPECT_EQ(f.config().sshHostKeys.toStdString(), "ssh-ed25519 AAAA");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = makeForm(ManualConfig(c.fields));
        std::vector<bool> answers;
        for (const Step& s : c.steps) answers.push_back(s(*form));
        EXPECT_EQ(answers, c.accepted);
        c.check(*form);
    }
}

TEST(AdvancedConfigForm, EditedOncePerUserChangeOnly) {
    struct Case {
        const char* name;
        Step step;
        int edited;
    };
    const Case cases[] = {
        {"typing", setText("address", "a"), 1},
        {"a paste", paste("authId", " x "), 1},
        {"an empty paste", paste("authId", " "), 0},
        {"a pill", pick("transport", "ws"), 1},
        {"the selected kind again", pick("kind", "vless"), 0},
        {"another kind", pick("kind", "trojan"), 1},
        {"a switch", flip("headerType", true), 1},
        {"a section tap", toggle("options"), 0},
        {"a refused step", setText("tuicPassword", "x"), 0},
        {"a flush", flush(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = makeForm(ManualConfig({.kind = ProtoKind::vless}));
        form->toggleSection("transport");
        QSignalSpy edited(form.get(), &Form::edited);
        c.step(*form);
        EXPECT_EQ(edited.count(), c.edited);
    }
}

TEST(AdvancedConfigForm, ReloadReseedsAndClearsWhatTheUserDid) {
    auto form = makeForm(ManualConfig({.kind = ProtoKind::vless, .port = "0"}));
    form->toggleSection("options");
    ASSERT_FALSE(form->flush().link);
    form->setText("address", "typed");
    form->reloadFrom(ManualConfig({.kind = ProtoKind::tuic, .address = "t.example", .port = "0"}));
    EXPECT_EQ(form->row("address")->text.toStdString(), "t.example");
    EXPECT_TRUE(form->touched().isEmpty());
    EXPECT_FALSE(form->showAllErrors());
    EXPECT_EQ(form->formError().toStdString(), "");
    EXPECT_EQ(error(*form, "port"), "");
    EXPECT_TRUE(form->row("options")->open) << "section flags survive a reload";
    EXPECT_EQ(form->kindName().toStdString(), "tuic");
}

TEST(AdvancedConfigForm, FlushNamesTheSectionToOpen) {
    struct Case {
        const char* name;
        ManualConfigFields fields;
        std::string errorKey;
        std::string section;
    };
    const Case cases[] = {
        {"a missing address", {.kind = ProtoKind::vless, .authId = "u"}, "cfgErrAddress", "server"},
        {"a missing reality key",
         {.kind = ProtoKind::vless, .address = "a", .authId = "u", .security = SecurityKind::reality},
         "cfgErrRealityKey",
         "security"},
        {"a bad plugin",
         {.kind = ProtoKind::shadowsocks, .address = "a", .authId = "p", .ssPlugin = "bogus"},
         "cfgErrSsPlugin",
         "options"},
        {"a wireguard key is the sub-form's",
         {.kind = ProtoKind::wireguard, .address = "a"},
         "cfgErrWgPrivateKey",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = makeForm(ManualConfig(c.fields));
        const Form::Flushed out = form->flush();
        EXPECT_FALSE(out.link);
        EXPECT_EQ(out.errorKey.toStdString(), c.errorKey);
        EXPECT_EQ(out.errorText.toStdString(), text(c.errorKey.c_str()));
        EXPECT_EQ(out.section.toStdString(), c.section);
    }
}

TEST(AdvancedConfigForm, SubFormPerKindMadeFreshOnASwitch) {
    struct Case {
        const char* name;
        ProtoKind kind;
        const char* type;  // class name, or "" for none
    };
    const Case cases[] = {
        {"proxy kinds have none", ProtoKind::vless, ""},
        {"wireguard", ProtoKind::wireguard, "harlix::WireguardConfigFormState"},
        {"dns", ProtoKind::dns, "harlix::DnsConfigFormState"},
        {"openvpn", ProtoKind::openvpn, "harlix::OpenVpnConfigFormState"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = makeForm(ManualConfig({.kind = c.kind}));
        QObject* sub = form->subForm();
        EXPECT_EQ(std::string(sub ? sub->metaObject()->className() : ""), c.type);
    }
    auto form = makeForm(ManualConfig({.kind = ProtoKind::wireguard}));
    QSignalSpy changed(form.get(), &Form::subFormChanged);
    const QPointer<QObject> first = form->subForm();
    form->pick("kind", "dns");
    form->pick("kind", "wireguard");
    EXPECT_NE(form->subForm(), first.data()) << "a switch back makes the sub-form anew";
    EXPECT_EQ(changed.count(), 2);
    form->pick("kind", "vless");
    EXPECT_EQ(form->subForm(), nullptr);
}

TEST(AdvancedConfigForm, SubFormsEditTheSameRecord) {
    // What the DNS sub-form composed stands in the proxy fields after a switch.
    auto form = makeForm(ManualConfig({.kind = ProtoKind::dns}));
    auto* dns = qobject_cast<DnsConfigFormState*>(form->subForm());
    ASSERT_NE(dns, nullptr);
    QSignalSpy edited(form.get(), &Form::edited);
    ASSERT_TRUE(dns->setText("name", "Cloud resolver"));
    ASSERT_TRUE(dns->setText("address", "1.1.1.1"));
    EXPECT_EQ(edited.count(), 2) << "each sub-form edit is the form's edit";
    const QString composed = dns->composed();
    ASSERT_FALSE(composed.isEmpty());
    ASSERT_TRUE(form->pick("kind", "trojan"));
    EXPECT_EQ(form->row("remark")->text.toStdString(), "Cloud resolver");
    EXPECT_EQ(form->row("address")->text, composed);
    EXPECT_EQ(form->config().address, composed);

    // The WireGuard sub-form's messages follow the form: none at first, all after a failed flush,
    // and the form error goes with the next sub-form edit.
    auto wgForm =
        makeForm(ManualConfig({.kind = ProtoKind::wireguard, .address = "wg.example", .port = "51820"}));
    auto* wg = qobject_cast<WireguardConfigFormState*>(wgForm->subForm());
    ASSERT_NE(wg, nullptr);
    ASSERT_NE(wg->row("wgPrivateKey"), nullptr);
    EXPECT_EQ(wg->row("wgPrivateKey")->error.toStdString(), "");
    const Form::Flushed out = wgForm->flush();
    EXPECT_FALSE(out.link);
    EXPECT_EQ(wg->row("wgPrivateKey")->error.toStdString(), text("cfgErrWgPrivateKey"));
    EXPECT_EQ(wgForm->formError().toStdString(), text("cfgErrWgPrivateKey"));
    ASSERT_TRUE(wg->setText("wgPrivateKey", "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk="));
    EXPECT_EQ(wgForm->formError().toStdString(), "");
    EXPECT_EQ(wgForm->config().wgPrivateKey.toStdString(), "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=");
}

TEST(AdvancedConfigForm, OpenVpnSubFormTakesTheReloadedName) {
    auto form = makeForm(ManualConfig({.kind = ProtoKind::openvpn, .remark = "Office"}));
    auto* ovpn = qobject_cast<OpenVpnConfigFormState*>(form->subForm());
    ASSERT_NE(ovpn, nullptr);
    ovpn->setName("Home office");
    EXPECT_EQ(form->currentRemark().toStdString(), "Home office");
    form->reloadFrom(ManualConfig({.kind = ProtoKind::openvpn, .remark = "Branch"}));
    EXPECT_EQ(form->subForm(), ovpn) << "the same kind keeps its sub-form, reseeded";
    EXPECT_EQ(ovpn->name().toStdString(), "Branch");
}

TEST(AdvancedConfigForm, SavedLinksReadBack) {
    struct Case {
        const char* name;
        ProtoKind start;
        std::vector<Step> steps;
        std::string scheme;
    };
    const Case cases[] = {
        {"vless with reality over grpc typed field by field",
         ProtoKind::vless,
         {setText("remark", "Home"), setText("address", "v.example"),
          setText("authId", "b831381d-6324-4d53-ad4f-8cda48b30811"), toggle("security"),
          pick("security", "reality"), setText("sni", "www.example.com"),
          setText("publicKey", "SbVKOEMjK0sIlbwg4akyBg5mL5KZwwB-ed4eEE7YnRc"), toggle("transport"),
          pick("transport", "grpc"), setText("grpcServiceName", "svc")},
         "vless://"},
        {"trojan over websocket switched from vless",
         ProtoKind::vless,
         {setText("remark", "T"), setText("address", "t.example"), setText("authId", "pw"),
          pick("kind", "trojan"), toggle("transport"), pick("transport", "ws"), setText("wsPath", "/ws")},
         "trojan://"},
        {"shadowsocks with its method",
         ProtoKind::shadowsocks,
         {setText("address", "s.example"), setText("port", "8388"), setText("authId", "secret"),
          setText("ssMethod", "chacha20-ietf-poly1305")},
         "ss://"},
        {"hysteria2 with hop ports",
         ProtoKind::hysteria2,
         {setText("address", "h.example"), setText("authId", "pw"), toggle("options"),
          setText("hopPorts", "20000-30000")},
         "hysteria2://"},
        {"socks 4 without a password",
         ProtoKind::socks,
         {setText("address", "127.0.0.1"), setText("port", "1080"), toggle("options"), pick("socks", "4")},
         "socks"},
        {"ssh with a user and a password",
         ProtoKind::ssh,
         {setText("address", "ssh.example"), setText("port", "22"), setText("username", "root"),
          setText("authId", "pw")},
         "ssh://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = makeForm(ManualConfig({.kind = c.start}));
        for (const Step& s : c.steps) EXPECT_TRUE(s(*form));
        const Form::Flushed out = form->flush();
        ASSERT_TRUE(out.link) << out.errorKey.toStdString();
        EXPECT_TRUE(out.link->startsWith(QString::fromStdString(c.scheme))) << out.link->toStdString();
        const auto profile = ConfigParser::parse(*out.link);
        ASSERT_TRUE(profile) << out.link->toStdString();
        const auto back = ManualConfig::fromUri(*out.link);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->address, form->config().address);
        EXPECT_EQ(back->kind, form->config().kind);
    }
}

}  // namespace
}  // namespace harlix
