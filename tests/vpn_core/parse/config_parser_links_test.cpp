#include "vpn_core/parse/config_parser_links.h"

#include "vpn_core/parse/config_parser.h"

#include "profile_fields.h"

#include <gtest/gtest.h>

namespace harlix::links {
namespace {

using harlix::testing::text;

// An absent value, as opposed to `QString()`, which is present but empty. Several tables hold
// both, because a reader has to treat them alike.
const OptText kNone;

TEST(HopPorts, ReadsRangesAndRefusesBadOnes) {
    // Items are separated by commas, and blank ones are skipped. "-" and ":" both part the bounds,
    // and a single port stands for both of them. Anything after a second separator is ignored, so
    // "1-2-3" gives "1:2". Ports run from 1 to 65535, and the lower bound may not exceed the upper
    // one.
    struct Case {
        const char* input;
        const char* ranges;  // joined with "|"
        const char* error;   // nullptr: no error
    } cases[] = {
        {"", "", nullptr},
        {" , ,", "", nullptr},
        {"443", "443:443", nullptr},
        {"1000-2000", "1000:2000", nullptr},
        {"1000:2000", "1000:2000", nullptr},
        {" 1000 - 2000 , 443 ", "1000:2000|443:443", nullptr},
        {"1-2-3", "1:2", nullptr},
        {"1:65535", "1:65535", nullptr},
        {"0-10", nullptr, "bad hop port range: 0-10"},
        {"10-65536", nullptr, "bad hop port range: 10-65536"},
        {"6000-5000", nullptr, "bad hop port range: 6000-5000"},
        {"443, x ", nullptr, "bad hop port range: x"},
        {"-5", nullptr, "bad hop port range: -5"},
        {"5-", nullptr, "bad hop port range: 5-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        try {
            const QStringList ranges = _hopPorts(QString::fromUtf8(c.input));
            // Reached only if nothing was thrown, so a row that expects an error fails here.
            ASSERT_EQ(c.error, nullptr) << "accepted";
            EXPECT_EQ(text(ranges), c.ranges);
        } catch (const ConfigFormatException& e) {
            // The opposite case: a row without an error text must not throw. It is an ASSERT
            // because the string comparison below needs a real expected text.
            ASSERT_NE(c.error, nullptr) << e.what();
            // The message quotes the offending item, trimmed, and not the whole list: "443, x " is
            // reported as "x".
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(SplitHopAuthority, MovesThePortListOut) {
    // A list in place of the port is replaced by its first port, which leaves an ordinary link:
    // ":5000-6000,443" becomes ":5000", and both ranges are returned apart. A single port is no
    // list and yields no ranges. Colons or hyphens in the credentials or in a bracketed IPv6
    // address must not be taken for ports, and `mport` in the query is left alone here.
    struct Case {
        const char* link;
        const char* rewritten;
        const char* ranges;
    } cases[] = {
        {"hysteria2://pw@example.com:443/?sni=a", "hysteria2://pw@example.com:443/?sni=a", ""},
        {"hysteria2://pw@example.com:5000-6000,443/?sni=a#n", "hysteria2://pw@example.com:5000/?sni=a#n",
         "5000:6000|443:443"},
        {"hysteria2://p:w@example.com:1,2?x", "hysteria2://p:w@example.com:1?x", "1:1|2:2"},
        {"hysteria2://pw@[2001:db8::1]:100-200#n", "hysteria2://pw@[2001:db8::1]:100#n", "100:200"},
        {"hysteria2://pw@[2001:db8::1]/x", "hysteria2://pw@[2001:db8::1]/x", ""},
        {"hysteria2://a-b@example.com", "hysteria2://a-b@example.com", ""},
        {"hysteria2://pw@example.com/?mport=1-2", "hysteria2://pw@example.com/?mport=1-2", ""},
        {"no scheme here:1-2", "no scheme here:1-2", ""},
        {"hysteria2://pw@example.com:,", "hysteria2://pw@example.com:,", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const HopAuthority hop = _splitHopAuthority(QString::fromUtf8(c.link));
        EXPECT_EQ(hop.link.toStdString(), c.rewritten);
        EXPECT_EQ(text(hop.ranges), c.ranges);
    }
    // A list that is found but is wrong throws, and so does a bracket that is opened and not
    // closed; the link is not passed on unchanged in these cases.
    EXPECT_THROW(_splitHopAuthority(QStringLiteral("hy2://pw@example.com:10-1")), ConfigFormatException);
    EXPECT_THROW(_splitHopAuthority(QStringLiteral("hy2://pw@[2001:db8::1:1-2")), ConfigFormatException);
}

TEST(SmallReaders, HopIntervalAndTruth) {
    // Two readers share the inputs. The interval reader trims, adds "s" to bare digits and passes
    // other text through unchecked, hence "TRUE" in its column; empty text and "null" leave it
    // unset. The truth reader accepts "1", "true" and "yes" in any letter case, but not "on".
    struct Case {
        OptText input;
        const char* interval;
        bool truthy;
    } cases[] = {
        {kNone, "<none>", false},
        {QString(), "<none>", false},
        {QStringLiteral(" null "), "<none>", false},
        {QStringLiteral("30"), "30s", false},
        {QStringLiteral(" 1 "), "1s", true},
        {QStringLiteral("45s"), "45s", false},
        {QStringLiteral("1m30s"), "1m30s", false},
        {QStringLiteral(" TRUE "), "TRUE", true},
        {QStringLiteral("Yes"), "Yes", true},
        {QStringLiteral("on"), "on", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.input));
        EXPECT_EQ(text(_hopInterval(c.input)), c.interval);
        EXPECT_EQ(_truthy(c.input), c.truthy);
    }
}

TEST(SmallReaders, AlpnAndInsecure) {
    EXPECT_EQ(text(_alpn(kNone)), "");
    // Items are trimmed and empty ones dropped, so the blank between the commas and the trailing
    // comma add nothing.
    EXPECT_EQ(text(_alpn(QStringLiteral(" h2 , ,http/1.1,"))), "h2|http/1.1");

    // Letter case and underscores in the name do not matter, so ALLOW_INSECURE matches
    // allowInsecure. The value must be a true one, and a "1" under another name, such as `sni`,
    // does not count. This reader does not know `skip-cert-verify`.
    struct Case {
        TextMap query;
        bool insecure;
    } cases[] = {
        {{}, false},
        {{{QStringLiteral("allowInsecure"), QStringLiteral("1")}}, true},
        {{{QStringLiteral("ALLOW_INSECURE"), QStringLiteral("Yes")}}, true},
        {{{QStringLiteral("insecure"), QStringLiteral("TRUE")}}, true},
        {{{QStringLiteral("insecure"), QStringLiteral("0")}, {QStringLiteral("sni"), QStringLiteral("1")}},
         false},
        {{{QStringLiteral("skip-cert-verify"), QStringLiteral("true")}}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(_insecureFlag(c.query), c.insecure) << text(c.query);
}

TEST(Transport, CanonicalNames) {
    // An absent or empty name means "tcp". The header type has a say for tcp alone, where "http"
    // turns the transport into "http": ws stays ws, and quic is refused with or without it.
    struct Case {
        OptText net;
        OptText header;
        const char* canonical;  // nullptr: refused
    } cases[] = {
        {kNone, kNone, "tcp"},
        {QString(), kNone, "tcp"},
        {QStringLiteral(" RAW "), kNone, "tcp"},
        {QStringLiteral("none"), kNone, "tcp"},
        {QStringLiteral("WebSocket"), kNone, "ws"},
        {QStringLiteral("gun"), kNone, "grpc"},
        {QStringLiteral("h2"), kNone, "http"},
        {QStringLiteral("http-upgrade"), kNone, "httpupgrade"},
        {QStringLiteral("splithttp"), kNone, "xhttp"},
        {QStringLiteral("tcp"), QStringLiteral("HTTP"), "http"},
        {kNone, QStringLiteral("http"), "http"},
        {QStringLiteral("ws"), QStringLiteral("http"), "ws"},
        {QStringLiteral("tcp"), QStringLiteral("none"), "tcp"},
        {QStringLiteral("kcp"), kNone, nullptr},
        {QStringLiteral("quic"), QStringLiteral("http"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.net) + " / " + text(c.header));
        if (c.canonical) {
            EXPECT_EQ(_netH(c.net, c.header).toStdString(), c.canonical);
        } else {
            try {
                _netH(c.net, c.header);
                ADD_FAILURE() << "accepted";
            } catch (const ConfigFormatException& e) {
                // Reading `c.net` is valid here because each row that expects a refusal names a
                // transport.
                EXPECT_STREQ(e.what(), ("unsupported transport: " + c.net->toStdString()).c_str());
            }
        }
    }
}

TEST(SmallReaders, VlessEncryption) {
    EXPECT_EQ(_vlessEnc(kNone), QString());
    EXPECT_EQ(_vlessEnc(QStringLiteral("none")), QString());
    EXPECT_EQ(_vlessEnc(QStringLiteral(" mlkem768x25519plus.native.1rtt.k ")),
              QStringLiteral("mlkem768x25519plus.native.1rtt.k"));
    // The known name must stand at the very start. Any other value counts as no encryption, as
    // "none" does, and is not an error.
    EXPECT_EQ(_vlessEnc(QStringLiteral("xmlkem768x25519plus.x")), QString());
}

TEST(Ech, ReadsNamesAndConfigurationLists) {
    // In each row at most one of the two results is set. Text with a resolver after "+" or a space
    // gives the name before it; with nothing before the "+", the whole text is kept as the name. A
    // configuration list loses its "=" padding, and a space inside it is turned back into "+".
    // Text that fits neither form leaves both unset.
    struct Case {
        OptText input;
        const char* config;
        const char* name;
    } cases[] = {
        {kNone, "<none>", "<none>"},
        {QStringLiteral("  "), "<none>", "<none>"},
        {QStringLiteral("cloudflare-ech.com+https://1.1.1.1/dns-query"), "<none>", "cloudflare-ech.com"},
        {QStringLiteral("cloudflare-ech.com https://1.1.1.1/dns-query"), "<none>", "cloudflare-ech.com"},
        {QStringLiteral("+https://dns.example/q"), "<none>", "+https://dns.example/q"},
        {QStringLiteral("ech.example.com"), "<none>", "ech.example.com"},
        {QStringLiteral("AEX+DQBB/w=="), "AEX+DQBB/w", "<none>"},
        {QStringLiteral("AEX DQBB_w"), "AEX+DQBB_w", "<none>"},
        {QStringLiteral("AEX-DQBB_w"), "AEX-DQBB_w", "<none>"},
        {QStringLiteral("AEXDQ"), "<none>", "<none>"},
        {QStringLiteral("not!base64"), "<none>", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.input));
        const EchSettings ech = _echFrom(c.input);
        EXPECT_EQ(text(ech.config), c.config);
        EXPECT_EQ(text(ech.queryServerName), c.name);
    }
}

TEST(XhttpExtra, SettingsBeforeTheirExtraObject) {
    // The settings' own members go before those in `extra`, and headers are replaced, not merged:
    // S from the settings hides E from `extra`. A null padding falls through to `extra`, but a
    // `noGRPCHeader` of false does not. That flag must be a real boolean, so the string "true"
    // leaves it off. Numbers are turned into text, as with the padding 5.
    struct Case {
        const char* settings;
        const char* padding;
        const char* headers;
        bool noGrpcHeader;
    } cases[] = {
        {"null", "<none>", "", false},
        {"[1,2]", "<none>", "", false},
        {R"({"xPaddingBytes":"100-1000"})", "100-1000", "", false},
        {R"({"xPaddingBytes":{"from":100,"to":1000}})", "100-1000", "", false},
        {R"({"xPaddingBytes":""})", "<none>", "", false},
        {R"({"xPaddingBytes":null,"extra":{"xPaddingBytes":5}})", "5", "", false},
        {R"({"extra":{"xPaddingBytes":"1-2","headers":{"A":"x","B":2},"noGRPCHeader":true}})", "1-2",
         "A=x;B=2", true},
        {R"({"headers":{"S":"1"},"extra":{"headers":{"E":"1"}}})", "<none>", "S=1", false},
        {R"({"headers":"not an object"})", "<none>", "", false},
        {R"({"noGRPCHeader":"true"})", "<none>", "", false},
        {R"({"noGRPCHeader":false,"extra":{"noGRPCHeader":true}})", "<none>", "", false},
        {R"({"extra":"text"})", "<none>", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        const XhttpExtra x = _xhttpExtra(Json::parse(c.settings));
        EXPECT_EQ(text(x.paddingBytes), c.padding);
        EXPECT_EQ(text(x.headers), c.headers);
        EXPECT_EQ(x.noGrpcHeader, c.noGrpcHeader);
    }
}

TEST(XhttpExtra, ParamIsTheExtraObject) {
    // The parameter is JSON text. Text that is blank, broken or no object gives empty extras and
    // does not throw.
    struct Case {
        OptText param;
        const char* padding;
        const char* headers;
    } cases[] = {
        {kNone, "<none>", ""},
        {QStringLiteral("   "), "<none>", ""},
        {QStringLiteral("{broken"), "<none>", ""},
        {QStringLiteral("[1]"), "<none>", ""},
        {QStringLiteral(R"({"xPaddingBytes":"9-99","headers":{"H":"v"}})"), "9-99", "H=v"},
        // Only the object's own members count: "extra" inside it is not looked into.
        {QStringLiteral(R"({"extra":{"xPaddingBytes":"9-99"}})"), "<none>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.param));
        const XhttpExtra x = _xhttpExtraParam(c.param);
        EXPECT_EQ(text(x.paddingBytes), c.padding);
        EXPECT_EQ(text(x.headers), c.headers);
    }
}

TEST(Sip003, PluginNamesAndOptions) {
    // The name ends at the first ";" and the rest is passed on as options, both trimmed. Short
    // names are replaced by the full plugin name in any letter case: "Simple-Obfs" and "obfs" give
    // "obfs-local". With "none" or an empty name the options are dropped too.
    struct Case {
        OptText input;
        const char* plugin;
        const char* options;
        bool refused;
    } cases[] = {
        {kNone, "<none>", "<none>", false},
        {QStringLiteral(" "), "<none>", "<none>", false},
        {QStringLiteral("obfs-local;obfs=http;obfs-host=example.com"), "obfs-local",
         "obfs=http;obfs-host=example.com", false},
        {QStringLiteral(" Simple-Obfs ; obfs=tls "), "obfs-local", "obfs=tls", false},
        {QStringLiteral("obfs"), "obfs-local", "<none>", false},
        {QStringLiteral("v2ray;mode=websocket"), "v2ray-plugin", "mode=websocket", false},
        {QStringLiteral("v2ray-plugin;"), "v2ray-plugin", "<none>", false},
        {QStringLiteral("none;whatever"), "<none>", "<none>", false},
        {QStringLiteral(";x"), "<none>", "<none>", false},
        {QStringLiteral("kcptun;key=1"), "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.input));
        if (c.refused) {
            // An unknown plugin throws instead of being left out of the result.
            EXPECT_THROW(_sip003(c.input), ConfigFormatException);
            continue;
        }
        const Sip003Plugin p = _sip003(c.input);
        EXPECT_EQ(text(p.plugin), c.plugin);
        EXPECT_EQ(text(p.options), c.options);
    }
}

TEST(WireGuardHelpers, DnsKeepsAddressLiteralsOnly) {
    // Commas and any whitespace separate the entries. Host names are dropped without an error, and
    // so are near misses: 256 is out of range, "1.2.3" is too short, and a zone or a port makes
    // the entry more than an address. Of the last row only "::1" remains.
    struct Case {
        OptText input;
        const char* kept;
    } cases[] = {
        {kNone, ""},
        {QStringLiteral("1.1.1.1, dns.example.com ,2606:4700:4700::1111"), "1.1.1.1|2606:4700:4700::1111"},
        {QStringLiteral("  9.9.9.9\n\t149.112.112.112,,"), "9.9.9.9|149.112.112.112"},
        {QStringLiteral("256.1.1.1 1.2.3 fe80::1%eth0 ::1 10.0.0.1:53"), "::1"},
    };
    for (const Case& c : cases) EXPECT_EQ(text(_wgDnsIps(c.input)), c.kept) << text(c.input);
}

TEST(WireGuardHelpers, AmneziaParametersUnderNormalisedNames) {
    // Names are lowercased and lose "_" and "-": "J_Min" becomes jmin and "s-1" becomes s1. "Jc"
    // and "jc" thus meet in one name, and the 5 is what stays. The empty H4 is left out, as are s5
    // and privatekey, which are not among the parameters.
    const TextMap input = {
        {QStringLiteral("Jc"), QStringLiteral(" 4 ")},  {QStringLiteral("J_Min"), QStringLiteral("40")},
        {QStringLiteral("jmax"), QStringLiteral("70")}, {QStringLiteral("s-1"), QStringLiteral("0")},
        {QStringLiteral("H4"), QStringLiteral("")},     {QStringLiteral("I5"), QStringLiteral("<r 8>")},
        {QStringLiteral("s5"), QStringLiteral("1")},    {QStringLiteral("privatekey"), QStringLiteral("k")},
        {QStringLiteral("jc"), QStringLiteral("5")},
    };
    EXPECT_EQ(text(_awgFrom(input)), "jc=5;jmin=40;jmax=70;s1=0;i5=<r 8>");
}

TEST(Credentials, UserAndPassword) {
    // The text is split at the first ":", so a password may contain colons, and escapes are
    // decoded. Without a ":" it is tried as base64, with or without padding, and the decoded text
    // is used only if it has a ":". Otherwise the input itself is the user. "alice:" has an empty
    // password, which differs from having none.
    struct Case {
        OptText userInfo;
        const char* user;
        const char* password;
    } cases[] = {
        {kNone, "<none>", "<none>"},
        {QString(), "<none>", "<none>"},
        {QStringLiteral("alice:s3cret"), "alice", "s3cret"},
        {QStringLiteral("alice:pa:ss"), "alice", "pa:ss"},
        {QStringLiteral("al%40ice:p%3As"), "al@ice", "p:s"},
        {QStringLiteral("alice"), "alice", "<none>"},
        {QStringLiteral("YWxpY2U6czNjcmV0"), "alice", "s3cret"},
        {QStringLiteral("YWw6cHc="), "al", "pw"},
        {QStringLiteral("YWw6cHc"), "al", "pw"},
        {QStringLiteral("YWxpY2U"), "YWxpY2U", "<none>"},  // base64 without ":" inside
        {QStringLiteral("alice:"), "alice", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text(c.userInfo));
        const UserPass up = _userPass(c.userInfo);
        EXPECT_EQ(text(up.user), c.user);
        EXPECT_EQ(text(up.password), c.password);
    }
}

TEST(Components, DecodeEscapesAsUtf8) {
    // "+" stays a plus sign, and an incomplete or non-hex escape is copied as it stands.
    // Well-formed escapes whose bytes are not valid UTF-8 refuse the whole text: %C3 opens a
    // two-byte sequence that %28 cannot continue, and the byte FF does not occur in UTF-8.
    struct Case {
        const char* input;
        const char* decoded;  // "<none>": refused
    } cases[] = {
        {"plain", "plain"}, {"a%20b+c", "a b+c"}, {"%E2%9C%93%e2%9c%93", "\xE2\x9C\x93\xE2\x9C\x93"},
        {"100%", "100%"},   {"%zz%4", "%zz%4"},   {"%C3%28", "<none>"},
        {"%FF", "<none>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(decodeComponent(QString::fromUtf8(c.input))), c.decoded) << c.input;
}

TEST(ShallowJson, RefusesDeepNesting) {
    // One object and three arrays make exactly the permitted four levels. The brackets inside the
    // string must not be counted.
    EXPECT_TRUE(parseShallowJson(QStringLiteral(R"({"a":[[["]]]]]]"]]]})"), 4).has_value());
    // Five levels, one more than allowed, though the text is otherwise well formed.
    EXPECT_FALSE(parseShallowJson(QStringLiteral("[[[[[1]]]]]"), 4).has_value());
    EXPECT_FALSE(parseShallowJson(QString(100000, QLatin1Char('{'))).has_value());
}

// The reader builds its documents itself; they must be exactly what the library reader makes,
// member order and repeated members included.
TEST(ShallowJson, ReadsWhatTheLibraryReads) {
    // The rows hold repeated members at several levels, an unsigned number of 2^64 - 1, documents
    // that are a single value, and malformed texts. No results are written down, because the
    // library's reader supplies the expected one.
    const char* documents[] = {
        R"({"b":1,"a":{"y":[1,2.5,"x",null,true],"x":{}},"c":-3})",
        R"({"k":1,"j":2,"k":3})",
        R"({"o":{"k":"first","k":"second","z":[{"k":1,"k":2}]}})",
        R"([1,[],{},[[{"a":"\u00e9"}]],18446744073709551615])",
        R"("just text")",
        "42",
        R"({"a":1,})",
        R"({"a":1} trailing)",
        R"({"a":)",
        "",
    };
    for (const char* document : documents) {
        // This local hides the `text` helper within the loop.
        const QString text = QString::fromUtf8(document);
        const std::optional<Json> library = parseJson(text);
        const std::optional<Json> ours = parseShallowJson(text);
        ASSERT_EQ(ours.has_value(), library.has_value()) << document;
        if (library) {
            // The written-out texts are compared because they also show the order of the members.
            EXPECT_EQ(dumpJson(*ours), dumpJson(*library)) << document;
        }
    }
}

}  // namespace
}  // namespace harlix::links
