// The engine document check on small documents, one behaviour each: what the engine refuses is a
// problem, what it accepts but we should not write is a warning, each with the path it sits at.
#include "engine_check/engine_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace harlix::engine_check {
namespace {

using json = nlohmann::json;

// Runs the document check on small JSON texts and compares what it finds, flattened to sorted
// "path: message" lines, with the lines each table row expects. checkDocumentReport gives problems
// and warnings apart, and checkDocument must give the same problems alone. Further tests cover
// roots that are not objects, the depth limit, with documents built by nestedRules and paths built
// by rulesPath, and the lookup of canonical member names. The messages are compared in full, so
// rewording one in the checker means changing the rows here.
std::vector<std::string> lines(const std::vector<Problem>& found) {
    std::vector<std::string> out;
    for (const Problem& p : found) out.push_back(p.path + ": " + p.message);
    // Sorting makes the comparison independent of the order in which the checker walks the
    // document.
    std::sort(out.begin(), out.end());
    return out;
}

// One document with everything the checker should say about it. An empty list is an expectation
// too: it fails the row if the checker reports anything of that kind.
struct DocumentRow {
    const char* name;
    const char* document;
    // Must be listed in the plain string order of the finished lines, because only the checker's
    // side is sorted. That is why endpoints[0] comes before outbounds[2], although the document
    // has them the other way round.
    std::vector<std::string> problems;  // sorted
    std::vector<std::string> warnings;  // sorted
};

// Two rules on tags are easy to miss. Outbounds and endpoints share one set of names, so endpoint
// "b" clashes with outbound "b". An inbound with a missing or empty tag goes by its index:
// inbounds[0] becomes "0" and clashes with the explicit "0" at index 1, and the empty tag at index
// 2 becomes "2" and clashes with index 3. The later of the two is reported and names the earlier
// one.
const DocumentRow kDocuments[] = {
    {"empty-document", R"({})", {}, {}},
    {"unknown-top-member",
     R"({"inbound": []})",
     {"inbound: unknown key \"inbound\" in Options (did you mean \"inbounds\"?)"},
     {}},
    {"folded-top-member",
     R"({"Inbounds": []})",
     {},
     {"Inbounds: key matches \"inbounds\" only case-insensitively (Go accepts it; write \"inbounds\")"}},
    {"long-s-folds-onto-s",
     R"({"dns": {"\u017ftrategy": "prefer_ipv4"}})",
     {},
     {"dns[\"\\u017ftrategy\"]: key matches \"strategy\" only case-insensitively (Go accepts it; write "
      "\"strategy\")"}},
    {"kelvin-sign-folds-onto-k",
     R"({"inbounds": [{"type": "tun", "tag": "tun-in", "stac\u212a": "system"}]})",
     {},
     {"inbounds[0][\"stac\\u212a\"]: key matches \"stack\" only case-insensitively (Go accepts it; write "
      "\"stack\")"}},
    {"folded-tag-is-not-the-base-tag",
     R"({"outbounds": [{"type": "direct", "Tag": "a"}]})",
     {"outbounds[0].Tag: unknown key \"Tag\" in outbound type \"direct\""},
     {}},
    {"wrong-scalar-type",
     R"({"log": {"level": 5, "timestamp": "yes"}})",
     {"log.level: wrong type: expected string, got integer",
      "log.timestamp: wrong type: expected bool, got string"},
     {}},
    {"float-for-integer",
     R"({"inbounds": [{"type": "mixed", "tag": "m", "listen_port": 1080.5}]})",
     {"inbounds[0].listen_port: wrong type: expected integer, got number"},
     {}},
    {"object-for-list",
     R"({"outbounds": {"type": "direct"}})",
     {"outbounds: wrong type: expected array of object (Outbound), got object"},
     {}},
    {"null-is-not-set", R"({"log": null, "outbounds": [{"type": "direct", "tag": null}]})", {}, {}},
    {"unknown-outbound-type",
     R"({"outbounds": [{"type": "vles", "tag": "p"}]})",
     {"outbounds[0].type: unknown outbound type \"vles\" (did you mean \"vless\"?)"},
     {}},
    {"missing-outbound-type",
     R"({"outbounds": [{"tag": "p"}]})",
     {"outbounds[0]: missing \"type\" (outbound type; one of: anytls, block, direct, dnstt, http, hysteria, "
      "hysteria2, naive, selector, shadowsocks, shadowsocksr, shadowtls, socks, ssh, tor, trojan, tuic, "
      "urltest, vless, vmess, wireguard)"},
     {}},
    {"rejected-outbound-type",
     R"({"outbounds": [{"type": "dns", "tag": "d"}]})",
     {"outbounds[0].type: outbound type \"dns\" is rejected by sing-box: dns outbound is deprecated in "
      "sing-box 1.11.0 and removed in sing-box 1.13.0, use rule actions instead"},
     {}},
    {"stub-outbound-type",
     R"({"outbounds": [{"type": "wireguard", "tag": "w"}]})",
     {"outbounds[0].type: outbound type \"wireguard\" is only registered as a stub that refuses to start: "
      "WireGuard outbound is deprecated in sing-box 1.11.0 and removed in sing-box 1.13.0, use WireGuard "
      "endpoint instead"},
     {}},
    {"member-of-another-type",
     R"({"outbounds": [{"type": "direct", "tag": "d", "uuid": "x"}]})",
     {"outbounds[0].uuid: unknown key \"uuid\" in outbound type \"direct\""},
     {}},
    {"unknown-transport-type",
     R"({"outbounds": [{"type": "vless", "tag": "v", "server": "s", "server_port": 443, "uuid": "u", "transport": {"type": "websocket"}}]})",
     {"outbounds[0].transport.type: unknown V2Ray transport type \"websocket\""},
     {}},
    {"unknown-rule-action",
     R"({"route": {"rules": [{"inbound": "x", "action": "rejct"}]}})",
     {"route.rules[0].action: unknown rule action \"rejct\" (did you mean \"reject\"?)"},
     {}},
    {"hijack-dns-takes-no-members",
     R"({"route": {"rules": [{"protocol": "dns", "action": "hijack-dns", "outbound": "x"}]}})",
     {"route.rules[0].outbound: unknown key \"outbound\" in DefaultRule, rule action \"hijack-dns\""},
     {}},
    {"lenient-action-member",
     R"({"route": {"rules": [{"inbound": "x", "action": "reject", "methd": "drop"}]}})",
     {"route.rules[0].methd: unknown key \"methd\" in DefaultRule, rule action \"reject\" (did you mean "
      "\"method\"?); sing-box decodes this object leniently and would silently ignore it"},
     {}},
    {"lenient-struct-member",
     R"({"certificate": {"store": "system", "bogus": 1}})",
     {"certificate.bogus: unknown key \"bogus\" in CertificateOptions; sing-box decodes this object "
      "leniently and would silently ignore it"},
     {}},
    {"typed-map-values-are-lenient",
     R"({"inbounds": [{"type": "shadowtls", "tag": "s", "handshake_for_server_name": {"a.example.com": {"server": "x", "server_port": 1, "servr": 1}}}]})",
     {"inbounds[0].handshake_for_server_name[\"a.example.com\"].servr: unknown key \"servr\" in "
      "ShadowTLSHandshakeOptions (did you mean \"server\"?); sing-box decodes this object leniently and "
      "would silently ignore it"},
     {}},
    {"nested-in-array",
     R"({"inbounds": [{"type": "mixed", "tag": "m"}, {"type": "socks", "tag": "s", "users": [{"username": "u", "password": "p"}, {"username": "u", "pasword": "p"}]}]})",
     {"inbounds[1].users[1].pasword: unknown key \"pasword\" in auth.User (did you mean \"password\"?)"},
     {}},
    {"listable-one-or-many",
     R"({"route": {"rules": [{"domain": "a.example.com", "outbound": "x"}, {"domain": ["a", "b"], "outbound": "x"}, {"domain": ["a", 1], "outbound": "x"}, {"domain": {"a": 1}, "outbound": "x"}]}})",
     {"route.rules[2].domain[1]: wrong type: expected string, got integer",
      "route.rules[3].domain: wrong type: expected string or array of string, got object"},
     {}},
    {"listable-of-objects",
     R"({"services": [{"type": "derp", "tag": "d", "mesh_with": {"server": "a", "server_port": 1}}, {"type": "derp", "tag": "e", "mesh_with": [{"server": "a"}, {"server": "b", "bogus": 1}]}]})",
     {"services[1].mesh_with[1].bogus: unknown key \"bogus\" in DERPMeshOptions"},
     {}},
    {"logical-rule-nesting",
     R"({"route": {"rules": [{"type": "logical", "mode": "and", "rules": [{"type": "logical", "mode": "or", "rules": [{"domain": "x", "bogus": 1}]}], "outbound": "x"}]}})",
     {"route.rules[0].rules[0].rules[0].bogus: unknown key \"bogus\" in DefaultRule, rule action (default)"},
     {}},
    {"duplicate-outbound-tags",
     R"({"outbounds": [{"type": "direct", "tag": "a"}, {"type": "block", "tag": "b"}, {"type": "direct", "tag": "a"}], "endpoints": [{"type": "wireguard", "tag": "b", "address": ["10.0.0.1/32"], "private_key": "k"}]})",
     {"endpoints[0].tag: duplicate outbound/endpoint tag \"b\" (also outbounds[1])",
      "outbounds[2].tag: duplicate outbound/endpoint tag \"a\" (also outbounds[0])"},
     {}},
    {"duplicate-inbound-tags-and-index",
     R"({"inbounds": [{"type": "mixed"}, {"type": "mixed", "tag": "0"}, {"type": "mixed", "tag": ""}, {"type": "mixed", "tag": "2"}]})",
     {"inbounds[1].tag: duplicate inbound tag \"0\" (also inbounds[0])",
      "inbounds[3].tag: duplicate inbound tag \"2\" (also inbounds[2])"},
     {}},
    {"engine-build-additions",
     R"({"outbounds": [{"type": "dnstt", "tag": "t", "domain": "t.example.com", "public_key": "k", "resolvers": ["1.1.1.1"]}, {"type": "vless", "tag": "v", "server": "s", "server_port": 443, "uuid": "u", "encryption": "mlkem768x25519plus", "transport": {"type": "xhttp", "path": "/x", "mode": "auto"}}], "endpoints": [{"type": "wireguard", "tag": "w", "address": ["10.0.0.1/32"], "private_key": "k", "jc": 4, "jmin": 40, "h1": "1"}]})",
     {},
     {}},
    {"engine-build-addition-types",
     R"({"outbounds": [{"type": "dnstt", "tag": "t", "resolvers": "1.1.1.1"}], "endpoints": [{"type": "wireguard", "tag": "w", "jc": "4", "h1": 1}]})",
     {"endpoints[0].h1: wrong type: expected string, got integer",
      "endpoints[0].jc: wrong type: expected integer, got string",
      "outbounds[0].resolvers: wrong type: expected array of string, got string"},
     {}},
    {"deprecated-legacy-dns-server",
     R"({"dns": {"servers": [{"address": "tls://1.1.1.1"}]}})",
     {},
     {"dns.servers[0]: legacy DNS servers is deprecated in sing-box 1.12.0 and scheduled for removal in "
      "1.14.0"}},
    {"key-with-odd-characters",
     R"({"route": {"a b": 1}})",
     {"route[\"a b\"]: unknown key \"a b\" in RouteOptions"},
     {}},
};

// Each row's text is parsed by the JSON library directly and not by parseDocumentText, so
// comments, byte order marks and duplicate keys play no part here.
TEST(EngineCheck, ReportsEachDocumentsProblemsAndWarningsAtTheirPaths) {
    for (const DocumentRow& row : kDocuments) {
        const Report report = checkDocumentReport(json::parse(row.document));
        // Both lists are checked for each row, so a finding that moves from problem to warning
        // fails twice, once where it is gone and once where it turns up.
        EXPECT_EQ(lines(report.problems), row.problems) << row.name;
        EXPECT_EQ(lines(report.warnings), row.warnings) << row.name;
        // The service's refusal is exactly the problems; warnings never refuse.
        EXPECT_EQ(lines(checkDocument(json::parse(row.document))), row.problems) << row.name;
    }
}

// null is refused here at the root, although a null member inside a document counts as not set and
// passes.
TEST(EngineCheck, RefusesADocumentThatIsNotAnObject) {
    for (const char* text : {"[]", "\"x\"", "null", "1"}) {
        const std::vector<Problem> found = checkDocument(json::parse(text));
        // Stops the test when the count is wrong, since the next lines read found[0].
        ASSERT_EQ(found.size(), 1u) << text;
        EXPECT_EQ(found[0].path, "(root)") << text;
        // rfind with position 0 can match only at the very start, so this is a prefix test. What
        // follows "got" differs with the input and is left open.
        EXPECT_EQ(found[0].message.rfind("wrong type: expected object (Options), got ", 0), 0u)
            << found[0].message;
    }
}

// route.rules[0] holds `logical` rules nested `levels` deep around a default rule with an unknown member.
json nestedRules(int levels) {
    // The unknown member is a marker: it can be reported only if the walk really reaches the
    // innermost rule.
    json inner = {{"domain", "x"}, {"bogus", 1}};
    // Builds from the inside out, each pass wrapping what exists so far in one more logical rule.
    // With levels at 0 the loop does not run and the default rule goes straight into route.rules.
    for (int i = 0; i < levels; ++i) {
        json rule = {{"type", "logical"}, {"mode", "and"}, {"rules", json::array()}};
        rule["rules"].push_back(std::move(inner));  // moved: a copy per level would be quadratic
        // Gives inner a fresh value after it was moved from, so the next pass wraps a complete
        // rule.
        inner = std::move(rule);
    }
    // A braced list of pairs that each start with a string becomes a JSON object, so this is an
    // object holding "route", which holds an empty "rules" array.
    json doc = {{"route", {{"rules", json::array()}}}};
    doc["route"]["rules"].push_back(std::move(inner));
    return doc;
}

// The path nestedRules(levels) gives its innermost rule. For 2 levels that is
// route.rules[0].rules[0].rules[0], one step more than the number of levels, because
// route.rules[0] is itself the outermost rule. It has to change together with nestedRules.
std::string rulesPath(int levels) {
    std::string path = "route.rules[0]";
    for (int i = 0; i < levels; ++i) path += ".rules[0]";
    return path;
}

// Arrays count as levels as well as objects. The document is 1, route 2, its rules array 3 and
// route.rules[0] 4, and each logical rule adds an array and an object, so 30 of them end at 4 + 2
// * 30 = 64. With 31, the object at level 64 is itself a logical rule, and its rules array is the
// first thing past the limit.
TEST(EngineCheck, WalksTo64LevelsAndRefusesWhatGoesDeeper) {
    // 30 logical rules put the innermost rule object at level 64 (the document is level 1).
    EXPECT_EQ(lines(checkDocument(nestedRules(30))),
              std::vector<std::string>{
                  rulesPath(30) + ".bogus: unknown key \"bogus\" in DefaultRule, rule action (default)"});
    // One more and its rules array is at level 65: refused there, not walked.
    EXPECT_EQ(lines(checkDocument(nestedRules(31))),
              std::vector<std::string>{rulesPath(30) +
                                       ".rules: nested deeper than 64 levels; not checked further"});
}

TEST(EngineCheck, ADocumentNestedFarTooDeepIsOneProblemNotACrash) {
    // The innermost rule would be at level 4 + 2 * 20000 = 40004. The marker down there must not
    // show up, so the only problem is the depth one.
    const std::vector<Problem> found = checkDocument(nestedRules(20000));
    ASSERT_EQ(found.size(), 1u);
    // The same path as with 31 levels: the walk stops at the limit however much lies below it.
    EXPECT_EQ(found[0].path, rulesPath(30) + ".rules");
}

// A lookup of one member name within one named struct. An empty canonical means that the name
// matches no member, or that the struct itself is unknown.
struct CanonicalRow {
    const char* name;
    const char* structName;
    const char* member;
    std::optional<std::string> canonical;
};

// C5 BF is the long s and E2 84 AA the Kelvin sign, which fold onto s and k; C3 B6, an o with two
// dots, folds onto nothing. "TAG" is found for Outbound here, whereas the document check above
// reports "Tag" in a direct outbound as an unknown key, so a match from this lookup does not mean
// that the check accepts the spelling.
const CanonicalRow kCanonical[] = {
    {"exact", "Options", "inbounds", "inbounds"},
    {"ascii-case", "Options", "InBounds", "inbounds"},
    {"long-s", "RawDNSOptions", "\xC5\xBFtrategy", "strategy"},
    {"kelvin-sign", "TunInboundOptions", "STAC\xE2\x84\xAA", "stack"},
    {"shared-member-of-a-typed-struct", "Outbound", "TAG", "tag"},
    {"unknown-member", "Options", "inbound", std::nullopt},
    {"other-non-ascii-does-not-fold", "Options", "inb\xC3\xB6unds", std::nullopt},
    {"unknown-struct", "NoSuchOptions", "tag", std::nullopt},
};

TEST(EngineCheck, GivesTheCanonicalNameOfAMemberAsTheEngineMatchesIt) {
    // This is the struct the check starts from, the same name that appears in the message for a
    // root of the wrong type.
    EXPECT_EQ(rootStructName(), "Options");
    for (const CanonicalRow& row : kCanonical)
        EXPECT_EQ(canonicalMemberName(row.structName, row.member), row.canonical) << row.name;
}

}  // namespace
}  // namespace harlix::engine_check
