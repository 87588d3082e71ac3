#include "core/endpoint/endpoint_doc.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using harlix::Endpoint;
using harlix::EndpointDoc;
using harlix::EndpointDocError;
using harlix::EndpointType;
using harlix::Json;

namespace {

std::optional<QString> q(const char* text) { return QString::fromUtf8(text); }

Json json(const char* text) { return Json::parse(text); }

// The document read from text, or the reason it was refused.
std::variant<EndpointDoc, EndpointDocError> read(const char* text) {
    return EndpointDoc::fromPayloadBytes(QByteArray(text));
}

QStringList origins(const QList<Endpoint>& endpoints) {
    QStringList out;
    for (const Endpoint& e : endpoints) out.append(e.origin());
    return out;
}

TEST(EndpointTest, ReadsEachMemberByItsRule) {
    struct Case {
        const char* name;
        const char* entry;
        QString origin;
        int priority;
        EndpointType type;
        std::optional<QString> sni, hostHeader, ip;
    };
    const Case cases[] = {
        {"all members",
         R"({"origin":" https://a.test/base ","priority":7,"type":"cf-worker","sni":" s.test ",)"
         R"("hostHeader":" h.test","ip":" 10.0.0.1 "})",
         "https://a.test/base", 7, EndpointType::cfWorker, q("s.test"), q("h.test"), q("10.0.0.1")},
        {"every trailing slash goes, the path before them stays",
         R"({"origin":"https://a.test/api///"})",
         "https://a.test/api",
         0,
         EndpointType::direct,
         {},
         {},
         {}},
        {"fractions truncated toward zero",
         R"({"origin":"https://a.test","priority":-2.9})",
         "https://a.test",
         -2,
         EndpointType::direct,
         {},
         {},
         {}},
        {"positive fraction",
         R"({"origin":"https://a.test","priority":99.99})",
         "https://a.test",
         99,
         EndpointType::direct,
         {},
         {},
         {}},
        {"cf-front",
         R"({"origin":"https://a.test","type":"cf-front"})",
         "https://a.test",
         0,
         EndpointType::cfFront,
         {},
         {},
         {}},
        {"a kind in capitals is no kind",
         R"({"origin":"https://a.test","type":"CF-FRONT"})",
         "https://a.test",
         0,
         EndpointType::direct,
         {},
         {},
         {}},
        {"an unknown kind is direct",
         R"({"origin":"https://a.test","type":"tor"})",
         "https://a.test",
         0,
         EndpointType::direct,
         {},
         {},
         {}},
        {"null members read as absent",
         R"({"origin":null,"priority":null,"sni":null,"ip":null})",
         "",
         0,
         EndpointType::direct,
         {},
         {},
         {}},
        {"an empty ip is kept as given",
         R"({"origin":"https://a.test","ip":"  "})",
         "https://a.test",
         0,
         EndpointType::direct,
         {},
         {},
         q("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = Endpoint::fromJson(json(c.entry));
        ASSERT_TRUE(std::holds_alternative<Endpoint>(read))
            << std::get<EndpointDocError>(read).text.toStdString();
        const Endpoint& e = std::get<Endpoint>(read);
        EXPECT_EQ(e.origin(), c.origin);
        EXPECT_EQ(e.priority(), c.priority);
        EXPECT_EQ(e.type(), c.type);
        EXPECT_EQ(e.sni(), c.sni);
        EXPECT_EQ(e.hostHeader(), c.hostHeader);
        EXPECT_EQ(e.ip(), c.ip);
    }
}

TEST(EndpointTest, AMemberOfTheWrongTypeIsRefused) {
    const char* entries[] = {
        R"({"origin":5})",
        R"({"origin":"https://a.test","priority":"10"})",
        R"({"origin":"https://a.test","type":1})",
        R"({"origin":"https://a.test","sni":true})",
        R"({"origin":"https://a.test","hostHeader":{}})",
        R"({"origin":"https://a.test","ip":[1]})",
    };
    for (const char* entry : entries) {
        SCOPED_TRACE(entry);
        EXPECT_TRUE(std::holds_alternative<EndpointDocError>(Endpoint::fromJson(json(entry))));
    }
}

TEST(EndpointTest, DerivesValidityHostPinAndText) {
    struct Case {
        const char* name;
        Endpoint endpoint;
        bool valid;
        QString host;
        std::optional<QString> pinned;
        QString text;
    };
    const Case cases[] = {
        {"https with a pin", Endpoint("https://api.test:8443/x", 100, EndpointType::cfFront, q("10.0.0.9")),
         true, "api.test", q("10.0.0.9"), "Endpoint(cf-front https://api.test:8443/x p100)"},
        {"plain http",
         Endpoint("http://api.test", 5),
         true,
         "api.test",
         {},
         "Endpoint(direct http://api.test p5)"},
        {"an empty ip is no pin",
         Endpoint("https://api.test", 1, EndpointType::cfWorker, q("")),
         true,
         "api.test",
         {},
         "Endpoint(cf-worker https://api.test p1)"},
        {"no scheme", Endpoint("api.test", 1), false, "", {}, "Endpoint(direct api.test p1)"},
        {"another scheme",
         Endpoint("ftp://api.test", 1),
         false,
         "api.test",
         {},
         "Endpoint(direct ftp://api.test p1)"},
        {"scheme in capitals",
         Endpoint("HTTPS://api.test", 1),
         false,
         "api.test",
         {},
         "Endpoint(direct HTTPS://api.test p1)"},
        {"no URI", Endpoint("https://a b", 1), true, "", {}, "Endpoint(direct https://a b p1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.endpoint.isValid(), c.valid);
        EXPECT_EQ(c.endpoint.host(), c.host);
        EXPECT_EQ(c.endpoint.pinnedIp(), c.pinned);
        EXPECT_EQ(c.endpoint.toString(), c.text);
    }
}

TEST(EndpointTest, IsTheSameEndpointByOriginAlone) {
    const Endpoint a("https://a.test", 1, EndpointType::direct);
    const Endpoint b("https://a.test/", 99, EndpointType::cfFront, q("10.0.0.1"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(std::hash<Endpoint>{}(a), std::hash<Endpoint>{}(b));
    EXPECT_FALSE(a == Endpoint("https://b.test", 1));
}

TEST(EndpointTest, WritesOptionalMembersOnlyWhenSet) {
    EXPECT_EQ(Endpoint("https://a.test", 3).toJson().dump(),
              R"({"origin":"https://a.test","priority":3,"type":"direct"})");
    EXPECT_EQ(Endpoint("https://a.test", 3, EndpointType::cfWorker, q("10.0.0.1"), q("s.test"), q(""))
                  .toJson()
                  .dump(),
              R"({"origin":"https://a.test","priority":3,"type":"cf-worker","sni":"s.test","hostHeader":"",)"
              R"("ip":"10.0.0.1"})");
}

TEST(EndpointDocTest, ReadsVersionAndIssuedFromEitherName) {
    struct Case {
        const char* name;
        const char* payload;
        int version;
        qint64 issued;
    };
    const Case cases[] = {
        {"both absent", R"({})", 1, 0},
        {"short names", R"({"v":3,"issued":1700000000})", 3, 1700000000},
        {"long names", R"({"version":2,"issuedAt":1700000001})", 2, 1700000001},
        {"short names win", R"({"v":4,"version":2,"issued":9,"issuedAt":8})", 4, 9},
        {"null short names give way", R"({"v":null,"version":2,"issued":null,"issuedAt":8})", 2, 8},
        {"fractions truncated", R"({"v":2.7,"issued":12.9})", 2, 12},
        {"a stamp past 32 bits", R"({"issued":1700000000123})", 1, 1700000000123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = read(c.payload);
        ASSERT_TRUE(std::holds_alternative<EndpointDoc>(doc))
            << std::get<EndpointDocError>(doc).text.toStdString();
        EXPECT_EQ(std::get<EndpointDoc>(doc).version(), c.version);
        EXPECT_EQ(std::get<EndpointDoc>(doc).issued(), c.issued);
    }
}

TEST(EndpointDocTest, KeepsValidEndpointsInOrderAndSkipsWhatIsNoObject) {
    auto doc = read(R"({"endpoints":[
        {"origin":"https://one.test","priority":1},
        "https://string.test",
        7,
        {"origin":"one.test","priority":50},
        {"priority":60},
        {"origin":"http://two.test/","priority":2}]})");
    ASSERT_TRUE(std::holds_alternative<EndpointDoc>(doc));
    EXPECT_EQ(origins(std::get<EndpointDoc>(doc).endpoints()),
              QStringList({"https://one.test", "http://two.test"}));
}

TEST(EndpointDocTest, RefusesTheWholeDocumentForOneBadMember) {
    struct Case {
        const char* name;
        const char* payload;
    };
    const Case cases[] = {
        {"a priority as text", R"({"endpoints":[{"origin":"https://a.test","priority":1},)"
                               R"({"origin":"https://b.test","priority":"2"}]})"},
        {"endpoints not a list", R"({"endpoints":{"origin":"https://a.test"}})"},
        {"issued as text", R"({"issued":"5","endpoints":[]})"},
        {"v as text", R"({"v":"1"})"},
        {"not an object", R"([{"origin":"https://a.test"}])"},
        {"not JSON", R"({"endpoints":[)"},
        {"not UTF-8", "{\"endpoints\":[{\"origin\":\"https://\xff.test\"}]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::holds_alternative<EndpointDocError>(read(c.payload)));
    }
}

TEST(EndpointDocTest, RanksByPriorityKeepingDocumentOrderOnTies) {
    auto doc = read(R"({"endpoints":[
        {"origin":"https://low.test","priority":1},
        {"origin":"https://tie-a.test","priority":50},
        {"origin":"https://high.test","priority":200},
        {"origin":"https://tie-b.test","priority":50},
        {"origin":"https://none.test"}]})");
    ASSERT_TRUE(std::holds_alternative<EndpointDoc>(doc));
    EXPECT_EQ(origins(std::get<EndpointDoc>(doc).ranked()),
              QStringList({"https://high.test", "https://tie-a.test", "https://tie-b.test",
                           "https://low.test", "https://none.test"}));
}

TEST(EndpointDocTest, ItsCacheTextReadsBackTheSame) {
    auto doc = read(R"({"version":2,"issuedAt":42,"endpoints":[
        {"origin":"https://a.test/","priority":10.5,"type":"cf-front","ip":"10.0.0.1","extra":true},
        {"origin":"https://b.test","sni":"s.test","hostHeader":"h.test"}]})");
    ASSERT_TRUE(std::holds_alternative<EndpointDoc>(doc));
    const QString cached = harlix::dumpJson(std::get<EndpointDoc>(doc).toJson());
    EXPECT_EQ(cached.toStdString(),
              R"({"v":2,"issued":42,"endpoints":[{"origin":"https://a.test","priority":10,"type":"cf-front",)"
              R"("ip":"10.0.0.1"},{"origin":"https://b.test","priority":0,"type":"direct","sni":"s.test",)"
              R"("hostHeader":"h.test"}]})");
    auto again = EndpointDoc::fromJson(*harlix::parseJson(cached));
    ASSERT_TRUE(std::holds_alternative<EndpointDoc>(again));
    EXPECT_EQ(harlix::dumpJson(std::get<EndpointDoc>(again).toJson()), cached);
}

}  // namespace
