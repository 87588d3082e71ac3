/*
 * Drives HardenSingbox with JSON texts and checks either the rewritten document or the wording of
 * the refusal, then checks userRulesFolder against a real child process. Many tests walk a local
 * table: a row's document goes in, and a HardenedConfig comes back whose error is looked at before
 * its document. The harden helper serves tests that expect success and fixes the cache path, port
 * and secret which their expected values repeat. Rule-set tests also build a temporary folder and
 * pass it with an owner uid, because acceptance there depends on real files. The tests share no
 * state, so a row or a test can be added without regard to order.
 */
#include "service/config_hardening.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "service/user_rules_folder.h"
#include "support/test_paths.h"

namespace harlix::service {
namespace {

using nlohmann::json;

json harden(const std::string& doc, const std::string& secret = "s3cret") {
    HardenedConfig h = HardenSingbox(doc, "/state/cache.db", 19090, secret);
    // gtest evaluates the streamed message only when the check fails, so *h.error is not read
    // while the optional is empty. The other checks of this form rely on the same thing.
    EXPECT_FALSE(h.error) << *h.error;
    return json::parse(h.document);
}

// Pairs an input document with the level its log section must end up with. The pointers refer to
// string literals, which live for the whole run, so gtest may keep copies of the rows.
struct LevelCase {
    const char* name;
    const char* doc;
    const char* level;
};

// Rows print by name, so that the test list and a failure name them.
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

// Has no body because the rows need no setup; TEST_P and the instantiation need a common fixture
// class to refer to.
class HardenLevel : public ::testing::TestWithParam<LevelCase> {};

// A level that is unknown, of the wrong type or absent falls back to info, and so does a log
// section that is no object. A known level is kept in lower case: WARN becomes warn. The whole
// object is compared, so the row upper_case also proves that the output path is emptied and that
// disabled is gone.
TEST_P(HardenLevel, KeepsOnlyKnownLevelsAndTheServiceLogSettings) {
    json out = harden(GetParam().doc);
    // The parentheses around the braced json keep its commas from splitting the macro's arguments.
    // Indexing a non-const json with a missing name inserts null, so a document without log shows
    // up as a mismatch and not as an exception.
    EXPECT_EQ(out["log"], (json{{"level", GetParam().level}, {"timestamp", true}, {"output", ""}}));
}

// The lambda makes the row name the last part of the test name, as in
// Levels/HardenLevel.KeepsOnlyKnownLevelsAndTheServiceLogSettings/panic. gtest wants these names
// unique and without spaces or punctuation, so a new row has to keep to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Levels, HardenLevel,
    ::testing::Values(LevelCase{"upper_case", R"({"log":{"level":"WARN","output":"/etc/x","disabled":true}})",
                                "warn"},
                      LevelCase{"unknown", R"({"log":{"level":"loud"},"outbounds":[]})", "info"},
                      LevelCase{"number", R"({"log":{"level":3},"outbounds":[]})", "info"},
                      LevelCase{"absent", R"({"outbounds":[]})", "info"},
                      LevelCase{"log_not_object", R"({"log":"debug"})", "info"},
                      LevelCase{"panic", R"({"log":{"level":"Panic"}})", "panic"}),
    [](const auto& tp) { return std::string(tp.param.name); });

// Whatever clash_api the document brings is replaced as a whole: in foreign_controller the
// address, secret, external_ui and the unknown x all vanish, and the debug section beside it goes
// too. Only cache_file survives from the input, with its path exchanged for the service's own.
TEST(HardenSingbox, ControllerApiIsTheServicesOwn) {
    struct Case {
        const char* name;
        const char* doc;
        // An empty secret leaves the member out of clash_api altogether; it is not written as an
        // empty text.
        const char* secret;
        // Holds the complete section, so leftovers fail the row. Nested braces of name and value
        // pairs are read by json as objects.
        json experimental;
    } cases[] = {
        {"no_experimental",
         R"({"outbounds":[]})",
         "k",
         {{"clash_api", {{"external_controller", "127.0.0.1:19090"}, {"secret", "k"}}}}},
        {"foreign_controller",
         R"({"experimental":{"clash_api":{"external_controller":"0.0.0.0:9","secret":"old","external_ui":"/x","x":1},"debug":{"gc":1}}})",
         "k",
         {{"clash_api", {{"external_controller", "127.0.0.1:19090"}, {"secret", "k"}}}}},
        {"empty_secret",
         R"({"experimental":{"clash_api":{"secret":"old"}}})",
         "",
         {{"clash_api", {{"external_controller", "127.0.0.1:19090"}}}}},
        {"cache_file_kept",
         R"({"experimental":{"cache_file":{"enabled":true,"path":"/home/u/x.db","store_fakeip":true}}})",
         "",
         {{"cache_file", {{"enabled", true}, {"path", "/state/cache.db"}, {"store_fakeip", true}}},
          {"clash_api", {{"external_controller", "127.0.0.1:19090"}}}}},
        {"experimental_not_object",
         R"({"experimental":[1]})",
         "",
         {{"clash_api", {{"external_controller", "127.0.0.1:19090"}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service's log section is added to these documents too, which is why only
        // experimental is picked out for the comparison.
        EXPECT_EQ(harden(c.doc, c.secret)["experimental"], c.experimental);
    }
}

// Compares the exact text, because spacing, key order and number format are the subject here and
// would be lost by parsing. 1.5e3 must come out as 1500 and 53.0 as 53. The odd number
// 12345678901234567 lies above 2^53, where a double can no longer hold each whole number, so it
// shows that integers are not passed through floating point.
TEST(HardenSingbox, EncodesCompactlyWithSortedKeysAndWholeNumbers) {
    HardenedConfig h = HardenSingbox(
        R"({"route":{"final":"direct","default_mark":12345678901234567},"inbounds":[{"type":"tun","mtu":1.5e3}],)"
        R"("dns":{"servers":[{"type":"udp","tag":"d","server":"1.1.1.1","server_port":53.0}]}})",
        "/c", 5, "");
    ASSERT_FALSE(h.error) << *h.error;
    EXPECT_EQ(h.document,
              R"({"dns":{"servers":[{"server":"1.1.1.1","server_port":53,"tag":"d","type":"udp"}]},)"
              R"("experimental":{"clash_api":{"external_controller":"127.0.0.1:5"}},)"
              R"("inbounds":[{"mtu":1500,"type":"tun"}],"log":{"level":"info","output":"","timestamp":true},)"
              R"("route":{"default_mark":12345678901234567,"final":"direct"}})");
}

// An empty object and null count as an empty config. Everything else that is not an object gets
// the other message, even well-formed JSON such as [1,2] or a quoted text, and so does a text of
// no characters at all.
TEST(HardenSingbox, RefusesDocumentsThatAreNotObjectsOrEmpty) {
    struct Case {
        const char* doc;
        const char* errorStart;
    } cases[] = {
        {"null", "config is empty"},          {"{}", "config is empty"},
        {"[1,2]", "config is not JSON: "},    {"{\"a\":", "config is not JSON: "},
        {"\"text\"", "config is not JSON: "}, {"", "config is not JSON: "},
    };
    for (const auto& c : cases) {
        HardenedConfig h = HardenSingbox(c.doc, "/c", 1, "");
        ASSERT_TRUE(h.error) << c.doc;
        // rfind with start position 0 can match only at index 0, which makes it a prefix test.
        // Whatever follows the prefix is left open on purpose of the table: the rows state only
        // how the message begins.
        EXPECT_EQ(h.error->rfind(c.errorStart, 0), 0u) << c.doc << " -> " << *h.error;
        // The message for an empty config has no variable tail, so it is compared in full.
        // Wrapping errorStart in std::string makes == compare characters and not pointers.
        if (std::string(c.errorStart) == "config is empty") {
            EXPECT_EQ(*h.error, "config is empty");
        }
    }
}

// Rows give a path into the document with indexes from 0, so outbounds[1] is the second outbound.
// Sections on the way appear under the engine's own names, while the refused member keeps the
// document's spelling: DNS, Servers and PATH are reported as dns.servers[0].PATH. The accepted
// rows mark the limits of a rule: path is fine for a ws transport and for https or h3 DNS servers,
// but not for a hosts server or one without a type, and listen_port 0 passes where 51820 does not.
TEST(HardenSingbox, RefusesMembersThatReachOutsideFilesOrPrograms) {
    struct Case {
        const char* name;
        const char* doc;
        // Searched for anywhere in the message. Expected texts hold the folded letters as UTF-8
        // bytes, and some literals are split after them because a hex escape takes in as many hex
        // digits as follow: in \xAA followed by ey_path, the e would be read as part of the
        // number.
        const char* detailHas;  // empty: accepted
    } cases[] = {
        {"tor_outbound", R"({"outbounds":[{"type":"direct"},{"type":"tor","tag":"t"}]})",
         "outbounds[1] of type tor"},
        {"tor_endpoint", R"({"endpoints":[{"type":"TOR"}]})", "endpoints[0] of type tor"},
        {"executable_path", R"({"outbounds":[{"type":"direct","executable_path":"/bin/sh"}]})",
         "outbounds[0].executable_path"},
        {"extra_args", R"({"outbounds":[{"type":"direct","extra_args":["-x"]}]})", "outbounds[0].extra_args"},
        {"data_directory", R"({"outbounds":[{"type":"direct","tls":{"acme":{"data_directory":"/root"}}}]})",
         "outbounds[0].tls.acme.data_directory"},
        {"torrc", R"({"x":{"torrc":{}}})", "x.torrc"},
        {"external_ui_elsewhere", R"({"route":{"external_ui":"/"}})", "route.external_ui"},
        {"key_path", R"({"outbounds":[{"type":"vless","tls":{"key_path":"/etc/shadow"}}]})",
         "outbounds[0].tls.key_path"},
        {"certificate_path_deep", R"({"dns":{"servers":[{"tls":{"certificate_path":"/x"}}]}})",
         "dns.servers[0].tls.certificate_path"},
        {"mixed_inbound", R"({"inbounds":[{"type":"tun"},{"type":"mixed","listen":"0.0.0.0"}]})",
         "inbounds[1]"},
        {"two_tuns", R"({"inbounds":[{"type":"tun"},{"type":"tun"}]})", "inbounds[1]"},
        {"inbound_without_type", R"({"inbounds":[{"listen":"::"}]})", "inbounds[0]"},
        {"one_tun", R"({"inbounds":[{"type":"tun","tag":"tun-in","address":["172.19.0.1/30"]}]})", ""},
        {"http_path_is_fine", R"({"outbounds":[{"type":"vless","transport":{"type":"ws","path":"/ws"}}]})",
         ""},
        {"rule_set_without_user_folder",
         R"({"route":{"rule_set":[{"type":"local","tag":"g","format":"binary","path":"/tmp/g.srs"}]}})",
         "route.rule_set[0].path"},
        // The engine matches member names as Go folds them, so these spellings are the same fields.
        {"executable_path_folded", R"({"outbounds":[{"type":"direct","Executable_Path":"/bin/sh"}]})",
         "config member outbounds[0].Executable_Path is not allowed"},
        {"certificate_path_folded",
         R"({"outbounds":[{"type":"vless","tls":{"Certificate_Path":"/etc/shadow"}}]})",
         "config member outbounds[0].tls.Certificate_Path is not allowed"},
        {"key_path_kelvin_sign", R"({"outbounds":[{"type":"vless","tls":{"\u212Aey_path":"/etc/shadow"}}]})",
         "config member outbounds[0].tls.\xE2\x84\xAA"
         "ey_path is not allowed"},
        {"state_directory_long_s", R"({"endpoints":[{"type":"tailscale","\u017Ftate_directory":"/root"}]})",
         "config member endpoints[0].\xC5\xBF"
         "tate_directory is not allowed"},
        {"external_ui_folded", R"({"route":{"External_UI":"/"}})",
         "config member route.External_UI is not allowed"},
        {"inbounds_folded_second_listener",
         R"({"Inbounds":[{"type":"tun"},{"type":"mixed","listen":"0.0.0.0","listen_port":7890}]})",
         "inbounds[1] is not allowed: only the one tun inbound is"},
        {"inbound_type_folded", R"({"inbounds":[{"Type":"mixed","listen_port":7890}]})",
         "inbounds[0] is not allowed: only the one tun inbound is"},
        {"tor_type_folded", R"({"outbounds":[{"TYPE":"tor"}]})", "outbounds[0] of type tor is not allowed"},
        {"tor_outbounds_folded", R"({"OutBounds":[{"type":"tor"}]})",
         "outbounds[0] of type tor is not allowed"},
        // Files and folders the engine would read or write as root.
        {"state_directory", R"({"endpoints":[{"type":"tailscale","tag":"ts","state_directory":"/root/ts"}]})",
         "config member endpoints[0].state_directory is not allowed"},
        {"hosts_file", R"({"dns":{"servers":[{"type":"hosts","tag":"h","path":["/etc/shadow"]}]}})",
         "config member dns.servers[0].path is not allowed"},
        {"hosts_file_folded", R"({"DNS":{"Servers":[{"Type":"hosts","tag":"h","PATH":"/etc/shadow"}]}})",
         "config member dns.servers[0].PATH is not allowed"},
        {"dns_path_without_type", R"({"dns":{"servers":[{"tag":"h","path":"/etc/shadow"}]}})",
         "config member dns.servers[0].path is not allowed"},
        {"dns_over_https_path_is_fine",
         R"({"dns":{"servers":[{"type":"https","tag":"d","server":"1.1.1.1","path":"/dns-query"}]}})", ""},
        {"dns_over_http3_path_is_fine",
         R"({"dns":{"servers":[{"type":"h3","tag":"d","server":"1.1.1.1","path":"/dns-query"}]}})", ""},
        {"directory_suffix", R"({"outbounds":[{"type":"direct","tag":"d","Cache_Directory":"/x"}]})",
         "config member outbounds[0].Cache_Directory is not allowed"},
        {"dir_suffix", R"({"outbounds":[{"type":"direct","tag":"d","work_dir":"/x"}]})",
         "config member outbounds[0].work_dir is not allowed"},
        {"process_path", R"({"route":{"rules":[{"process_path":["/usr/bin/curl"],"outbound":"direct"}]}})",
         "config member route.rules[0].process_path is not allowed"},
        {"dhcp_lease_files", R"({"route":{"dhcp_lease_files":["/etc/shadow"]}})",
         "config member route.dhcp_lease_files is not allowed"},
        {"geoip_database",
         R"({"route":{"geoip":{"path":"/etc/cron.d/x","download_url":"http://192.0.2.1/x"}}})",
         "config member route.geoip is not allowed"},
        {"geosite_database_folded", R"({"route":{"GeoSite":{"path":"/etc/cron.d/x"}}})",
         "config member route.GeoSite is not allowed"},
        {"external_ui_download_url",
         R"({"experimental":{"external_ui_download_url":"http://192.0.2.1/ui.zip"}})",
         "config member experimental.external_ui_download_url is not allowed"},
        // Sockets others could reach: the engine listens only through the one tun.
        {"v2ray_api", R"({"experimental":{"v2ray_api":{"listen":"127.0.0.1:8080"}}})",
         "config member experimental.v2ray_api is not allowed"},
        {"services", R"({"services":[{"type":"resolved","listen":"0.0.0.0","listen_port":53}]})",
         "config member services is not allowed"},
        {"services_folded", R"({"\u017Fervices":[{"type":"ssm-api"}]})",
         "config member \xC5\xBF"
         "ervices is not allowed"},
        {"wireguard_listen_port", R"({"endpoints":[{"type":"wireguard","tag":"wg","listen_port":51820}]})",
         "config member endpoints[0].listen_port is not allowed"},
        {"wireguard_port_zero_is_fine",
         R"({"endpoints":[{"type":"wireguard","tag":"wg","listen_port":0,"address":["10.0.0.2/32"]}]})", ""},
        {"tailscale_relay_port",
         R"({"endpoints":[{"type":"tailscale","tag":"ts","relay_server_port":40000}]})",
         "config member endpoints[0].relay_server_port is not allowed"},
        {"tun_listen_port", R"({"inbounds":[{"type":"tun","listen_port":53}]})",
         "config member inbounds[0].listen_port is not allowed"},
        {"tun_listen_folded", R"({"inbounds":[{"type":"tun","Listen":"0.0.0.0"}]})",
         "config member inbounds[0].Listen is not allowed"},
        {"listen_anywhere_else", R"({"outbounds":[{"type":"direct","tag":"d","listen":"0.0.0.0"}]})",
         "config member outbounds[0].listen is not allowed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No rules folder is passed here, so the local rule set of rule_set_without_user_folder is
        // refused whatever its path is. The rule-set tests further down pass one.
        HardenedConfig h = HardenSingbox(c.doc, "/c", 1, "");
        // An empty expected text means that the row must be accepted, so the first character
        // decides which check applies.
        if (*c.detailHas == '\0') {
            EXPECT_FALSE(h.error) << *h.error;
        } else {
            // value_or avoids reading an empty optional. An accepted document yields an empty text
            // in which no non-empty detailHas can be found, so the row fails and prints
            // (accepted).
            EXPECT_NE(h.error.value_or("").find(c.detailHas), std::string::npos)
                << h.error.value_or("(accepted)");
        }
    }
}

// Of two members the engine takes for one field it keeps the last it reads; which one the service
// checked must not be a guess, so the document is refused.
TEST(HardenSingbox, RefusesMembersTheEngineWouldTakeForOneField) {
    // An exact repetition is reported as given twice, and one that differs in spelling also names
    // the earlier spelling: tag followed by Tag gives "outbounds[0].Tag is given twice (also as
    // tag)". Names are compared within one object only, so two outbounds may each have a tag. The
    // rows with an empty object and a list of texts ahead of the repetition make sure that such
    // elements do not upset the index or the set of names seen.
    struct Case {
        const char* name;
        const char* doc;
        // Compared in full, unlike the table above, because both the path and the two spellings
        // matter.
        const char* error;  // empty: accepted
    } cases[] = {
        {"exact_at_the_top", R"({"log":{"level":"warn"},"log":{"level":"debug"}})",
         "config member log is given twice"},
        {"exact_in_a_list",
         R"({"outbounds":[{"type":"direct","tag":"a"},{"type":"direct","tag":"b","tag":"c"}]})",
         "config member outbounds[1].tag is given twice"},
        {"ascii_case", R"({"outbounds":[{"type":"direct","tag":"a","Tag":"b"}]})",
         "config member outbounds[0].Tag is given twice (also as tag)"},
        {"long_s", R"({"outbounds":[{"type":"socks","server":"192.0.2.1","\u017Ferver":"192.0.2.2"}]})",
         "config member outbounds[0].\xC5\xBF"
         "erver is given twice (also as server)"},
        {"kelvin_sign", R"({"route":{"rules":[{"domain_keyword":["a"],"domain_\u212Aeyword":["b"]}]}})",
         "config member route.rules[0].domain_\xE2\x84\xAA"
         "eyword is given twice (also as domain_keyword)"},
        {"after_an_empty_object",
         R"({"route":{"rules":[{"type":"logical","rules":[{},{"domain":["a"],"Domain":["b"]}]}]}})",
         "config member route.rules[0].rules[1].Domain is given twice (also as domain)"},
        {"after_a_list_of_texts",
         R"({"dns":{"rules":[{"domain":["x","y"],"server":"a"},{"server":"a","Server":"b"}]}})",
         "config member dns.rules[1].Server is given twice (also as server)"},
        {"in_a_map",
         R"({"outbounds":[{"type":"vless","transport":{"type":"ws","headers":{"Host":"a","host":"b"}}}]})",
         "config member outbounds[0].transport.headers.host is given twice (also as Host)"},
        {"same_name_in_two_objects",
         R"({"outbounds":[{"type":"direct","tag":"a"},{"type":"direct","tag":"b"}]})", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HardenedConfig h = HardenSingbox(c.doc, "/c", 1, "");
        if (*c.error == '\0') {
            EXPECT_FALSE(h.error) << *h.error;
        } else {
            // The replacement text lets an unexpectedly accepted document fail as a readable
            // mismatch.
            EXPECT_EQ(h.error.value_or("(accepted)"), c.error);
        }
    }
}

// Joins the given number of copies, so repeated("[", 3) is "[[["; zero or a negative count gives
// an empty text.
std::string repeated(const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
}

// A document nested 30,000 levels deep once crashed the service; the depth is refused before a
// document is built.
TEST(HardenSingbox, RefusesDeepNestingBeforeBuildingTheDocument) {
    // Shared by two outcomes: tooDeep requires exactly this message, and refusedOtherwise requires
    // that it is a different one.
    const std::string depthError = "config is nested deeper than 64 levels";
    // Separates the depth limit from later checks. The outer object counts as a level: with 64
    // lists inside it the depth is 65 and over the limit, with 63 lists it is 64 and the document
    // gets past the depth check to be judged on its content.
    enum class Outcome { tooDeep, refusedOtherwise, accepted };
    struct Case {
        std::string name;
        // Owned strings, since the documents are put together at run time. unclosed_30000 is not
        // valid JSON, yet it must report the depth, which shows that the depth is judged before a
        // parse could complain. The text in brackets_in_a_text ends in an escaped backslash
        // followed by the real closing quote, so a scan that took that quote for an escaped one
        // would lose track of where the text ends.
        std::string doc;
        Outcome outcome;
    } cases[] = {
        {"objects_30000", repeated(R"({"a":)", 30000) + "1" + repeated("}", 30000), Outcome::tooDeep},
        {"lists_30000", R"({"outbounds":)" + repeated("[", 29999) + repeated("]", 29999) + "}",
         Outcome::tooDeep},
        {"unclosed_30000", repeated("[", 30000), Outcome::tooDeep},
        {"levels_65", R"({"outbounds":)" + repeated("[", 64) + repeated("]", 64) + "}", Outcome::tooDeep},
        // Deep enough, but lists of lists are no outbounds.
        {"levels_64", R"({"outbounds":)" + repeated("[", 63) + repeated("]", 63) + "}",
         Outcome::refusedOtherwise},
        // Brackets and escaped quotes inside a text are no nesting.
        {"brackets_in_a_text",
         R"({"log":{"level":")" + repeated(R"([{\"[{)", 20000) + R"(\\"},"outbounds":[]})",
         Outcome::accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HardenedConfig h = HardenSingbox(c.doc, "/c", 1, "");
        switch (c.outcome) {
            case Outcome::tooDeep:
                EXPECT_EQ(h.error.value_or("(accepted)"), depthError);
                break;
            case Outcome::refusedOtherwise:
                EXPECT_NE(h.error.value_or(""), depthError);
                break;
            case Outcome::accepted:
                EXPECT_FALSE(h.error) << *h.error;
                break;
        }
    }
}

// The rewrites land on the members the engine reads, under their own names, whatever the spelling.
TEST(HardenSingbox, RewritesTheMembersTheEngineReadsWhateverTheirSpelling) {
    // The log section the service writes when the document asks for no level.
    const json serviceLog = {{"level", "info"}, {"timestamp", true}, {"output", ""}};
    // Repeats the port and default secret of harden, which produces the documents compared here.
    const json serviceApi = {{"external_controller", "127.0.0.1:19090"}, {"secret", "s3cret"}};
    struct Case {
        const char* name;
        const char* doc;
        // The entire document, not just the rewritten member: if Log stayed in the output beside
        // log, the comparison would fail. json::array states outright that a list of one element
        // is meant, which braces alone would leave to json's own reading.
        json expected;
    } cases[] = {
        {"log",
         R"({"Log":{"Level":"DEBUG","Output":"/etc/cron.d/x"},"outbounds":[]})",
         {{"log", {{"level", "debug"}, {"timestamp", true}, {"output", ""}}},
          {"experimental", {{"clash_api", serviceApi}}},
          {"outbounds", json::array()}}},
        {"experimental",
         R"({"Experimental":{"Cache_File":{"enabled":true,"Path":"/root/.ssh/authorized_keys"},)"
         R"("Clash_API":{"External_UI":"/","External_Controller":"0.0.0.0:9090","Secret":""},)"
         R"("Debug":{"Listen":"0.0.0.0:6060"}}})",
         {{"log", serviceLog},
          {"experimental",
           {{"cache_file", {{"enabled", true}, {"path", "/state/cache.db"}}}, {"clash_api", serviceApi}}}}},
        {"clash_api_long_s",
         R"({"experimental":{"cla\u017Fh_api":{"external_controller":"0.0.0.0:9090"}}})",
         {{"log", serviceLog}, {"experimental", {{"clash_api", serviceApi}}}}},
        {"cache_file_path_in_capitals",
         R"({"experimental":{"CACHE_FILE":{"PATH":"/etc/shadow"}}})",
         {{"log", serviceLog},
          {"experimental", {{"cache_file", {{"path", "/state/cache.db"}}}, {"clash_api", serviceApi}}}}},
        {"inbounds_and_outbounds",
         R"({"INBOUNDS":[{"type":"tun","tag":"tun-in"}],"OutBounds":[{"type":"direct","tag":"direct"}]})",
         {{"log", serviceLog},
          {"experimental", {{"clash_api", serviceApi}}},
          {"inbounds", json::array({{{"type", "tun"}, {"tag", "tun-in"}}})},
          {"outbounds", json::array({{{"type", "direct"}, {"tag", "direct"}}})}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(harden(c.doc), c.expected);
    }
}

// Whatever the engine would refuse at its start, or silently ignore, the service refuses first.
TEST(HardenSingbox, RefusesMembersTheEngineDoesNotKnow) {
    struct Case {
        const char* name;
        const char* doc;
        // The message opens with the path of the unknown member and a colon. What comes after it
        // is not fixed by the rows.
        const char* errorStart;
    } cases[] = {
        {"outbound_member", R"({"outbounds":[{"type":"direct","tag":"d","no_such_member":1}]})",
         "outbounds[0].no_such_member: "},
        {"top_level", R"({"outbounds":[],"no_such_section":{}})", "no_such_section: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HardenedConfig h = HardenSingbox(c.doc, "/c", 1, "");
        // Fatal, because the next line dereferences the error.
        ASSERT_TRUE(h.error);
        EXPECT_EQ(h.error->rfind(c.errorStart, 0), 0u) << *h.error;
    }
}

// The tunnel documents the app's builder writes (the golden files of its tests) pass unchanged
// but for the service's own members.
TEST(HardenSingbox, AcceptsTheBuildersTunnelDocuments) {
    harlix::test::TempDir dir;
    std::filesystem::path rules = dir / "rules";
    std::filesystem::create_directories(rules);
    // The files have to exist, as a path to a missing rule set is refused. Each temporary stream
    // is closed at the end of its statement, so the content is on disk before anything is
    // hardened.
    for (const char* file : {"geosite-a.srs", "geoip-a.srs"}) std::ofstream(rules / file) << "SRS....";
    for (const char* name : {"best_mixed_group.json", "dns_only.json", "full_detour_chain.json",
                             "full_vless_ws_smart.json", "full_wireguard_v4.json"}) {
        SCOPED_TRACE(name);
        std::ifstream in(harlix::test::fixture(std::string("builder/") + name));
        std::stringstream text;
        text << in.rdbuf();
        std::string doc = text.str();
        // Puts the temporary rules folder in place of each @RULES@ mark, whose length is the 7
        // passed to replace. The search restarts at the beginning every time and ends because the
        // inserted path does not contain the mark.
        for (size_t at = doc.find("@RULES@"); at != std::string::npos; at = doc.find("@RULES@"))
            doc.replace(at, 7, rules.string());
        // A fixture that cannot be opened leaves the text empty; stopping here tells that apart
        // from a refusal.
        ASSERT_FALSE(doc.empty());
        HardenedConfig h = HardenSingbox(doc, "/state/cache.db", 19090, "k", UserRules{rules, ::geteuid()});
        ASSERT_FALSE(h.error) << *h.error;
        // Parsing both sides takes key order and spacing out of the comparison.
        json expected = json::parse(doc), out = json::parse(h.document);
        // The service writes these two sections itself, so they differ by design. Erasing by name
        // does nothing when the name is absent, so a fixture may lack either of them.
        for (const char* own : {"log", "experimental"}) {
            expected.erase(own);
            out.erase(own);
        }
        EXPECT_EQ(out, expected);
    }
}

TEST(HardenSingbox, AcceptsRuleSetFilesOnlyInsideTheUsersRulesFolder) {
    harlix::test::TempDir dir;
    std::filesystem::path rules = dir / "Harlix/rules";
    std::filesystem::create_directories(rules);
    std::ofstream(rules / "geosite-a.srs") << "SRS....";
    std::ofstream(dir / "outside.srs") << "SRS....";
    // The link lies inside the rules folder and its target is an existing file, so the refusal has
    // to come from where the link leads.
    std::filesystem::create_symlink(dir / "outside.srs", rules / "link.srs");
    struct Case {
        const char* name;
        // dot_dot_out climbs from Harlix/rules two levels up to outside.srs, a file that exists,
        // so the lexical start of the path is not enough. sibling_prefix begins with the same
        // characters as the rules folder but names another folder, and folder_itself is no file
        // inside it.
        std::string path;
        bool accepted;
    } cases[] = {
        {"inside", (rules / "geosite-a.srs").string(), true},
        {"dot_dot_out", (rules / "../../outside.srs").string(), false},
        {"symlink_out", (rules / "link.srs").string(), false},
        {"missing", (rules / "geoip-a.srs").string(), false},
        {"relative", "Harlix/rules/geosite-a.srs", false},
        {"sibling_prefix", (dir / "Harlix/rules2/x.srs").string(), false},
        {"folder_itself", rules.string(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = {
            {"route", {{"rule_set", json::array({{{"type", "local"}, {"tag", "g"}, {"path", c.path}}})}}}};
        HardenedConfig h = HardenSingbox(doc.dump(), "/c", 1, "", UserRules{rules, ::geteuid()});
        // The negated optional is true exactly when the document was accepted, which lets one
        // check serve both kinds of row.
        EXPECT_EQ(!h.error, c.accepted) << (h.error ? *h.error : "");
    }
}

// However the route, its rule sets and their paths are spelt, the path checked is the one the
// engine reads, and it is written back under its own name.
TEST(HardenSingbox, ChecksRuleSetPathsUnderEverySpelling) {
    harlix::test::TempDir dir;
    std::filesystem::path rules = dir / "rules";
    std::filesystem::create_directories(rules);
    std::ofstream(rules / "geosite-a.srs") << "SRS....";
    const std::string inside = (rules / "geosite-a.srs").string();
    struct Case {
        const char* name;
        // This and the next two fields are the member names put into the document. In the long_s
        // row the literal of ruleSet is split because the e of et would otherwise be read as a
        // further digit of the hex escape.
        const char* route;
        const char* ruleSet;
        const char* path;
        std::string file;
        bool accepted;
    } cases[] = {
        {"capitals_inside", "Route", "Rule_Set", "Path", inside, true},
        {"capitals_outside", "Route", "Rule_Set", "Path", "/etc/shadow", false},
        {"long_s_outside", "route",
         "rule_\xC5\xBF"
         "et",
         "PATH", "/etc/shadow", false},
        {"plain_outside", "route", "rule_set", "path", "/etc/shadow", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = {
            {c.route, {{c.ruleSet, json::array({{{"type", "local"}, {"tag", "g"}, {c.path, c.file}}})}}}};
        HardenedConfig h = HardenSingbox(doc.dump(), "/c", 1, "", UserRules{rules, ::geteuid()});
        if (c.accepted) {
            ASSERT_FALSE(h.error) << *h.error;
            // The input said Route, Rule_Set and Path; the output must hold only the plain names,
            // with the file's path unchanged.
            EXPECT_EQ(
                json::parse(h.document)["route"],
                (json{{"rule_set", json::array({{{"type", "local"}, {"tag", "g"}, {"path", c.file}}})}}));
        } else {
            // The message is the same for each refused spelling: even PATH is reported as path,
            // since the check comes after the member got its own name.
            EXPECT_EQ(
                h.error.value_or("(accepted)"),
                "config member route.rule_set[0].path is not a file of the user's own in their rules folder");
        }
    }
}

// A rules folder that is a link to a folder of the system's must not lend the engine (root) the
// files there: only the caller's own files count.
TEST(HardenSingbox, RuleSetFileMustBeTheCallersOwn) {
    // Giving a file to another uid requires root, and without a second owner the two rows could
    // not differ.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to another user";
    // Has to differ from 0, the uid under which the test creates its files, and is the owner
    // passed in UserRules.
    const uid_t user = 65534;
    harlix::test::TempDir dir;
    std::filesystem::create_directories(dir / "system");
    // Stays owned by root, while theirs.srs is handed to the user below. Both are reached through
    // the same linked folder, so ownership is the only thing that can separate the rows.
    std::ofstream(dir / "system/roots.srs") << "secret";
    std::ofstream(dir / "system/theirs.srs") << "SRS....";
    ASSERT_EQ(::chown((dir / "system/theirs.srs").c_str(), user, user), 0);
    std::filesystem::create_directories(dir / "home/Harlix");
    // The rules folder itself is the link here, unlike the earlier test where a link inside the
    // folder led out. Such a folder is not refused as such: theirs.srs is accepted through it.
    std::filesystem::create_symlink(dir / "system", dir / "home/Harlix/rules");
    std::filesystem::path rules = dir / "home/Harlix/rules";
    struct Case {
        const char* file;
        bool accepted;
    } cases[] = {{"theirs.srs", true}, {"roots.srs", false}};
    for (const auto& c : cases) {
        json doc = {
            {"route",
             {{"rule_set",
               json::array({{{"type", "local"}, {"tag", "g"}, {"path", (rules / c.file).string()}}})}}}};
        HardenedConfig h = HardenSingbox(doc.dump(), "/c", 1, "", UserRules{rules, user});
        EXPECT_EQ(!h.error, c.accepted) << c.file << ": " << h.error.value_or("");
    }
}

// The rules folder follows the calling process's own environment, as the app computes it.
TEST(UserRulesFolder, ReadFromTheCallersEnvironment) {
    struct Case {
        // The rows fix the order APPDATA, XDG_DATA_HOME, HOME. An empty APPDATA counts as not set
        // and the search goes on to HOME, but a relative one ends it with no folder at all.
        std::vector<std::string> env;
        std::optional<std::string> folder;
    } cases[] = {
        {{"APPDATA=/a/roam", "XDG_DATA_HOME=/x", "HOME=/h"}, "/a/roam/Harlix/rules"},
        {{"XDG_DATA_HOME=/x/data", "HOME=/h"}, "/x/data/Harlix/rules"},
        {{"APPDATA=", "HOME=/h"}, "/h/.local/share/Harlix/rules"},
        {{"APPDATA=relative/roam", "HOME=/h"}, std::nullopt},
    };
    for (const auto& c : cases) {
        pid_t pid = ::fork();
        // The child replaces itself with sleep under exactly the row's variables. Should that
        // fail, _exit leaves at once, so the copy of the test program does not run on into the
        // remaining tests.
        if (pid == 0) {
            std::vector<char*> env;
            for (const auto& e : c.env) env.push_back(const_cast<char*>(e.c_str()));
            // execve finds the end of the list by this null pointer.
            env.push_back(nullptr);
            char* argv[] = {const_cast<char*>("sleep"), const_cast<char*>("30"), nullptr};
            ::execve("/bin/sleep", argv, env.data());
            ::_exit(127);
        }
        // The environment is the new program's once /proc shows its image and its environment
        // (the kernel sets the two one after the other).
        for (int i = 0; i < 1000; ++i) {
            // Receives the error while the link cannot be read; the path is then empty, does not
            // match sleep, and the loop tries again. After 1000 rounds of about a millisecond the
            // test goes on regardless.
            std::error_code ec;
            std::string proc = "/proc/" + std::to_string(pid);
            std::ifstream environ(proc + "/environ");
            std::string first;
            // Entries in environ are separated by NUL bytes, so this reads the first variable.
            // Before the exec it is still one inherited from the test program, which is how the
            // two states are told apart.
            std::getline(environ, first, '\0');
            if (std::filesystem::read_symlink(proc + "/exe", ec).filename() == "sleep" && first == c.env[0])
                break;
            ::usleep(1000);
        }
        PeerInfo peer;
        peer.pid = pid;
        peer.uid = ::geteuid();
        // The child has to be running during this call, since its environment is what is being
        // read; it is killed and reaped only afterwards.
        std::optional<std::filesystem::path> got = userRulesFolder(peer);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // Turns the optional path into an optional text to match the table's type; a failure is
        // named by the row's first variable.
        EXPECT_EQ(got ? std::optional<std::string>(got->string()) : std::nullopt, c.folder) << c.env[0];
    }
}

}  // namespace
}  // namespace harlix::service
