// harlix-inspect editor sheet through the built program: the sheet opened on stdin, the user's
// steps, what it shows after them, and steps that are not on screen refused with exit 2.
#include <gtest/gtest.h>

#include <QLocale>
#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "core/l10n/strings.h"
#include "data/models/json.h"
#include "support/net_namespace.h"
#include "support/test_paths.h"
#include "vpn_core/parse/config_parser.h"

namespace harlix {
namespace {

// Every case starts a fresh child with the stored entry on its input and the user's steps as
// options, and an accepted run prints one JSON document of the sheet as it stands afterwards. The
// first test compares listed top-level members of that document and leaves nested ones to an
// optional check. The second takes steps that do not fit the state of the sheet and expects exit
// code 2 with nothing printed. The fixture points the data and config folders into a temporary
// directory, so the runs do not depend on the settings of the machine.
std::string tool() { return (test::binaryDir() / "bin" / "harlix-inspect").string(); }

const std::string kVless =
    "vless://"
    "5c4f2c47-2d7c-4b3e-9a51-7d1c6c3e2a10@v.example.com:443?encryption=none&security=tls&sni=v.example.com#"
    "Work";
// It carries no name of its own, so the sheet opens with an empty name even though a remark is
// passed.
const std::string kOutbound = R"({"type":"vless","server":"o.example.com","server_port":443})";

// A WireGuard link with the fixture's keys.
std::string wgLink() {
    // WireGuard keys are Base64 and may hold "+", "/" and "=", which have meanings of their own in
    // a link; percent-encoding keeps them whole. Trimming first drops the line end of the key
    // file, which would otherwise be encoded into the key.
    const auto encoded = [](const std::string& file) {
        return QString::fromLatin1(
                   QString::fromStdString(test::fixtureText(file)).trimmed().toUtf8().toPercentEncoding())
            .toStdString();
    };
    // The slash of the address is already written as %2F. The fragment WG is the name that the
    // .conf case expects to find again after the paste.
    return "wireguard://" + encoded("wireguard/client.key") +
           "@wg.example.com:51820?publickey=" + encoded("wireguard/server.pub") + "&address=10.0.0.2%2F32#WG";
}

class InspectEditorSheet : public ::testing::Test {
protected:
    // Only "editor" is fixed here. The cases pass "sheet" themselves, because an option such as
    // --language has to be able to stand before it.
    test::RunResult sheet(const std::vector<std::string>& args, const std::string& input) {
        std::vector<std::string> line = {tool(), "editor"};
        line.insert(line.end(), args.begin(), args.end());
        return test::runProgram(line, input);
    }
    // Has to stay above the three variables: members are built in the order of declaration and
    // these paths are made from it. Destruction runs backwards, so the directory outlives them.
    test::TempDir dir{"harlix-inspect-editor-sheet"};
    // APPDATA is what Windows programs look at, the two XDG variables serve Linux; setting all
    // three lets the test run unchanged on both.
    test::ScopedEnv appData{"APPDATA", (dir / "roaming").string()};
    test::ScopedEnv data{"XDG_DATA_HOME", (dir / "data").string()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").string()};
};

// The field of that name in the printed form, or null.
Json field(const Json& out, const std::string& name) {
    // On the raw notice, and for text that is no profile, "form" is null and has no fields to
    // walk.
    if (!out["form"].is_object()) return nullptr;
    for (const Json& f : out["form"]["fields"])
        if (f["name"] == name) return f;
    return nullptr;
}

Json section(const Json& out, const std::string& key) {
    // Same guard as in field(); sections are found by their key.
    if (!out["form"].is_object()) return nullptr;
    for (const Json& s : out["form"]["sections"])
        if (s["key"] == key) return s;
    return nullptr;
}

TEST_F(InspectEditorSheet, StepsAndWhatTheSheetShows) {
    // The expected German texts are taken from the string table itself, so a reworded translation
    // does not break the case.
    const Strings de(QLocale(QStringLiteral("de")));
    const std::string ovpn = test::fixtureText("openvpn/userpass_tcp.ovpn");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        // Members left out are not compared, and a nullptr states that the member must be null. An
        // empty value leaves the whole result to the check.
        Json expected;  // members compared as they stand
        std::function<void(const Json&)> check = nullptr;
    };
    // Each entry gives a name, the options, the text on the input, the members to compare and,
    // where nested parts matter, a check.
    const Case cases[] = {
        {"a link opens on the form with its kind",
         {"sheet", "--remark", "Stored"},
         kVless,
         {{"tab", "form"},
          {"badge", "VLESS"},
          {"name", "Work"},
          {"status", nullptr},
          {"jsonError", nullptr},
          {"engine", nullptr},
          {"saved", nullptr},
          {"toasts", Json::array()}},
         [](const Json& out) {
             EXPECT_EQ(out["form"]["kind"], "vless");
             EXPECT_EQ(out["form"]["pills"]["kind"], "vless");
             EXPECT_EQ(out["form"]["formError"], nullptr);
             EXPECT_EQ(field(out, "address")["text"], "v.example.com");
             EXPECT_EQ(section(out, "server")["open"], true);
         }},
        {"a JSON outbound opens on JSON with the raw notice",
         {"sheet", "--remark", "Raw"},
         kOutbound,
         {{"tab", "json"}, {"badge", "JSON"}, {"form", nullptr}, {"name", ""}},
         [](const Json& out) {
             // rfind with position 0 finds a match only at the very start. The one-line input must
             // come back indented by two spaces with "type" still first.
             EXPECT_EQ(out["json"].get<std::string>().rfind("{\n  \"type\": \"vless\"", 0), 0u);
         }},
        {"Save on the raw notice hands the text over",
         {"sheet", "--remark", "Raw", "--tab", "form", "--save"},
         kOutbound,
         // Leaving the JSON tab applied the object: it goes back re-indented.
         {{"saved", {{"link", Json::parse(kOutbound).dump(2)}, {"remark", "Raw"}}}, {"status", nullptr}}},
        {"a name typed on the Link tab is saved as the fragment",
         {"sheet", "--tab", "link", "--name", "Home office", "--save"},
         kVless,
         {{"tab", "link"}, {"name", "Home office"}},
         [](const Json& out) {
             const std::string link = out["saved"]["link"];
             // The space of "Home office" becomes %20 in the link, while the remark saved beside
             // it keeps the plain text.
             EXPECT_TRUE(link.ends_with("#Home%20office")) << link;
             EXPECT_EQ(out["saved"]["remark"], "Home office");
             // Saving the name also rewrites the link shown on the tab; the two must not drift
             // apart.
             EXPECT_EQ(out["link"], link);
             // The rewritten link must still be one that the parser accepts.
             EXPECT_TRUE(ConfigParser::parse(QString::fromStdString(link)).has_value());
         }},
        {"an invalid port blocks Save and shows its message",
         {"sheet", "--set", "port=70000", "--save"},
         kVless,
         {{"saved", nullptr}, {"status", "Fix the highlighted fields before saving"}, {"link", kVless}},
         [](const Json& out) {
             // 70000 is above the highest port, 65535. The field gets its own message and the form
             // an error as well, while the expected link above is still the opened one: the bad
             // value is not written into it.
             EXPECT_NE(field(out, "port")["error"], "");
             EXPECT_NE(out["form"]["formError"], nullptr);
         }},
        {"a kind pill changes the badge and the form",
         {"sheet", "--pill", "kind=trojan"},
         kVless,
         {{"badge", "Trojan"}},
         [](const Json& out) { EXPECT_EQ(out["form"]["kind"], "trojan"); }},
        {"a section header opens its section",
         {"sheet", "--toggle", "security"},
         kVless,
         {},
         [](const Json& out) { EXPECT_EQ(section(out, "security")["open"], true); }},
        {"JSON that is no object",
         {"sheet", "--tab", "json", "--json", "[1, 2]", "--apply"},
         kVless,
         {{"jsonError", "This JSON is not a single config object"}, {"toasts", Json::array()}}},
        {"applied JSON goes into the link with a toast",
         {"sheet", "--tab", "json", "--json",
          R"({"protocol":"trojan","server":"j.example.com","port":443,"password":"pw","name":"J"})",
          "--apply"},
         kVless,
         {{"badge", "Trojan"},
          {"link", "trojan://pw@j.example.com:443?type=tcp&security=none#J"},
          {"name", "J"},
          {"jsonError", nullptr},
          {"toasts", {"JSON applied"}}}},
        {"the engine view of a link",
         {"sheet", "--tab", "json", "--view", "engine"},
         kVless,
         {},
         [](const Json& out) {
             // The engine view is a text that contains JSON, so it is parsed a second time.
             const Json engine = Json::parse(out["engine"].get<std::string>());
             EXPECT_EQ(engine["type"], "vless");
             // The tag is fixed and does not come from the name of the link, which is "Work".
             EXPECT_EQ(engine["tag"], "proxy");
         }},
        {"the engine view of an OpenVPN profile is the refusal",
         {"sheet", "--tab", "json", "--view", "engine"},
         ovpn,
         {{"badge", "OpenVPN"}},
         [](const Json& out) { EXPECT_EQ(out["engine"].get<std::string>().rfind("// ", 0), 0u); }},
        {"the OpenVPN sub-form's tile and summary",
         {"sheet"},
         ovpn,
         {{"tab", "form"}},
         [](const Json& out) {
             // A failed ASSERT leaves only this lambda. It keeps the lines below from reading into
             // a null, and the loop goes on with the next case.
             ASSERT_TRUE(out["form"]["ovpn"].is_object()) << out.dump();
             EXPECT_EQ(out["form"]["ovpn"]["problem"], nullptr);
             EXPECT_TRUE(out["form"]["ovpn"]["tile"].is_string());
             EXPECT_FALSE(out["form"]["ovpn"]["summary"].empty());
         }},
        {"a .conf pasted into the WireGuard sub-form keeps the link's name",
         {"sheet", "--clipboard", test::fixtureText("wireguard/amneziawg.conf"), "--paste-conf"},
         wgLink(),
         {{"badge", "WireGuard"}, {"toasts", {"Config file read"}}},
         [](const Json& out) {
             // The pasted file switches the format pill to ini.
             EXPECT_EQ(out["form"]["pills"]["wgFormat"], "ini");
             // The name WG can only come from the opened link's fragment if the paste keeps it.
             // The preview joins the lines of the config with a middle dot.
             EXPECT_EQ(
                 out["preview"].get<std::string>().rfind("# Name = WG · [Interface] · PrivateKey = ", 0), 0u)
                 << out["preview"];
         }},
        {"texts in the chosen language",
         {"--language", "de", "sheet", "--tab", "link", "--link", "kein Profil"},
         kVless,
         {{"status", de.t("cfgParseFailed").toStdString()},
          {"badge", de.t("cfgTabJson").toStdString()},
          {"form", nullptr}}},
        {"an empty link cannot be saved; the bar shows a dash",
         {"sheet", "--tab", "link", "--link", "  ", "--save"},
         kVless,
         {{"preview", "-"}, {"status", "The config is empty"}, {"saved", nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::RunResult r = sheet(c.args, c.input);
        // Ends the whole test, not just the case: without a good run there is no document to
        // parse.
        ASSERT_EQ(r.code, 0) << r.errors;
        const Json out = Json::parse(r.output);
        // The key is printed on failure, so the report names the member together with the traced
        // case.
        for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(out[key], value) << key;
        if (c.check) c.check(out);
    }
}

TEST_F(InspectEditorSheet, StepsNotOnScreenExitWithTwo) {
    struct Case {
        const char* name;
        std::vector<std::string> steps;
        std::string input;
    };
    // These steps exist but do not fit the state they are taken in: --apply works on the JSON tab
    // in the test above, and the engine view opens for a link but not for a raw entry. With a link
    // the sheet starts on the Form tab, which is why some cases change tabs first.
    const Case cases[] = {
        {"Apply off the JSON tab", {"--tab", "link", "--apply"}, kVless},
        {"Revert on the form", {"--revert"}, kVless},
        {"a field hidden for the kind", {"--set", "tuicPassword=x"}, kVless},
        {"a form field off the Form tab", {"--tab", "link", "--set", "address=x"}, kVless},
        {"a pill on the raw notice", {"--tab", "form", "--pill", "kind=vless"}, kOutbound},
        {"the view switch of a raw entry", {"--view", "engine"}, kOutbound},
        {"the link field off the Link tab", {"--link", "x"}, kVless},
        {"start blank while the form is there", {"--start-blank"}, kVless},
        {"a conf paste outside the WireGuard sub-form",
         {"--clipboard", "[Interface]", "--paste-conf"},
         kVless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"sheet"};
        args.insert(args.end(), c.steps.begin(), c.steps.end());
        const test::RunResult r = sheet(args, c.input);
        EXPECT_EQ(r.code, 2) << r.output;
        // Steps before the refused one may have worked, such as the change of tab before --apply,
        // yet no half-way state is printed.
        EXPECT_EQ(r.output, "");
        // The message is checked too, because the exit code alone does not tell which refusal it
        // was.
        EXPECT_NE(r.errors.find("not on screen"), std::string::npos) << r.errors;
    }
}

}  // namespace
}  // namespace harlix
